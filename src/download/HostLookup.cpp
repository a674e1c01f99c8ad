/*
 * getaddrinfo runs on a thread of its own that shares a Lookup with the caller through a
 * shared_ptr. The caller waits on the condition variable in slices of at most kPollMs, checking
 * elapsed ticks and the stop check between them. When the resolver finishes, it is joined and its
 * text returned. Otherwise the thread is handed to the EngineReaper to join.
 */
#include "download/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "download/EngineReaper.h"
#include "platform/Tick.h"

namespace {

// What the lookup thread and the waiting caller share; the last one to let
// go frees it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string address;
};

std::string Resolve(const std::string& name) {
    addrinfo hints{};
    // IPv4 only; just the first result is read.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    // If inet_ntop fails, the zeroed buffer gives an empty result.
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return text;
}

}  // namespace

std::string HostLookup::FirstIPv4(const std::string& name, std::uint32_t limitMs,
                                  const std::function<bool()>& stopped) {
    if (name.empty()) {
        return {};
    }
    auto lookup = std::make_shared<Lookup>();
    std::thread resolver;
    try {
        // The thread holds its own copy of name and of the shared_ptr, so the Lookup lives on
        // after the caller gives up.
        resolver = std::thread([lookup, name] {
            std::string address = Resolve(name);
            std::lock_guard lock(lookup->mutex);
            lookup->address = std::move(address);
            lookup->finished = true;
            lookup->done.notify_all();
        });
    } catch (const std::system_error&) {
        return {};
    }
    const std::uint32_t begin = platform::GetTickCount32();
    std::unique_lock lock(lookup->mutex);
    for (;;) {
        if (lookup->finished) {
            const std::string address = lookup->address;
            lock.unlock();
            resolver.join();
            return address;
        }
        // Unsigned subtraction survives a tick wrap: begin 0xFFFFFFF0 and now 0x10 give 32.
        const std::uint32_t waited = platform::GetTickCount32() - begin;
        if (waited >= limitMs || (stopped && stopped())) {
            break;
        }
        // Limit 120, waited 100: this waits 20, not 50. A spurious wake-up only loops back to the
        // checks.
        lookup->done.wait_for(lock, std::chrono::milliseconds(std::min<std::uint32_t>(limitMs - waited, kPollMs)));
    }
    lock.unlock();
    // Given up: the resolver ends when the system's own limits say so.
    EngineReaper::Post([thread = std::make_shared<std::thread>(std::move(resolver))] { thread->join(); });
    return {};
}
