// Name lookups with a time limit. The system's resolver can wait far longer
// than a mirror check may take (several servers, several attempts each), and
// a lookup on the calling thread cannot be interrupted by a stop. The lookup
// runs on a thread of its own; the caller waits at most the limit, asking its
// stop check in between, and walks away when either ends the wait. A lookup
// left behind finishes on its own and its thread is joined by the
// EngineReaper.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class HostLookup {
public:
    // The stop check is asked this often while the lookup runs.
    static constexpr int kPollMs = 50;

    // The first IPv4 address of name in dotted text; empty when it has none,
    // when limitMs passed first, or when stopped (may be empty) said yes.
    static std::string FirstIPv4(const std::string& name, std::uint32_t limitMs,
                                 const std::function<bool()>& stopped);
};
