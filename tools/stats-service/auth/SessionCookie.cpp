/*
 * Issues and checks session cookies that need no server-side table, and manages the key they are
 * signed with. A value is the Base64url user, the expiry in Unix seconds and the Base64url
 * HMAC-SHA256 of both, joined by dots. Issue builds it. Verify splits it and recomputes the
 * signature through the same Signature helper, and only after a match does it trust the expiry and
 * the user. LoadOrCreateKey reads a 64-digit hex key file or writes a new one. The remaining
 * helpers format Set-Cookie values and pick the session value out of a Cookie header.
 */
#include "auth/SessionCookie.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "auth/Sodium.h"

namespace {

// Longest cookie value looked at; a longer one was not made here.
constexpr std::size_t kMaxValueBytes = 1024;
// The signed text names its purpose and format, so a signature made for
// anything else under the same key never passes as a session.
constexpr const char* kSignedPrefix = "mss-session-v1\n";

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// One read into a buffer a few bytes larger than the key; trailing line ends are dropped. So 64
// hex digits followed by "\n" or "\r\n" are accepted, while anything longer, shorter or not hex
// fails the length or decode check.
bool ReadKeyFile(const std::string& path, SessionKey& key, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError("cannot open the session key file", path);
        return false;
    }
    char text[2 * kSessionKeyBytes + 8] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    // A failed read (-1) counts as empty and so reports the "does not hold a key" error.
    std::size_t length = got > 0 ? static_cast<std::size_t>(got) : 0;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    std::size_t decoded = 0;
    if (length != 2 * kSessionKeyBytes ||
        sodium_hex2bin(key.data(), key.size(), text, length, nullptr, &decoded, nullptr) != 0 ||
        decoded != kSessionKeyBytes) {
        error = "the session key file " + path + " does not hold a key (64 hexadecimal digits)";
        return false;
    }
    return true;
}

}  // namespace

SessionCookie::SessionCookie(const SessionKey& key, std::chrono::seconds lifetime) : key_(key), lifetime_(lifetime) {}

SessionCookie::~SessionCookie() {
    sodium_memzero(key_.data(), key_.size());
}

SessionKey SessionCookie::RandomKey() {
    SessionKey key{};
    if (SodiumReady()) randombytes_buf(key.data(), key.size());
    return key;
}

bool SessionCookie::LoadOrCreateKey(const std::string& path, SessionKey& key, std::string& error) {
    // An existing file, even a malformed one, is only read and never replaced.
    if (access(path.c_str(), F_OK) == 0) return ReadKeyFile(path, key, error);
    if (!SodiumReady()) {
        error = "libsodium could not be initialised";
        return false;
    }
    // Written whole under a private name, then linked to the real name:
    // link() does not replace, so when two services start at once one key
    // wins and both read it.
    const std::string draft = path + ".new." + std::to_string(getpid());
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = SystemError("cannot create the session key file", draft);
        return false;
    }
    SessionKey fresh = RandomKey();
    char hex[2 * kSessionKeyBytes + 1];
    sodium_bin2hex(hex, sizeof hex, fresh.data(), fresh.size());
    std::string text = std::string(hex) + "\n";
    // fsync puts the key on disk before it becomes visible under the real name.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    close(fd);
    // Both hex copies of the key are wiped before any return.
    sodium_memzero(hex, sizeof hex);
    sodium_memzero(text.data(), text.size());
    if (!written) {
        error = SystemError("cannot write the session key file", draft);
        unlink(draft.c_str());
        return false;
    }
    // EEXIST means another process linked its key first; that file is then read instead, so both
    // processes use the same key.
    const bool linked = link(draft.c_str(), path.c_str()) == 0 || errno == EEXIST;
    if (!linked) error = SystemError("cannot create the session key file", path);
    // The draft name is removed in every case; the key stays reachable through the real name.
    unlink(draft.c_str());
    return linked && ReadKeyFile(path, key, error);
}

std::string SessionCookie::Signature(const std::string& encodedUser, const std::string& expiry) const {
    // The encoded user, not the raw name, is signed, so Verify can check the signature before
    // decoding anything.
    const std::string message = kSignedPrefix + encodedUser + "\n" + expiry;
    std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
    crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(mac.data()),
                           reinterpret_cast<const unsigned char*>(message.data()), message.size(), key_.data());
    return mac;
}

std::string SessionCookie::Issue(const std::string& user, std::int64_t nowUnix) const {
    const std::string encodedUser = EncodeBase64Url(user);
    // Example: a lifetime of 28800 s issued at nowUnix 1000 gives the expiry "29800".
    const std::string expiry = std::to_string(nowUnix + lifetime_.count());
    return encodedUser + "." + expiry + "." + EncodeBase64Url(Signature(encodedUser, expiry));
}

std::optional<std::string> SessionCookie::Verify(const std::string& value, std::int64_t nowUnix) const {
    if (value.size() > kMaxValueBytes) return std::nullopt;
    const auto firstDot = value.find('.');
    // Only the first two dots split the value. Base64url has no dot, so a third dot lands in the
    // signature part and fails its decode.
    const auto secondDot = firstDot == std::string::npos ? firstDot : value.find('.', firstDot + 1);
    if (secondDot == std::string::npos) return std::nullopt;
    const std::string encodedUser = value.substr(0, firstDot);
    const std::string expiry = value.substr(firstDot + 1, secondDot - firstDot - 1);
    std::string signature;
    if (!DecodeBase64Url(value.substr(secondDot + 1), signature) || signature.size() != crypto_auth_hmacsha256_BYTES) {
        return std::nullopt;
    }
    // At most 18 digits keeps std::stoll from overflowing, since 10^18 - 1 fits in 64 bits; a sign
    // or a space is refused here too.
    if (expiry.empty() || expiry.size() > 18 || expiry.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::string expected = Signature(encodedUser, expiry);
    // crypto_verify_32 compares the two 32-byte MACs in constant time; the size check above makes
    // signature exactly 32 bytes.
    if (crypto_verify_32(reinterpret_cast<const unsigned char*>(signature.data()),
                         reinterpret_cast<const unsigned char*>(expected.data())) != 0) {
        return std::nullopt;
    }
    // A session whose expiry equals nowUnix is already refused.
    if (std::stoll(expiry) <= nowUnix) return std::nullopt;
    std::string user;
    // An empty user name is refused even under a valid signature.
    if (!DecodeBase64Url(encodedUser, user) || user.empty()) return std::nullopt;
    return user;
}

std::string SessionCookie::SetCookieValue(const std::string& value, bool servedOverTls) const {
    // Max-Age repeats the lifetime that is signed into the value, so the browser drops the cookie
    // about when Verify would start refusing it.
    return std::string(kSessionCookieName) + "=" + value + "; Path=/; Max-Age=" + std::to_string(lifetime_.count()) +
           "; HttpOnly; SameSite=Strict" + (servedOverTls ? "; Secure" : "");
}

std::string SessionCookie::ClearCookieValue(bool servedOverTls) {
    return std::string(kSessionCookieName) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" +
           (servedOverTls ? "; Secure" : "");
}

std::optional<std::string> SessionCookie::FromCookieHeader(const std::string& cookieHeader) {
    const std::string name = std::string(kSessionCookieName) + "=";
    std::size_t start = 0;
    // Each ';'-separated piece is trimmed of spaces and tabs and compared by its name prefix, and
    // the first match wins. The "<=" lets the last piece, or an empty header, be looked at.
    while (start <= cookieHeader.size()) {
        std::size_t end = cookieHeader.find(';', start);
        if (end == std::string::npos) end = cookieHeader.size();
        std::size_t first = start;
        while (first < end && (cookieHeader[first] == ' ' || cookieHeader[first] == '\t')) ++first;
        std::size_t last = end;
        while (last > first && (cookieHeader[last - 1] == ' ' || cookieHeader[last - 1] == '\t')) --last;
        // Example: "a=1;  mss_session=abc ; b=2" yields "abc"; "xmss_session=abc" does not match,
        // because the comparison starts at the trimmed piece.
        if (last - first >= name.size() && cookieHeader.compare(first, name.size(), name) == 0) {
            return cookieHeader.substr(first + name.size(), last - first - name.size());
        }
        start = end + 1;
    }
    return std::nullopt;
}
