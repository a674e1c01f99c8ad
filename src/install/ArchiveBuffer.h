// The memory that holds an archive before it is extracted: an anonymous
// mapping of its own, released when the object goes.
//
// It can be filled from a file on a thread of its own while the extraction
// already reads it. Filling fresh memory costs the kernel a cleared page
// before every copy lands; together with the copy that was a sixth of an
// extraction when done before it, and it now runs beside the decoder instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

class ArchiveBuffer {
public:
    // A reader waits at most this long for the fill to make progress.
    static constexpr int kFillStallSeconds = 60;
    // Bytes before the 7z end header that are read ahead with it: an encoded
    // header keeps its packed stream just before it.
    static constexpr std::size_t kTailReadAhead = std::size_t{4} << 20;

    ArchiveBuffer() = default;
    ~ArchiveBuffer();
    ArchiveBuffer(const ArchiveBuffer&) = delete;
    ArchiveBuffer& operator=(const ArchiveBuffer&) = delete;

    // Maps size bytes (at least one); false when the memory cannot be had.
    bool Allocate(std::size_t size);
    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Stops a fill and releases the memory.
    void Release();

    // Fills the first size bytes (at most the mapping's size) from the file
    // descriptor fd at offset. Where a 7z archive starts its reading (the
    // start header, then the end header and what lies just before it) is
    // read before this returns; the rest follows in order on the fill
    // thread, which works on a duplicate of fd. False when those first reads
    // fail or the thread cannot start: then nothing is filled.
    bool StartFill(int fd, std::uint64_t offset, std::size_t size);
    // Waits until bytes [begin, end) are in the buffer. False when they never
    // will be: the fill failed, was stopped, or made no progress for
    // kFillStallSeconds. Without a fill every byte counts as in.
    bool WaitFor(std::uint64_t begin, std::uint64_t end);
    // True once a read of the fill failed or came up short.
    bool FillFailed() const { return fillFailed_.load(); }
    // Ends the fill thread (between two reads) and joins it.
    void StopFill();

    // Where the read-ahead tail of a 7z archive of size bytes begins, by its
    // start header (the first 32 bytes): kTailReadAhead before the end
    // header. size (no tail) when the header is not a 7z one or points
    // outside the archive.
    static std::size_t SevenZipTailFrom(const unsigned char* startHeader, std::size_t size);

private:
    void Fill();
    bool ReadAt(std::size_t from, std::size_t count);

    char* data_ = nullptr;
    std::size_t size_ = 0;

    // The fill: bytes [0, front_) and [tailFrom_, fillSize_) are in.
    int fd_ = -1;
    std::uint64_t fileOffset_ = 0;
    std::size_t fillSize_ = 0;
    std::size_t tailFrom_ = 0;
    bool filling_ = false;  // a fill was started and is (or was) running
    std::atomic<std::size_t> front_{0};
    std::atomic<bool> fillFailed_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable progress_;
    std::thread thread_;
};
