// Wrong passwords slow down further attempts, per user and per address,
// with a growing delay, and the throttle's memory stays bounded.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "auth/LoginThrottle.h"

namespace {

using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;

// With these limits the first three failures cost nothing and the fourth costs 1 s. The user's
// delay stops at 30 s and the address's at 15 min. Entries idle for an hour are forgotten, and at
// most 100 are kept.
LoginThrottle::Limits TestLimits() {
    LoginThrottle::Limits limits;
    limits.freeFailures = 3;
    limits.firstDelay = 1000ms;
    limits.maxUserDelay = 30'000ms;
    limits.maxAddressDelay = 900'000ms;
    limits.forgetAfter = 3600s;
    limits.maxEntries = 100;
    return limits;
}

// The table follows the doubling. After the 4th failure the wait is 1000 ms, after the 13th it is
// 512000 ms, and the 14th would be 1024000 ms but is capped at 900000 ms.
TEST(LoginThrottle, DelayDoublesAfterTheFreeFailuresUpToItsCap) {
    LoginThrottle throttle(TestLimits());
    // Time is passed in explicitly from the clock's epoch, so the test never sleeps.
    const Clock::time_point start{};
    // The wait right after the n-th failure, one address and one user.
    const std::chrono::milliseconds expected[] = {0ms,     0ms,     0ms,     1000ms,  2000ms,   4000ms,
                                                  8000ms,  16000ms, 32000ms, 64000ms, 128000ms, 256000ms,
                                                  512000ms, 900000ms, 900000ms};
    Clock::time_point now = start;
    for (std::size_t failure = 0; failure < std::size(expected); ++failure) {
        throttle.Failed("maker", "192.0.2.7", now);
        EXPECT_EQ(throttle.Wait("maker", "192.0.2.7", now), expected[failure]) << "after failure " << failure + 1;
        // The user's own delay stops at its smaller cap, so the maker can
        // still try from another address.
        EXPECT_EQ(throttle.Wait("maker", "198.51.100.1", now), std::min(expected[failure], 30'000ms));
        // Another user at the same address meets the address's entry, with its full delay.
        EXPECT_EQ(throttle.Wait("someone", "192.0.2.7", now), expected[failure]);
        // Because each failure arrives exactly when the last wait ends, the check below shows the
        // wait is counted from the time of the latest failure.
        now += expected[failure];  // the next attempt comes when it may
    }
    EXPECT_EQ(throttle.Wait("maker", "192.0.2.7", now), 0ms) << "the delay has passed";
    // Wait returns what remains: one millisecond before the end, 1 ms is left.
    EXPECT_EQ(throttle.Wait("maker", "192.0.2.7", now - 1ms), 1ms);
}

TEST(LoginThrottle, SuccessStartsOverAndIdleEntriesAreForgotten) {
    LoginThrottle throttle(TestLimits());
    const Clock::time_point start{};
    // Six failures are past the three free ones, so the next line sees a delay.
    for (int i = 0; i < 6; ++i) throttle.Failed("maker", "192.0.2.7", start);
    EXPECT_GT(throttle.Wait("maker", "192.0.2.7", start), 0ms);
    // Success wipes the counts for both the user and the address.
    throttle.Succeeded("maker", "192.0.2.7");
    EXPECT_EQ(throttle.Wait("maker", "192.0.2.7", start), 0ms);
    throttle.Failed("maker", "192.0.2.7", start);
    // One failure after the reset is within the three free ones.
    EXPECT_EQ(throttle.Wait("maker", "192.0.2.7", start), 0ms) << "the count started over";

    for (int i = 0; i < 20; ++i) throttle.Failed("other", "203.0.113.9", start);
    EXPECT_EQ(throttle.Entries(), 4u);
    // At exactly forgetAfter of idleness the entries no longer count. This Wait call also drops
    // all four, including maker's, because all were last touched at the start.
    EXPECT_EQ(throttle.Wait("other", "203.0.113.9", start + 3600s), 0ms);
    EXPECT_EQ(throttle.Entries(), 0u);
}

TEST(LoginThrottle, MemoryIsBoundedAndTheLongestIdleGoFirst) {
    LoginThrottle throttle(TestLimits());
    Clock::time_point now{};
    // Maker's entries are written first, so they are the longest idle.
    for (int i = 0; i < 6; ++i) throttle.Failed("maker", "192.0.2.7", now);
    // A flood from many addresses under many names.
    for (int i = 0; i < 10'000; ++i) {
        now += 1ms;
        // Each step brings a new name and a new address, two entries per failure. Step i uses
        // 10.(i/256).(i%256).1, so i = 9999 gives 10.39.15.1.
        throttle.Failed("name" + std::to_string(i), "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1",
                        now);
        // The bound is checked after every insertion, not only at the end.
        ASSERT_LE(throttle.Entries(), 100u);
    }
    EXPECT_EQ(throttle.Entries(), 100u);
    // Maker is free again well inside the hour, so its entries were evicted, not expired.
    EXPECT_EQ(throttle.Wait("maker", "192.0.2.7", now), 0ms) << "the oldest entries made room";
    // The latest ones are still remembered.
    for (int i = 0; i < 3; ++i) throttle.Failed("name9999", "10.39.15.1", now);
    EXPECT_EQ(throttle.Wait("name9999", "10.39.15.1", now), 1000ms);
}

TEST(LoginThrottle, AddressesCountByTheNetworkAMachineHolds) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"[2001:db8:1:2::1]", "2001:db8:1:2::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    // IPv4 is kept as it is. IPv6 is cut to its /64 prefix, with brackets and a zone suffix
    // removed. An IPv4-mapped address counts as its IPv4 form, and text that does not parse is
    // used verbatim.
    for (const auto& [address, key] : cases) EXPECT_EQ(ThrottleAddressKey(address), key) << address;

    LoginThrottle throttle(TestLimits());
    const Clock::time_point now{};
    // Four users in one /64 add up on a single address entry. The fourth failure gives 1000 ms to
    // a fresh user anywhere in that /64, and nothing in the neighbouring /64.
    for (int i = 0; i < 4; ++i) throttle.Failed("u" + std::to_string(i), "2001:db8:1:2::" + std::to_string(i + 1), now);
    EXPECT_EQ(throttle.Wait("fresh", "2001:db8:1:2:ffff::9", now), 1000ms);
    EXPECT_EQ(throttle.Wait("fresh", "2001:db8:1:3::1", now), 0ms);
}

TEST(LoginThrottle, CountsEveryFailureFromManyThreads) {
    LoginThrottle::Limits limits = TestLimits();
    // With both caps at a billion ms, the cap is reached only at the 24th failure (1000 ms × 2^20
    // > 10^9), still far below the 1000 failures made here.
    limits.maxUserDelay = limits.maxAddressDelay = 1'000'000'000ms;
    LoginThrottle throttle(limits);
    const Clock::time_point now{};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads share the throttle by reference, and each interleaves 250 Failed and Wait
        // calls on the same user and address.
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                throttle.Failed("maker", "192.0.2.7", now);
                (void)throttle.Wait("maker", "192.0.2.7", now);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // 1000 failures: far past every doubling, so the wait is the cap.
    EXPECT_EQ(throttle.Wait("maker", "192.0.2.7", now), limits.maxAddressDelay);
    // However the calls interleave, there is one entry for the user and one for the address.
    EXPECT_EQ(throttle.Entries(), 2u);
}

}  // namespace
