// The archive of a setup package held in memory for its extraction: a
// read-only mapping of its byte range in the package file. Nothing is copied
// and no fresh memory is cleared; the pages are the file's own cached pages.
//
// A mapped file that shrinks while it is mapped (another program cutting the
// package short) would kill the process with SIGBUS at the next read past its
// new end. While a mapping lives, such a fault inside it is answered with a
// page of zeros instead: the extraction then fails its checksums and ends as
// a failed read (Truncated() tells), and a fault anywhere else goes to the
// handler that was there before, or kills the process as it always would.
#pragma once

#include <cstddef>
#include <cstdint>

class ArchiveMapping {
public:
    ArchiveMapping() = default;
    ~ArchiveMapping();
    ArchiveMapping(const ArchiveMapping&) = delete;
    ArchiveMapping& operator=(const ArchiveMapping&) = delete;

    // Maps size bytes of the open file fd from offset (any offset; the
    // mapping starts at the page that holds it). False when the range cannot
    // be mapped (nothing is held then), or when too many mappings are
    // already held at once (kMaxMappings).
    bool Map(int fd, std::uint64_t offset, std::size_t size);
    // The first byte of the range; null when nothing is mapped.
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // True once a read fell past the end of the file and got zeros.
    bool Truncated() const;
    // Unmaps; later faults in the old range are no longer answered.
    void Unmap();

    // Mappings held at the same time in the whole process.
    static constexpr int kMaxMappings = 8;

private:
    char* base_ = nullptr;  // page-aligned start of the mapping
    std::size_t length_ = 0;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    int slot_ = -1;
};
