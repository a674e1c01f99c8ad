// Whether this machine has a network at all: an interface other than
// loopback that is up, and a default route. Read from the kernel's own
// tables, so it answers at once and sends nothing.
#pragma once

#include <string>

namespace platform {

struct NetworkState {
    bool known = false;        // the tables could be read
    bool interfaceUp = false;  // an interface other than loopback is up
    bool defaultRoute = false; // an IPv4 or IPv6 default route exists (a reject route does not count)
};

// root: "" for the running system, else a folder holding proc/net/route,
// proc/net/ipv6_route and sys/class/net/<interface>/flags as the kernel
// writes them (for tests).
NetworkState ReadNetworkState(const std::string& root = std::string());

}  // namespace platform
