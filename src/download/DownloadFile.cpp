/*
 * Holds the download file's descriptor. Open creates the folders and the file, gives it its size
 * and wraps the descriptor; WriteAt and ReadAt work at explicit offsets under a shared lock, so
 * many can run together, while Close takes the lock alone and sets the descriptor to -1, after
 * which reads and writes are refused.
 */
#include "download/DownloadFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/FileIo.h"
#include "system/FileSystem.h"

std::shared_ptr<DownloadFile> DownloadFile::Open(const std::string& path, std::int64_t size, Content content,
                                                 int& error) {
    const std::size_t slash = path.rfind('/');
    // A slash at index 0 means the root folder only: /file has no folder to create.
    if (slash != std::string::npos && slash > 0) {
        CreateFolderChain(path.substr(0, slash));
    }
    // O_TRUNC only for Replace; Keep leaves the existing bytes so kept blocks survive.
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (content == Content::Replace ? O_TRUNC : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // A size of 0 or less leaves the length as opened; a failed ftruncate closes the descriptor
    // before returning null.
    if (size > 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    error = 0;
    return std::shared_ptr<DownloadFile>(new DownloadFile(fd));
}

DownloadFile::~DownloadFile() {
    Close();
}

DownloadFile::WriteResult DownloadFile::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
    std::shared_lock lock(mutex_);
    if (fd_ < 0) {
        return WriteResult::Closed;
    }
    const auto* bytes = static_cast<const char*>(data);
    // pwrite may write fewer bytes than asked: 1 MiB written as 600 KiB then 424 KiB advances the
    // pointer and offset each time. EINTR retries, while 0 or any other error fails.
    while (size > 0) {
        const ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return WriteResult::Failed;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return WriteResult::Written;
}

std::int64_t DownloadFile::ReadAt(void* data, std::size_t size, std::int64_t offset) {
    std::shared_lock lock(mutex_);
    if (fd_ < 0) {
        return -1;
    }
    return platform::ReadFullyAt(fd_, data, size, offset);
}

int DownloadFile::Close() {
    std::unique_lock lock(mutex_);
    if (fd_ < 0) {
        return 0;
    }
    const int result = ::close(fd_);
    // -1 makes Close idempotent and makes later reads and writes return early.
    fd_ = -1;
    return result;
}
