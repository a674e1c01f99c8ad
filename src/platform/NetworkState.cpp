/*
 * Decides from the kernel's route tables and interface flags whether the machine has a network.
 * ReadNetworkState scans the IPv4 and then the IPv6 route table under root, line by line, for a
 * usable default route. It then reads every interface's flags file, looking for one that is up and
 * is not loopback. The result is marked known only when both the IPv4 route table and the
 * interface folder could be opened; otherwise every field comes back false.
 */
#include "platform/NetworkState.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

constexpr unsigned long kInterfaceUp = 0x1;        // IFF_UP
constexpr unsigned long kInterfaceLoopback = 0x8;  // IFF_LOOPBACK
constexpr unsigned long kRouteUp = 0x1;            // RTF_UP
constexpr unsigned long kRouteReject = 0x200;      // RTF_REJECT: "unreachable" routes lead nowhere

// /proc/net/route: a header line, then "Iface Destination Gateway Flags ..."
// in hex (a network without any route may not even have the header).
bool HasIpv4DefaultRoute(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, destination, gateway, flags, refs, use, metric, mask;
        // Lines with fewer than eight fields are skipped. The header line passes this test, but
        // its Destination field never equals "00000000".
        if (fields >> device >> destination >> gateway >> flags >> refs >> use >> metric >> mask) {
            const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
            if (destination == "00000000" && mask == "00000000" && (bits & kRouteUp) && !(bits & kRouteReject)) {
                return true;
            }
        }
    }
    return false;
}

// /proc/net/ipv6_route: "dest dest_len src src_len next_hop metric refs use flags device".
bool HasIpv6DefaultRoute(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string destination, length, source, sourceLength, hop, metric, refs, use, flags, device;
        if (fields >> destination >> length >> source >> sourceLength >> hop >> metric >> refs >> use >> flags >>
            device) {
            const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
            // The destination must be 32 zero hex digits and the prefix length, also in hex, "00".
            // Routes on device "lo" do not count.
            if (destination == std::string(32, '0') && length == "00" && device != "lo" && (bits & kRouteUp) &&
                !(bits & kRouteReject)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

NetworkState ReadNetworkState(const std::string& root) {
    NetworkState state;
    std::ifstream routes(root + "/proc/net/route");
    // Recorded before reading, because the scan runs to end of file and leaves the stream failed,
    // so the stream can no longer tell whether the file opened.
    const bool readable = static_cast<bool>(routes);
    state.defaultRoute = readable && HasIpv4DefaultRoute(routes);
    std::ifstream routes6(root + "/proc/net/ipv6_route");
    // The IPv6 table is optional: a missing file leaves the IPv4 answer as it is and does not make
    // the state unknown.
    state.defaultRoute = state.defaultRoute || (routes6 && HasIpv6DefaultRoute(routes6));

    const std::string interfaces = root + "/sys/class/net";
    DIR* dir = ::opendir(interfaces.c_str());
    // Without the IPv4 table or the interface folder, the whole state is returned as unknown, and
    // any default route already found is dropped along with it.
    if (dir == nullptr || !readable) {
        if (dir != nullptr) ::closedir(dir);
        return NetworkState{};
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        std::ifstream flagsFile(interfaces + "/" + name + "/flags");
        std::string flags;
        // Skips the folder's own "." and ".." and any entry whose flags file is missing or empty.
        if (name == "." || name == ".." || !(flagsFile >> flags)) {
            continue;
        }
        const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        // The flags file holds hex such as "0x1003"; strtoul with base 16 accepts the 0x prefix.
        // Bit 0x1 set and bit 0x8 clear make the interface count.
        if ((bits & kInterfaceUp) && !(bits & kInterfaceLoopback)) {
            state.interfaceUp = true;
        }
    }
    ::closedir(dir);
    // Set once both tables were read, even when neither an interface nor a route was found.
    state.known = true;
    return state;
}

}  // namespace platform
