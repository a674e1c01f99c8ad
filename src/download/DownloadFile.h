// The download file: one descriptor written by every connection at its own
// offsets (pwrite) and read back by the block checks (pread), so no stream
// position is shared. Closing waits for reads and writes in flight and
// refuses later ones, so no byte lands after the close and a reused
// descriptor number is never touched.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

class DownloadFile {
public:
    enum class WriteResult { Written, Closed, Failed };
    enum class Content { Replace, Keep };

    // Opens the file for reading and writing, creating it and its folders,
    // and gives it its final size so every block exists from the start.
    // Replace empties it first; Keep leaves the bytes it has (a resumed
    // download). Null on failure, with errno's value in error.
    static std::shared_ptr<DownloadFile> Open(const std::string& path, std::int64_t size, Content content,
                                              int& error);

    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    WriteResult WriteAt(const void* data, std::size_t size, std::int64_t offset);
    // Reads up to size bytes at offset (fewer only at the end of the file).
    // The count read, or -1 when the file is closed or the read failed.
    std::int64_t ReadAt(void* data, std::size_t size, std::int64_t offset);
    // The descriptor's close result; 0 when it was closed already.
    int Close();
    int Descriptor() const { return fd_; }

private:
    explicit DownloadFile(int fd) : fd_(fd) {}

    std::shared_mutex mutex_;  // reads and writes share it; Close takes it alone
    int fd_ = -1;
};
