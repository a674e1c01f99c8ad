/*
 * Counts failed logins per user name and per client address and turns each count into a refusal
 * deadline. Keys carry a "u:" or "a:" prefix, so a user name never collides with an address.
 * entries_ holds the count and times per key. ages_ lists the keys oldest failure first, and each
 * Entry keeps its position there. Record moves a key to the back; ForgetIdle and the size bound
 * drop from the front; Forget removes a key from both. Every public method takes mutex_, so the
 * private helpers run under the lock, and Wait and Failed drop idle entries first.
 */
#include "auth/LoginThrottle.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace {

// Longest name or address kept as a key; longer texts are cut, which at
// worst makes two absurdly long names share one count.
constexpr std::size_t kMaxKeyBytes = 128;

std::string UserKey(const std::string& user) {
    return "u:" + user.substr(0, kMaxKeyBytes);
}

std::string AddressKey(const std::string& address) {
    return "a:" + ThrottleAddressKey(address).substr(0, kMaxKeyBytes);
}

}  // namespace

std::string ThrottleAddressKey(const std::string& address) {
    std::string text = address;
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    const auto zone = text.find('%');
    if (zone != std::string::npos) text.resize(zone);
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return address;
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    char out[INET6_ADDRSTRLEN] = {};
    if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        inet_ntop(AF_INET, bytes + 12, out, sizeof out);
        return out;
    }
    std::memset(bytes + 8, 0, 8);
    inet_ntop(AF_INET6, bytes, out, sizeof out);
    return std::string(out) + "/64";
}

LoginThrottle::LoginThrottle() : LoginThrottle(Limits{}) {}

LoginThrottle::LoginThrottle(const Limits& limits) : limits_(limits) {}

// Example with the default limits (3 free failures, 1 s first delay): failures 1 to 3 give 0, the
// 4th gives 1 s, the 5th 2 s and the 6th 4 s, until the cap stops the growth, e.g. at 30 s for a
// user.
std::chrono::milliseconds LoginThrottle::DelayAfter(int failures, std::chrono::milliseconds cap) const {
    const int doublings = failures - limits_.freeFailures - 1;
    if (doublings < 0) return std::chrono::milliseconds(0);
    // Past 30 doublings any sane first delay is beyond every cap.
    const auto delay = limits_.firstDelay * (std::int64_t{1} << std::min(doublings, 30));
    return std::min(delay, cap);
}

void LoginThrottle::Forget(const std::string& key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return;
    ages_.erase(it->second.age);
    entries_.erase(it);
}

// ages_ is ordered by last failure, so the first entry that is still fresh ends the scan. The find
// always succeeds, because every key in ages_ has an entry.
void LoginThrottle::ForgetIdle(Clock::time_point now) {
    while (!ages_.empty()) {
        const auto it = entries_.find(ages_.front());
        if (now - it->second.lastFailure < limits_.forgetAfter) break;
        entries_.erase(it);
        ages_.pop_front();
    }
}

void LoginThrottle::Record(const std::string& key, std::chrono::milliseconds cap, Clock::time_point now) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        // At the bound, the least recently failed key is dropped to make room, so the map never
        // holds more than maxEntries keys.
        if (entries_.size() >= limits_.maxEntries && !ages_.empty()) {
            entries_.erase(ages_.front());
            ages_.pop_front();
        }
        // With a bound of zero nothing is remembered and the failure is not counted.
        if (limits_.maxEntries == 0) return;
        it = entries_.emplace(key, Entry{}).first;
        it->second.age = ages_.insert(ages_.end(), key);
    } else {
        // splice relinks the existing node at the back without copying, so the iterator stored in
        // the entry stays valid.
        ages_.splice(ages_.end(), ages_, it->second.age);
    }
    Entry& entry = it->second;
    // The cap keeps endless failures from overflowing the int; the delay itself already stops
    // doubling at 30.
    entry.failures = std::min(entry.failures + 1, 1'000'000);
    entry.lastFailure = now;
    entry.blockedUntil = now + DelayAfter(entry.failures, cap);
}

std::chrono::milliseconds LoginThrottle::WaitFor(const std::string& key, Clock::time_point now) {
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.blockedUntil <= now) return std::chrono::milliseconds(0);
    // Rounding up keeps the reported wait from ending before blockedUntil, so a caller who waits
    // that long is not refused again.
    return std::chrono::ceil<std::chrono::milliseconds>(it->second.blockedUntil - now);
}

std::chrono::milliseconds LoginThrottle::Wait(const std::string& user, const std::string& address,
                                              Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    ForgetIdle(now);
    auto wait = WaitFor(UserKey(user), now);
    // An empty address is not throttled; otherwise the longer of the two waits decides.
    if (!address.empty()) wait = std::max(wait, WaitFor(AddressKey(address), now));
    return wait;
}

void LoginThrottle::Failed(const std::string& user, const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    ForgetIdle(now);
    Record(UserKey(user), limits_.maxUserDelay, now);
    if (!address.empty()) Record(AddressKey(address), limits_.maxAddressDelay, now);
}

void LoginThrottle::Succeeded(const std::string& user, const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    Forget(UserKey(user));
    if (!address.empty()) Forget(AddressKey(address));
}

std::size_t LoginThrottle::Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}
