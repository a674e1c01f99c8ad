// The archive as the extraction library reads it: a byte range of an open
// file (the whole file, or the archive inside a setup package), read in
// place, or an archive held in memory. Positions are relative to the range;
// reads and seeks never leave it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <archive.h>

class ArchiveSource {
public:
    ArchiveSource() = default;
    ~ArchiveSource();
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    enum class OpenResult { Opened, CannotOpen, OutsideFile };
    // Opens the file; with a range, the archive is size bytes from offset,
    // which must lie inside the file. readBlockSize bounds each read.
    OpenResult Open(const std::string& path, bool hasRange, std::uint64_t offset, std::uint64_t size,
                    std::size_t readBlockSize);
    // Reads an archive held in memory (borrowed; it must outlive the source)
    // in pieces of readBlockSize, handed to the library without a copy.
    void OpenMemory(const void* data, std::uint64_t size, std::size_t readBlockSize);
    // Hands the source to a reader: read, seek and skip callbacks.
    void AttachTo(archive* reader);

    // Where the library last read, and the archive's size: the progress.
    std::uint64_t position() const { return position_; }
    std::uint64_t size() const { return size_; }

    // Copies size bytes from offset of the archive, for reading its layout
    // apart from the library; false when they lie outside it or cannot be read.
    bool ReadAt(std::uint64_t offset, std::size_t size, std::string& out) const;
    // The same bytes where they lie when the archive is held in memory, or
    // else read into scratch; null when they cannot be read.
    const char* View(std::uint64_t offset, std::size_t size, std::string& scratch) const;

    // "<offset>:<size>" as two decimal numbers.
    static bool ParseRange(const std::string& text, std::uint64_t& offset, std::uint64_t& size);

private:
    static la_ssize_t Read(archive* handle, void* data, const void** block);
    static la_int64_t Seek(archive* handle, void* data, la_int64_t offset, int whence);
    static la_int64_t Skip(archive* handle, void* data, la_int64_t request);

    int fd_ = -1;
    const char* memory_ = nullptr;  // borrowed
    std::size_t blockSize_ = 0;
    std::vector<char> buffer_;
    std::uint64_t base_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
};
