// The network state read from kernel tables written into a folder, as the
// kernel writes them: a row per situation.
#include "platform/NetworkState.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// A default route: destination and mask are both zero, and it goes through eth0.
constexpr const char* kDefaultRoute = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
// Also an all-zero destination, but its flags differ from kDefaultRoute's, and the expected state
// treats it as no default route.
constexpr const char* kRejectDefault = "*\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n";
// A route to a local network with a nonzero mask, so not a default route.
constexpr const char* kLocalRoute = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
// An IPv6 row whose destination is all zero with prefix length 00, which counts as a default route
// just as the IPv4 one does.
constexpr const char* kIpv6Default =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 "
    "00000400 00000001 00000000 00000003     eth0\n";

struct Row {
    const char* label;
    std::string routes;      // proc/net/route after its header; nullptr-like "-" = no file
    std::string routes6;
    std::vector<std::pair<std::string, std::string>> interfaces;  // name, flags
    platform::NetworkState expected;
};

// The lo flags 0x9 have the up bit set, yet the expected interfaceUp is false wherever lo is the
// only interface, so loopback does not count. The eth0 flags 0x1003 and 0x1002 differ only in that
// up bit.
TEST(NetworkState, ReadsInterfacesAndDefaultRoutes) {
    const std::pair<std::string, std::string> lo{"lo", "0x9"};
    const std::pair<std::string, std::string> ethUp{"eth0", "0x1003"};
    const std::pair<std::string, std::string> ethDown{"eth0", "0x1002"};
    const Row rows[] = {
        {"online", kDefaultRoute, "", {lo, ethUp}, {true, true, true}},
        {"interface down", kDefaultRoute, "", {lo, ethDown}, {true, false, true}},
        {"only loopback", "", "", {lo}, {true, false, false}},
        {"no default route", kLocalRoute, "", {lo, ethUp}, {true, true, false}},
        {"a reject route leads nowhere", kRejectDefault, "", {lo, ethUp}, {true, true, false}},
        {"IPv6 default route", "", kIpv6Default, {lo, ethUp}, {true, true, true}},
        {"tables unreadable", "-", "", {lo, ethUp}, {false, false, false}},
        {"no route at all: not even the header", "", "", {lo}, {true, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir root;
        // A row whose label mentions the header gets an empty route file with no header at all;
        // the state is still known, with no default route.
        const bool bare = std::string(row.label).find("header") != std::string::npos;
        if (row.routes != "-") root.WriteFile("proc/net/route", bare ? std::string() : kRouteHeader + row.routes);
        root.WriteFile("proc/net/ipv6_route", row.routes6);
        for (const auto& [name, flags] : row.interfaces) root.WriteFile("sys/class/net/" + name + "/flags", flags + "\n");
        // All tables are read below the given folder, so each row sees only the files written for
        // it.
        const platform::NetworkState state = platform::ReadNetworkState(root.path());
        EXPECT_EQ(state.known, row.expected.known);
        EXPECT_EQ(state.interfaceUp, row.expected.interfaceUp);
        EXPECT_EQ(state.defaultRoute, row.expected.defaultRoute);
    }
}

// Reads the running system's own tables from the default root, so it needs them to be present and
// readable.
TEST(NetworkState, ThisMachineIsReadable) {
    EXPECT_TRUE(platform::ReadNetworkState().known);
}

}  // namespace
