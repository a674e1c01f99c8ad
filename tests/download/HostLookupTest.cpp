// Name lookups with a bound: a name resolves, and neither a name that cannot
// be resolved nor a stop keeps the caller waiting past its limit.
#include <gtest/gtest.h>

#include <chrono>

#include "download/HostLookup.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(HostLookup, ResolvesWithinItsLimitAndEndsAtOnceWhenStopped) {
    const struct {
        const char* name;
        std::string host;
        bool stopped;
        std::string expected;
    } cases[] = {
        {"a dotted address", "127.0.0.3", false, "127.0.0.3"},
        {"localhost", "localhost", false, "127.0.0.1"},
        {"no such name", "no-such-mirror.invalid", false, ""},
        {"stopped", "localhost", true, ""},
    };
    for (const auto& c : cases) {
        const Clock::time_point before = Clock::now();
        const std::string address = HostLookup::FirstIPv4(c.host, 1500, [&c] { return c.stopped; });
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
        if (!c.stopped) {
            EXPECT_EQ(address, c.expected) << c.name;
        }
        EXPECT_LT(took.count(), c.stopped ? 200 : 1700) << c.name;
    }
}

}  // namespace
