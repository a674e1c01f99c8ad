// The login form: escaped texts, and a return address that stays on this site.
#include <gtest/gtest.h>

#include "auth/LoginPage.h"

namespace {

// The same hostile text goes into the user name, the message and the return address, so each of
// the three places where the form echoes text is checked for escaping.
TEST(LoginPage, HostileTextsStayText) {
    const std::string hostile = "\"><script>alert(1)</script>";
    const std::string page = RenderLoginPage({hostile, hostile, "/?q=" + hostile});
    // Finding no raw "<script" anywhere shows that every copy was escaped, not just the ones the
    // lines below look for.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("value=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""), std::string::npos);
    EXPECT_NE(page.find("role=\"alert\" id=\"message\">&quot;&gt;&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("name=\"next\" value=\"/?q=&quot;&gt;&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("<form method=\"post\" action=\"/login\">"), std::string::npos);
    EXPECT_NE(page.find("type=\"password\" name=\"password\" autocomplete=\"current-password\""), std::string::npos);
    // When the fields are empty, no element with class "message" is rendered at all.
    EXPECT_EQ(RenderLoginPage({}).find("class=\"message\""), std::string::npos);
}

// Only a path that starts with one slash is kept. Everything else falls back to "/": empty input,
// a scheme, a protocol-relative "//", any backslash, a CR/LF that could split a header, a path
// with no leading slash, and a 3001-byte path.
TEST(LoginPage, NextAddressStaysOnThisSite) {
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"},
        {"/report/12?x=1#a", "/report/12?x=1#a"},
        {"/?from=2026-01-01&tag=web_ads", "/?from=2026-01-01&tag=web_ads"},
        {"", "/"},
        {"https://evil.example/", "/"},
        {"//evil.example/", "/"},
        {"/\\evil.example/", "/"},
        {"/a\\b", "/"},
        {"javascript:alert(1)", "/"},
        {"/\r\nSet-Cookie: x=1", "/"},
        {"report/12", "/"},
        {"/" + std::string(3000, 'a'), "/"},
    };
    // Streaming the input into the failure message shows which case failed.
    for (const auto& [next, safe] : cases) EXPECT_EQ(SafeNextPath(next), safe) << next;
}

}  // namespace
