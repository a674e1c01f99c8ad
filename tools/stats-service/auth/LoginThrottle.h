// Slows down guessing: after a few wrong passwords for one user name, or
// from one client address, further attempts are refused until a delay has
// passed, and the delay doubles with every further failure. The caller
// answers a refused attempt at once ("try again in N seconds") instead of
// holding a connection while it waits.
//
// The user's delay stops growing early (kMaxUserDelay) so that a stranger
// guessing the maker's name cannot lock the maker out for long; the
// address's delay grows much further. IPv6 addresses count by their /64
// network, since one machine commonly holds a whole /64.
//
// Memory is bounded: at most maxEntries names and addresses are remembered,
// the ones idle longest are forgotten first, and an entry is forgotten after
// forgetAfter without failures. Safe to call from several threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        int freeFailures = 3;  // failures before any delay
        std::chrono::milliseconds firstDelay{1000};
        std::chrono::milliseconds maxUserDelay{30'000};
        std::chrono::milliseconds maxAddressDelay{15 * 60'000};
        std::chrono::seconds forgetAfter{60 * 60};
        std::size_t maxEntries = 10'000;
    };

    LoginThrottle();
    explicit LoginThrottle(const Limits& limits);

    // How long the attempt must still wait before it may be checked; zero
    // when it may be checked now.
    std::chrono::milliseconds Wait(const std::string& user, const std::string& address, Clock::time_point now);
    // A wrong password (or unknown user) for the attempt.
    void Failed(const std::string& user, const std::string& address, Clock::time_point now);
    // A right password: both the user's and the address's count start over.
    void Succeeded(const std::string& user, const std::string& address);

    // Names and addresses remembered (for tests and the bound).
    std::size_t Entries();

private:
    struct Entry {
        int failures = 0;
        Clock::time_point lastFailure;
        Clock::time_point blockedUntil;
        std::list<std::string>::iterator age;  // position in ages_
    };

    std::chrono::milliseconds DelayAfter(int failures, std::chrono::milliseconds cap) const;
    void Record(const std::string& key, std::chrono::milliseconds cap, Clock::time_point now);
    std::chrono::milliseconds WaitFor(const std::string& key, Clock::time_point now);
    void Forget(const std::string& key);
    void ForgetIdle(Clock::time_point now);

    const Limits limits_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> ages_;  // least recently failed first
};

// The address a client is throttled under: IPv4 as it is, IPv6 cut to its
// /64 network (IPv4-mapped IPv6 as the IPv4 address); any other text as it is.
std::string ThrottleAddressKey(const std::string& address);
