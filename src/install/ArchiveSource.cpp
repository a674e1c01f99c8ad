/*
 * Feeds libarchive its input through read, seek and skip callbacks, from a window of an open file
 * or from a borrowed block of memory. Open or OpenMemory sets the window and must run before the
 * reader is opened, since the callbacks read these fields through the pointer AttachTo registers.
 * position_ is the library's cursor relative to the window: Read advances it by what it hands out,
 * Seek and Skip move it without reading, and all three keep it within [0, size_]. ReadAt and View
 * read at explicit offsets and leave that cursor alone.
 */
#include "install/ArchiveSource.h"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

ArchiveSource::~ArchiveSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ArchiveSource::OpenResult ArchiveSource::Open(const std::string& path, bool hasRange, std::uint64_t offset,
                                              std::uint64_t size, std::size_t readBlockSize) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        return OpenResult::CannotOpen;
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    // Written as a subtraction so it cannot wrap: offset 100 with size 2^64-1 on a 1000-byte file
    // fails here instead of passing as a small sum.
    if (hasRange && (offset > fileSize || size > fileSize - offset)) {
        return OpenResult::OutsideFile;
    }
    // Without a range the window is the whole file from byte 0, its size taken once here.
    base_ = hasRange ? offset : 0;
    size_ = hasRange ? size : fileSize;
    position_ = 0;
    blockSize_ = readBlockSize;
    // This one buffer is reused by every Read, so a block handed to the library stays valid only
    // until the next Read.
    buffer_.resize(readBlockSize);
    return OpenResult::Opened;
}

// No buffer is allocated: Read hands out pointers straight into data.
void ArchiveSource::OpenMemory(const void* data, std::uint64_t size, std::size_t readBlockSize) {
    memory_ = static_cast<const char*>(data);
    size_ = size;
    position_ = 0;
    blockSize_ = readBlockSize;
}

void ArchiveSource::AttachTo(archive* reader) {
    archive_read_set_read_callback(reader, &ArchiveSource::Read);
    archive_read_set_seek_callback(reader, &ArchiveSource::Seek);
    archive_read_set_skip_callback(reader, &ArchiveSource::Skip);
    archive_read_set_callback_data(reader, this);
}

bool ArchiveSource::ReadAt(std::uint64_t offset, std::size_t size, std::string& out) const {
    if (offset > size_ || size > size_ - offset) {
        return false;
    }
    out.resize(size);
    if (memory_ != nullptr) {
        std::copy(memory_ + offset, memory_ + offset + size, out.data());
        return true;
    }
    std::size_t done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked, so the loop resumes at done; it reads at an
        // absolute file offset and moves neither position_ nor the descriptor's offset.
        const ssize_t count = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(base_ + offset + done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ends before the window does; the read fails instead of looping
        // forever.
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

const char* ArchiveSource::View(std::uint64_t offset, std::size_t size, std::string& scratch) const {
    if (memory_ != nullptr) {
        // In memory the bytes are returned in place and scratch is untouched, so the pointer lives
        // as long as the borrowed block.
        return offset <= size_ && size <= size_ - offset ? memory_ + offset : nullptr;
    }
    return ReadAt(offset, size, scratch) ? scratch.data() : nullptr;
}

la_ssize_t ArchiveSource::Read(archive* handle, void* data, const void** block) {
    auto* source = static_cast<ArchiveSource*>(data);
    // want is the rest of the window capped at blockSize_; at the end it is 0, and returning 0
    // tells the library the data is over.
    const std::uint64_t left = source->size_ - source->position_;
    const std::size_t want = left < source->blockSize_ ? static_cast<std::size_t>(left) : source->blockSize_;
    if (source->memory_ != nullptr) {
        *block = source->memory_ + source->position_;
        source->position_ += want;
        return static_cast<la_ssize_t>(want);
    }
    for (;;) {
        const ssize_t count = want == 0 ? 0
                                        : ::pread(source->fd_, source->buffer_.data(), want,
                                                  static_cast<off_t>(source->base_ + source->position_));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            archive_set_error(handle, errno, "Read error");
            return -1;
        }
        // A short count is passed on as it is; the library asks again for the rest.
        source->position_ += static_cast<std::uint64_t>(count);
        *block = source->buffer_.data();
        return count;
    }
}

la_int64_t ArchiveSource::Seek(archive*, void* data, la_int64_t offset, int whence) {
    auto* source = static_cast<ArchiveSource*>(data);
    const auto size = static_cast<la_int64_t>(source->size_);
    la_int64_t from = 0;
    if (whence == SEEK_CUR) {
        from = static_cast<la_int64_t>(source->position_);
    } else if (whence == SEEK_END) {
        from = size;
    } else if (whence != SEEK_SET) {
        return ARCHIVE_FATAL;
    }
    // Offsets come from the archive's own headers: no sum may wrap, and no
    // seek may leave the archive's bytes.
    if ((offset < 0 && -offset > from) || (offset > 0 && offset > size - from)) {
        return ARCHIVE_FATAL;
    }
    source->position_ = static_cast<std::uint64_t>(from + offset);
    return static_cast<la_int64_t>(source->position_);
}

la_int64_t ArchiveSource::Skip(archive*, void* data, la_int64_t request) {
    auto* source = static_cast<ArchiveSource*>(data);
    // Zero or negative requests skip nothing; a request past the end is clipped, so skipping 500
    // from position 900 of 1000 moves to 1000 and returns 100.
    if (request <= 0) {
        return 0;
    }
    const std::uint64_t left = source->size_ - source->position_;
    const auto wanted = static_cast<std::uint64_t>(request);
    const std::uint64_t skip = wanted < left ? wanted : left;
    source->position_ += skip;
    return static_cast<la_int64_t>(skip);
}

bool ArchiveSource::ParseRange(const std::string& text, std::uint64_t& offset, std::uint64_t& size) {
    const std::size_t colon = text.find(':');
    // Both sides of the colon must be non-empty: ":5", "5:" and "5" are refused before parsing.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return false;
    }
    const char* end = text.data() + text.size();
    const auto first = std::from_chars(text.data(), text.data() + colon, offset);
    const auto second = std::from_chars(text.data() + colon + 1, end, size);
    // Each number must fill its whole side: "12a:5" stops at 'a' and fails the ptr check, and a
    // value above 2^64-1 fails with an error code.
    return first.ec == std::errc() && first.ptr == text.data() + colon && second.ec == std::errc() &&
           second.ptr == end;
}
