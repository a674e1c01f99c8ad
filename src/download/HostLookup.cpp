#include "download/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/Tick.h"

namespace {

// One lookup, shared by the waiting caller and the resolver's completion
// notice; whichever of the two lets go last frees it.
struct Lookup {
    std::string name;
    addrinfo hints{};
    gaicb request{};
    std::atomic<int> holders{2};
};

void LetGo(Lookup* lookup) {
    if (lookup->holders.fetch_sub(1) == 1) {
        if (lookup->request.ar_result != nullptr) {
            ::freeaddrinfo(lookup->request.ar_result);
        }
        delete lookup;
    }
}

void OnLookupDone(sigval value) {
    LetGo(static_cast<Lookup*>(value.sival_ptr));
}

std::string FirstAddressText(const addrinfo* found) {
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
            return text;
        }
    }
    return {};
}

}  // namespace

std::string HostLookup::FirstIPv4(const std::string& name, std::uint32_t limitMs,
                                  const std::function<bool()>& stopped) {
    if (name.empty()) {
        return {};
    }
    auto* lookup = new Lookup;
    lookup->name = name;
    lookup->hints.ai_family = AF_INET;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_request = &lookup->hints;
    sigevent notice{};
    notice.sigev_notify = SIGEV_THREAD;
    notice.sigev_notify_function = &OnLookupDone;
    notice.sigev_value.sival_ptr = lookup;
    gaicb* list[] = {&lookup->request};
    if (::getaddrinfo_a(GAI_NOWAIT, list, 1, &notice) != 0) {
        delete lookup;  // not queued: no notice will come
        return {};
    }
    const std::uint32_t begin = platform::GetTickCount32();
    int state = EAI_INPROGRESS;
    for (;;) {
        state = ::gai_error(&lookup->request);
        if (state != EAI_INPROGRESS) {
            break;
        }
        const std::uint32_t waited = platform::GetTickCount32() - begin;
        if (waited >= limitMs || (stopped && stopped())) {
            break;
        }
        const std::uint32_t slice = std::min<std::uint32_t>(limitMs - waited, kPollMs);
        const timespec pause{0, static_cast<long>(slice) * 1000000L};
        const gaicb* const waiting[] = {&lookup->request};
        ::gai_suspend(waiting, 1, &pause);
    }
    std::string address;
    if (state == 0) {
        address = FirstAddressText(lookup->request.ar_result);
    } else if (state == EAI_INPROGRESS && ::gai_cancel(&lookup->request) == EAI_CANCELED) {
        LetGo(lookup);  // taken off the queue before it started: its notice never comes
    }
    LetGo(lookup);
    return address;
}
