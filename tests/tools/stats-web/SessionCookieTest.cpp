// The session cookie: signed, expiring, bound to its key, and read back from
// a Cookie header only under its own name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "auth/SessionCookie.h"
#include "support/TempDir.h"

namespace {

// A fixed Unix time in seconds is handed to Issue and Verify, so expiry is tested without the real
// clock.
constexpr std::int64_t kNow = 1'800'000'000;

class SessionCookieTest : public ::testing::Test {
protected:
    // Each test gets a fresh random key and an 8-hour lifetime.
    SessionCookie cookies_{SessionCookie::RandomKey(), std::chrono::hours(8)};
};

TEST_F(SessionCookieTest, NamesTheUserUntilItExpires) {
    const std::string value = cookies_.Issue("maker", kNow);
    EXPECT_EQ(cookies_.Verify(value, kNow), "maker");
    // The end of the lifetime is exclusive: kNow + 28799 still passes and kNow + 28800 fails.
    EXPECT_EQ(cookies_.Verify(value, kNow + 8 * 3600 - 1), "maker");
    EXPECT_EQ(cookies_.Verify(value, kNow + 8 * 3600), std::nullopt);
    EXPECT_EQ(cookies_.Verify(value, kNow + 365 * 86400), std::nullopt);
    // Names with the separators the format uses come back whole.
    EXPECT_EQ(cookies_.Verify(cookies_.Issue("a.b@c-d_e", kNow), kNow), "a.b@c-d_e");
}

TEST_F(SessionCookieTest, AnyChangedCharacterOrAnotherKeyIsRefused) {
    const std::string value = cookies_.Issue("maker", kNow);
    for (std::size_t i = 0; i < value.size(); ++i) {
        std::string changed = value;
        // Every position is changed to a different character: 'A' becomes 'B', '.' becomes '_',
        // and anything else becomes 'A'. This covers the separators as well.
        changed[i] = changed[i] == 'A' ? 'B' : (changed[i] == '.' ? '_' : 'A');
        EXPECT_EQ(cookies_.Verify(changed, kNow), std::nullopt) << "position " << i << ": " << changed;
    }
    // The value has three dot-separated parts: the user, the expiry, and the signature after the
    // second dot.
    const auto firstDot = value.find('.');
    const auto secondDot = value.find('.', firstDot + 1);
    // The real signature is reused below, so those forgeries fail only through the signature check
    // or the parsing.
    const std::string signature = value.substr(secondDot + 1);
    // Another user, a later expiry, the parts cut or added to: all refused.
    const std::string forged[] = {
        "YWRtaW4" + value.substr(firstDot),                                       // "admin"
        value.substr(0, firstDot + 1) + "9999999999" + value.substr(secondDot),  // longer life
        value.substr(0, secondDot),
        value + ".",
        value + "A",
        value.substr(0, value.size() - 1),
        "..",
        "",
        "bWFrZXI.1." + signature,
        value + std::string(2000, 'A'),
    };
    // Each forgery keeps a valid-looking shape or a real signature, yet Verify must refuse every
    // one.
    for (const std::string& bad : forged) EXPECT_EQ(cookies_.Verify(bad, kNow), std::nullopt) << bad;

    const SessionCookie other(SessionCookie::RandomKey(), std::chrono::hours(8));
    // A cookie signed under one key is refused by a SessionCookie holding another.
    EXPECT_EQ(other.Verify(value, kNow), std::nullopt);
}

TEST_F(SessionCookieTest, HeadersCarryTheBrowserRules) {
    // Max-Age 28800 is the 8-hour lifetime in seconds. Secure is appended only when the flag is
    // true.
    EXPECT_EQ(cookies_.SetCookieValue("v", false), "mss_session=v; Path=/; Max-Age=28800; HttpOnly; SameSite=Strict");
    EXPECT_EQ(cookies_.SetCookieValue("v", true),
              "mss_session=v; Path=/; Max-Age=28800; HttpOnly; SameSite=Strict; Secure");
    // Clearing sends an empty value with Max-Age=0 under the same name, path and flags.
    EXPECT_EQ(SessionCookie::ClearCookieValue(true), "mss_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict; Secure");

    const std::pair<std::string, std::optional<std::string>> headers[] = {
        {"mss_session=abc", "abc"},
        {"a=1; mss_session=abc; b=2", "abc"},
        {"a=1;mss_session=abc", "abc"},
        {"  mss_session=abc  ", "abc"},
        {"mss_session=", ""},
        {"xmss_session=abc", std::nullopt},
        {"mss_session_old=abc", std::nullopt},
        {"a=mss_session=abc", std::nullopt},
        {"", std::nullopt},
        {"mss_session=first; mss_session=second", "first"},
    };
    // The name must match whole, after a ';' with or without spaces, and the value is trimmed. An
    // empty value is returned as an empty string, not nullopt. Of duplicates, the first wins.
    for (const auto& [header, value] : headers) EXPECT_EQ(SessionCookie::FromCookieHeader(header), value) << header;
}

TEST(SessionKeyFile, MadeOncePrivatelyAndSharedByEveryProcessThatReadsIt) {
    const TempDir dir;
    const std::string path = dir.Path("session.key");
    SessionKey first{}, second{};
    std::string error;
    // The first call creates the key file, and the second reads the same key back from it.
    ASSERT_TRUE(SessionCookie::LoadOrCreateKey(path, first, error)) << error;
    ASSERT_TRUE(SessionCookie::LoadOrCreateKey(path, second, error)) << error;
    EXPECT_EQ(first, second);
    EXPECT_NE(first, SessionKey{});
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mode bits 0600 mean the owner may read and write, and nobody else has access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Two services with the same key file accept each other's cookies.
    const SessionCookie one(first, std::chrono::hours(1));
    const SessionCookie two(second, std::chrono::hours(1));
    // Two services built on the same file accept each other's cookies.
    EXPECT_EQ(two.Verify(one.Issue("maker", kNow), kNow), "maker");

    // A short text, 64 of one letter and 66 of another are each refused with the same message.
    for (const std::string& content : {std::string("too short\n"), std::string(64, 'g'), std::string(66, 'a')}) {
        const std::string bad = dir.WriteFile("bad.key", content);
        EXPECT_FALSE(SessionCookie::LoadOrCreateKey(bad, first, error)) << content;
        EXPECT_NE(error.find("does not hold a key"), std::string::npos) << error;
    }
    // When the parent folders do not exist, loading fails with a non-empty error.
    EXPECT_FALSE(SessionCookie::LoadOrCreateKey(dir.Path("missing/folder/session.key"), first, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
