// The session after a login: a cookie naming the user and when the session
// ends, signed with HMAC-SHA256 under a key only the service knows. The
// service keeps no session table, so any number of service processes that
// share the key accept each other's cookies (a maker's processes behind one
// load balancer share the key file). Signing out clears the cookie in the
// browser; a copied cookie stays valid until it expires, which is why the
// lifetime is hours, not weeks.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kSessionCookieName = "mss_session";
inline constexpr std::size_t kSessionKeyBytes = 32;
// A working day: long enough not to nag, short enough that a copied cookie
// is soon worthless.
inline constexpr std::chrono::seconds kDefaultSessionLifetime{8 * 60 * 60};

using SessionKey = std::array<unsigned char, kSessionKeyBytes>;

class SessionCookie {
public:
    SessionCookie(const SessionKey& key, std::chrono::seconds lifetime);
    ~SessionCookie();

    // A fresh random key, for a single process whose sessions may end with it.
    static SessionKey RandomKey();
    // Reads the key file, or makes one with a fresh random key (mode 0600)
    // when it does not exist yet. False with a reason when the file cannot
    // be made or holds something else than a key.
    static bool LoadOrCreateKey(const std::string& path, SessionKey& key, std::string& error);

    // The cookie value for the user, valid until nowUnix + lifetime.
    std::string Issue(const std::string& user, std::int64_t nowUnix) const;
    // The user the value was issued to, when it carries this key's signature
    // and has not expired at nowUnix. Comparison of the signature takes the
    // same time whatever the value.
    std::optional<std::string> Verify(const std::string& value, std::int64_t nowUnix) const;

    // The Set-Cookie header's value for a session: HttpOnly, SameSite=Strict,
    // Path=/, Max-Age of the lifetime, and Secure when the page was served
    // over TLS (a cookie marked Secure would not come back over plain HTTP).
    std::string SetCookieValue(const std::string& value, bool servedOverTls) const;
    // The Set-Cookie header's value that removes the session in the browser.
    static std::string ClearCookieValue(bool servedOverTls);

    // The session cookie's value inside a request's Cookie header
    // ("a=1; mss_session=...; b=2"); nothing when it carries none.
    static std::optional<std::string> FromCookieHeader(const std::string& cookieHeader);

    std::chrono::seconds Lifetime() const { return lifetime_; }

private:
    std::string Signature(const std::string& encodedUser, const std::string& expiry) const;

    SessionKey key_;
    std::chrono::seconds lifetime_;
};
