/*
 * Builds the sign-in page as one HTML string and decides where a finished login may send the
 * browser. RenderLoginPage writes a form that posts to kLoginPath with the user name, the password
 * and a hidden next field. Every value taken from the view passes through HtmlEscape. The next
 * value is first reduced by SafeNextPath, so the form can only carry back a path on this service.
 */
#include "auth/LoginPage.h"

#include "dashboard/HtmlText.h"

namespace {

// A longer next value is replaced by "/" in SafeNextPath rather than cut short, so a truncated
// path is never followed.
constexpr std::size_t kMaxNextBytes = 2048;

constexpr const char* kStyle = R"css(
:root{color-scheme:light}
body{font-family:system-ui,"DejaVu Sans",sans-serif;margin:0;color:#222;background:#f4f5f7}
main{max-width:22em;margin:12vh auto;background:#fff;border:1px solid #dde1e6;border-radius:6px;padding:20px 28px 24px}
h1{font-size:1.3em;margin:0 0 16px;color:#1f3a5f}
label{display:block;margin:12px 0 4px;font-weight:600}
input{font:inherit;width:100%;box-sizing:border-box;padding:6px 8px;border:1px solid #9aa3ad;border-radius:4px}
button{font:inherit;margin-top:18px;padding:6px 20px;background:#1f3a5f;color:#fff;border:none;border-radius:4px;cursor:pointer}
.message{background:#fde8e8;border:1px solid #d88;border-radius:4px;padding:6px 10px}
)css";

}  // namespace

std::string RenderLoginPage(const LoginPageView& view) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>Sign in \xE2\x80\x93 Installation statistics</title><style>";
    page += kStyle;
    page += "</style></head>\n<body>\n<main>\n<h1>Installation statistics</h1>\n";
    // The message paragraph is written only when there is a failure to report; role alert lets
    // assistive tools announce it.
    if (!view.message.empty()) {
        page += "<p class=\"message\" role=\"alert\" id=\"message\">" + HtmlEscape(view.message) + "</p>\n";
    }
    page += std::string("<form method=\"post\" action=\"") + kLoginPath + "\">\n";
    // The target is chosen by SafeNextPath first; HtmlEscape then only keeps the chosen value
    // inside the attribute.
    page += std::string("<input type=\"hidden\" name=\"") + kLoginNextField + "\" value=\"" +
            HtmlEscape(SafeNextPath(view.next)) + "\">\n";
    page += std::string("<label for=\"user\">User name</label><input id=\"user\" name=\"") + kLoginUserField +
            "\" autocomplete=\"username\" required autofocus value=\"" + HtmlEscape(view.userName) + "\">\n";
    // The password input gets no value attribute, so a failed attempt never writes the password
    // back into the page.
    page += std::string("<label for=\"password\">Password</label><input id=\"password\" type=\"password\" name=\"") +
            kLoginPasswordField + "\" autocomplete=\"current-password\" required>\n";
    page += "<button type=\"submit\">Sign in</button>\n</form>\n</main>\n</body></html>\n";
    return page;
}

std::string SafeNextPath(const std::string& next) {
    // Example: "", "stats" and a 2049-byte path all give "/"; "/stats?x=1" goes on to the checks
    // below.
    if (next.empty() || next.size() > kMaxNextBytes || next[0] != '/') return "/";
    // "//host" and "/\host" are addresses of other sites to a browser.
    if (next.size() > 1 && (next[1] == '/' || next[1] == '\\')) return "/";
    // A control character or a backslash anywhere rejects the whole path, e.g. "/a\b" gives "/".
    for (const char ch : next) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 0x20 || code == 0x7F || ch == '\\') return "/";
    }
    return next;
}
