#include "install/ArchiveMapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

// The ranges that are answered, one per held mapping: [begin, end) with 0
// for a free slot. Read by the signal handler, so plain atomics only.
struct GuardedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> truncated{false};
};
GuardedRange guardedRanges[ArchiveMapping::kMaxMappings];
std::mutex slotMutex;  // taking and freeing slots

std::uintptr_t pageSize = 4096;
struct sigaction previousAction {};
std::once_flag handlerInstalled;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedRange& range : guardedRanges) {
        const std::uintptr_t begin = range.begin.load();
        if (begin != 0 && address >= begin && address < range.end.load()) {
            // The page past the file's end becomes a private page of zeros;
            // the faulting read is tried again and finds it.
            void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
            if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                range.truncated = true;
                return;
            }
        }
    }
    // Not a fault of ours.
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    } else {
        // Ends the process as it would have without this handler (the
        // signal stays blocked until the handler returns).
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigemptyset(&fallback.sa_mask);
        ::sigaction(SIGBUS, &fallback, nullptr);
        ::raise(signal);
    }
}

void InstallHandler() {
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size > 0) {
        pageSize = static_cast<std::uintptr_t>(size);
    }
    struct sigaction action {};
    action.sa_sigaction = &OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousAction);
}

}  // namespace

ArchiveMapping::~ArchiveMapping() {
    Unmap();
}

bool ArchiveMapping::Map(int fd, std::uint64_t offset, std::size_t size) {
    Unmap();
    std::call_once(handlerInstalled, InstallHandler);
    if (fd < 0) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(slotMutex);
        for (int i = 0; i < kMaxMappings && slot_ < 0; ++i) {
            if (guardedRanges[i].begin.load() == 0) {
                slot_ = i;
                guardedRanges[i].begin = 1;  // taken; the range follows once mapped
            }
        }
    }
    if (slot_ < 0) {
        return false;
    }
    const std::uint64_t lead = offset % pageSize;
    length_ = static_cast<std::size_t>(lead) + (size == 0 ? 1 : size);
    void* memory = ::mmap(nullptr, length_, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset - lead));
    if (memory == MAP_FAILED) {
        Unmap();
        return false;
    }
    // The extraction reads it front to back: larger read-ahead, and pages
    // behind the reader may go first when memory is short.
    ::madvise(memory, length_, MADV_SEQUENTIAL);
    base_ = static_cast<char*>(memory);
    data_ = base_ + lead;
    size_ = size;
    GuardedRange& range = guardedRanges[slot_];
    range.truncated = false;
    range.end = reinterpret_cast<std::uintptr_t>(base_) + length_;
    range.begin = reinterpret_cast<std::uintptr_t>(base_);
    return true;
}

bool ArchiveMapping::Truncated() const {
    return slot_ >= 0 && guardedRanges[slot_].truncated.load();
}

void ArchiveMapping::Unmap() {
    if (slot_ >= 0) {
        std::lock_guard<std::mutex> lock(slotMutex);
        guardedRanges[slot_].begin = 0;
        guardedRanges[slot_].end = 0;
        slot_ = -1;
    }
    if (base_ != nullptr) {
        ::munmap(base_, length_);
    }
    base_ = nullptr;
    length_ = 0;
    data_ = nullptr;
    size_ = 0;
}
