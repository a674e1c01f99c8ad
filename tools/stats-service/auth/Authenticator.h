// Who may open the service's pages: checks a name and password against the
// user store (through the throttle), issues and checks the session cookie,
// and adds users. Plain strings in and out, so that any HTTP server's
// handlers can call it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <semaphore>
#include <string>

#include "auth/IUserStore.h"
#include "auth/LoginThrottle.h"
#include "auth/PasswordHash.h"
#include "auth/SessionCookie.h"

inline constexpr std::size_t kMaxUserNameBytes = 64;

// A user name the store takes: 1 to 64 bytes of letters, digits and
// ". _ - @". False with a reason otherwise.
bool IsValidUserName(const std::string& name, std::string& error);

struct LoginAttempt {
    std::string user;
    std::string password;
    std::string clientAddress;  // the peer's IP address as text
};

enum class LoginResult {
    SignedIn,          // `cookie` holds the session cookie's value
    WrongCredentials,  // unknown user or wrong password (not told apart)
    Throttled,         // too many failures: try again after `retryAfter`
    Busy,              // too many logins being checked at once: try again soon
};

struct LoginOutcome {
    LoginResult result = LoginResult::WrongCredentials;
    std::string cookie;
    std::chrono::seconds retryAfter{0};
};

class Authenticator {
public:
    // Borrows the store and the cookie signer; both outlive this object.
    Authenticator(IUserStore& users, const SessionCookie& cookies,
                  const PasswordHashCost& cost = PasswordHashCost::Interactive(),
                  const LoginThrottle::Limits& limits = {});

    LoginOutcome LogIn(const LoginAttempt& attempt);
    LoginOutcome LogIn(const LoginAttempt& attempt, LoginThrottle::Clock::time_point now, std::int64_t nowUnix);

    // The signed-in user of a request, from its Cookie header.
    std::optional<std::string> SignedInUser(const std::string& cookieHeader) const;
    std::optional<std::string> SignedInUser(const std::string& cookieHeader, std::int64_t nowUnix) const;

    // Adds the user (or sets a new password): checks the name and the
    // password, hashes, stores. False with a reason.
    bool AddUser(const std::string& name, const std::string& password, std::string& error);

    LoginThrottle& Throttle() { return throttle_; }

private:
    IUserStore& users_;             // borrowed
    const SessionCookie& cookies_;  // borrowed
    const PasswordHashCost cost_;
    LoginThrottle throttle_;
    // Each check holds an argon2 buffer (64 MiB at the interactive cost), so
    // only a few run at once; the rest wait a bounded time, then get Busy.
    std::counting_semaphore<> checks_;
    // Checked when the user is unknown, so an unknown name takes as long as
    // a wrong password and the answer's timing does not tell names apart.
    std::string decoyHash_;
};
