/*
 * Checks logins in a fixed order: the throttle, a bounded wait for a hash-check slot, the throttle
 * again, then the password against the named user's hash or a random decoy hash. A success clears
 * the throttle for that name and address and issues a session cookie; a failure is recorded with
 * the throttle. AddUser validates the name and password length before hashing and storing.
 * SignedInUser verifies the cookie against the current Unix time.
 */
#include "auth/Authenticator.h"

#include <sodium.h>

#include <ctime>

#include "auth/Sodium.h"

namespace {

// Checks at once: two cores, 64 MiB each at the interactive cost.
constexpr std::ptrdiff_t kConcurrentChecks = 2;
// How long a login waits for a free check before it is told to come back.
constexpr auto kCheckQueueWait = std::chrono::seconds(5);
// Shortest password AddUser takes.
constexpr std::size_t kMinPasswordBytes = 8;

// Only ASCII letters, digits and four signs pass, so any byte above 127 is refused.
bool IsNameCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
           ch == '_' || ch == '-' || ch == '@';
}

// Rounds up, so a wait of 1500 ms is reported as 2 s, and a positive wait is never reported as 0.
std::chrono::seconds WholeSecondsUp(std::chrono::milliseconds wait) {
    return std::chrono::ceil<std::chrono::seconds>(wait);
}

// Releases a taken check slot when the login ends, whichever way.
class CheckSlot {
public:
    // Takes no slot itself: it is built only after try_acquire succeeded, and its destructor gives
    // the slot back on every return path.
    explicit CheckSlot(std::counting_semaphore<>& slots) : slots_(slots) {}
    ~CheckSlot() { slots_.release(); }
    CheckSlot(const CheckSlot&) = delete;
    CheckSlot& operator=(const CheckSlot&) = delete;

private:
    std::counting_semaphore<>& slots_;
};

}  // namespace

bool IsValidUserName(const std::string& name, std::string& error) {
    // The length is counted in bytes, so a 65-byte name is refused.
    if (name.empty() || name.size() > kMaxUserNameBytes) {
        error = "a user name has 1 to " + std::to_string(kMaxUserNameBytes) + " characters";
        return false;
    }
    for (const char ch : name) {
        if (!IsNameCharacter(ch)) {
            error = "a user name has only letters, digits and . _ - @";
            return false;
        }
    }
    return true;
}

Authenticator::Authenticator(IUserStore& users, const SessionCookie& cookies, const PasswordHashCost& cost,
                             const LoginThrottle::Limits& limits)
    : users_(users), cookies_(cookies), cost_(cost), throttle_(limits), checks_(kConcurrentChecks) {
    // The decoy is the hash of random bytes, encoded as text, so no password is known to match it.
    std::string randomPassword(32, '\0');
    if (SodiumReady()) randombytes_buf(randomPassword.data(), randomPassword.size());
    std::string error;
    // When this fails the decoy stays empty and an unknown name answers a
    // little faster; the answer itself is the same.
    PasswordHash::Make(EncodeBase64Url(randomPassword), cost_, decoyHash_, error);
}

// The throttle uses the steady clock, while the cookie uses wall-clock Unix seconds.
LoginOutcome Authenticator::LogIn(const LoginAttempt& attempt) {
    return LogIn(attempt, LoginThrottle::Clock::now(), static_cast<std::int64_t>(std::time(nullptr)));
}

LoginOutcome Authenticator::LogIn(const LoginAttempt& attempt, LoginThrottle::Clock::time_point now,
                                  std::int64_t nowUnix) {
    LoginOutcome outcome;
    if (const auto wait = throttle_.Wait(attempt.user, attempt.clientAddress, now); wait.count() > 0) {
        outcome.result = LoginResult::Throttled;
        outcome.retryAfter = WholeSecondsUp(wait);
        return outcome;
    }
    if (!checks_.try_acquire_for(kCheckQueueWait)) {
        outcome.result = LoginResult::Busy;
        outcome.retryAfter = std::chrono::seconds(1);
        return outcome;
    }
    CheckSlot slot(checks_);
    // Attempts that queued for a slot were let through before the failures
    // of those ahead of them were counted; ask again.
    if (const auto wait = throttle_.Wait(attempt.user, attempt.clientAddress, now); wait.count() > 0) {
        outcome.result = LoginResult::Throttled;
        outcome.retryAfter = WholeSecondsUp(wait);
        return outcome;
    }
    std::string nameError;
    std::optional<std::string> hash;
    // An invalid name skips the store lookup but still goes through a decoy check.
    if (IsValidUserName(attempt.user, nameError)) hash = users_.PasswordHashOf(attempt.user);
    // Verify runs before has_value is tested, so the hashing cost is paid even for an unknown
    // user; with the operands swapped, the && would skip the check.
    const bool matches = PasswordHash::Verify(hash ? *hash : decoyHash_, attempt.password) && hash.has_value();
    if (!matches) {
        // Unknown users and wrong passwords are counted alike.
        throttle_.Failed(attempt.user, attempt.clientAddress, now);
        outcome.result = LoginResult::WrongCredentials;
        return outcome;
    }
    throttle_.Succeeded(attempt.user, attempt.clientAddress);
    outcome.result = LoginResult::SignedIn;
    outcome.cookie = cookies_.Issue(attempt.user, nowUnix);
    return outcome;
}

std::optional<std::string> Authenticator::SignedInUser(const std::string& cookieHeader) const {
    return SignedInUser(cookieHeader, static_cast<std::int64_t>(std::time(nullptr)));
}

std::optional<std::string> Authenticator::SignedInUser(const std::string& cookieHeader, std::int64_t nowUnix) const {
    const auto value = SessionCookie::FromCookieHeader(cookieHeader);
    if (!value) return std::nullopt;
    return cookies_.Verify(*value, nowUnix);
}

bool Authenticator::AddUser(const std::string& name, const std::string& password, std::string& error) {
    if (!IsValidUserName(name, error)) return false;
    // The minimum is counted in bytes, not characters.
    if (password.size() < kMinPasswordBytes) {
        error = "a password has at least " + std::to_string(kMinPasswordBytes) + " characters";
        return false;
    }
    std::string hash;
    if (!PasswordHash::Make(password, cost_, hash, error)) return false;
    // By the IUserStore contract, an existing user's hash is replaced, which is how a password is
    // changed.
    return users_.AddUser(name, hash, error);
}
