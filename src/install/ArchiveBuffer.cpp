/*
 * Holds an archive's bytes in one anonymous mapping, filled from its own duplicate descriptor.
 * StartFill reads the head and, for a buffer opening with kSevenZipSignature, the tail before the
 * next header, both at once. A thread then reads the middle in 1 MiB steps and publishes its reach
 * in front_. WaitFor blocks a reader until a range is in, the fill fails or stops, or it stalls.
 * Release and the destructor stop and join the thread before unmapping.
 */
#include "install/ArchiveBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

// The fill reads this much at a time: large enough that each read is cheap,
// small enough that the decoder never waits long for the first bytes.
constexpr std::size_t kFillChunk = std::size_t{1} << 20;

constexpr unsigned char kSevenZipSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSevenZipStartHeaderSize = 32;

std::uint64_t ReadLittleEndian64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

ArchiveBuffer::~ArchiveBuffer() {
    Release();
}

bool ArchiveBuffer::Allocate(std::size_t size) {
    Release();
    // mmap rejects a zero length, so an empty buffer still maps one byte.
    const std::size_t length = size == 0 ? 1 : size;
    void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    // Huge pages where the system offers them: filling 200 MB of small pages
    // costs a fault for every 4 KiB. A system without them ignores the advice.
    ::madvise(memory, length, MADV_HUGEPAGE);
    data_ = static_cast<char*>(memory);
    size_ = length;
    return true;
}

void ArchiveBuffer::Release() {
    StopFill();
    if (data_ != nullptr) {
        ::munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
}

std::size_t ArchiveBuffer::SevenZipTailFrom(const unsigned char* startHeader, std::size_t size) {
    if (size < kSevenZipStartHeaderSize ||
        std::memcmp(startHeader, kSevenZipSignature, sizeof kSevenZipSignature) != 0) {
        // Returning size means no tail is read ahead.
        return size;
    }
    const std::uint64_t nextHeaderOffset = ReadLittleEndian64(startHeader + 12);
    const std::uint64_t room = size - kSevenZipStartHeaderSize;
    if (nextHeaderOffset > room) {
        return size;
    }
    const std::uint64_t headerStart = kSevenZipStartHeaderSize + nextHeaderOffset;
    // The tail is never placed inside the 32-byte start header. With size 1000 and offset 900, the
    // header starts at 932, and a read-ahead of 100 would start the tail at 832.
    return static_cast<std::size_t>(headerStart > kSevenZipStartHeaderSize + kTailReadAhead
                                        ? headerStart - kTailReadAhead
                                        : kSevenZipStartHeaderSize);
}

bool ArchiveBuffer::ReadAt(std::size_t from, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::pread(fd_, data_ + from, count, static_cast<off_t>(fileOffset_ + from));
        // A read interrupted by a signal is retried, and a short read loops for the rest.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;  // an error, or the file ends early
        }
        from += static_cast<std::size_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool ArchiveBuffer::StartFill(int fd, std::uint64_t offset, std::size_t size) {
    StopFill();
    filling_ = false;
    if (data_ == nullptr || fd < 0) {
        return false;
    }
    // A close-on-exec duplicate lets the buffer read and close its own descriptor whatever the
    // caller does with fd.
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    fileOffset_ = offset;
    fillSize_ = size < size_ ? size : size_;
    front_ = 0;
    fillFailed_ = false;
    stop_ = false;

    const std::size_t head = fillSize_ < kSevenZipStartHeaderSize ? fillSize_ : kSevenZipStartHeaderSize;
    bool read = ReadAt(0, head);
    tailFrom_ = read ? SevenZipTailFrom(reinterpret_cast<const unsigned char*>(data_), fillSize_) : fillSize_;
    read = read && ReadAt(tailFrom_, fillSize_ - tailFrom_);
    if (read) {
        // front_ marks the head as present before the thread starts, so Fill resumes after it.
        front_ = head;
        try {
            thread_ = std::thread([this] { Fill(); });
            filling_ = true;
            return true;
        } catch (const std::system_error&) {
        }
    }
    fillFailed_ = true;
    ::close(fd_);
    fd_ = -1;
    return false;
}

void ArchiveBuffer::Fill() {
    std::size_t front = front_.load();
    // stop_ is checked between chunks, so StopFill waits at most for the current chunk's read.
    while (front < tailFrom_ && !stop_.load()) {
        const std::size_t count = tailFrom_ - front < kFillChunk ? tailFrom_ - front : kFillChunk;
        if (!ReadAt(front, count)) {
            fillFailed_ = true;
            break;
        }
        front += count;
        front_.store(front);
        // Notifying under mutex_ keeps a waiter that has just checked front_ and is about to sleep
        // from missing the wake.
        std::lock_guard<std::mutex> lock(mutex_);
        progress_.notify_all();
    }
    // A final wake on failure or stop, so waiters recheck and return false rather than sleep out
    // the stall bound.
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.notify_all();
}

bool ArchiveBuffer::WaitFor(std::uint64_t begin, std::uint64_t end) {
    if (!filling_) {
        return true;
    }
    if (begin >= tailFrom_) {
        return true;  // read before the fill thread started
    }
    // Only bytes below tailFrom_ are waited for; the rest is already in.
    const std::size_t needed = static_cast<std::size_t>(end < tailFrom_ ? end : tailFrom_);
    if (front_.load() >= needed) {
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t seen = front_.load();
    while (seen < needed) {
        if (fillFailed_.load() || stop_.load()) {
            return false;
        }
        // Each wait allows kFillStallSeconds for any movement of front_, and progress restarts the
        // bound, so a slow but moving fill is still waited for.
        if (!progress_.wait_for(lock, std::chrono::seconds(kFillStallSeconds),
                                [&] { return front_.load() != seen || fillFailed_.load() || stop_.load(); })) {
            return false;  // no progress for the whole bound
        }
        seen = front_.load();
    }
    return true;
}

void ArchiveBuffer::StopFill() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Setting stop_ under mutex_ means a waiter between its check and its sleep still
            // wakes.
            stop_ = true;
        }
        progress_.notify_all();
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
