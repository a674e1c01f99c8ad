// The memory that holds an archive read whole before it is extracted: an
// anonymous mapping of its own, released when the object goes.
#pragma once

#include <cstddef>

class ArchiveBuffer {
public:
    ArchiveBuffer() = default;
    ~ArchiveBuffer();
    ArchiveBuffer(const ArchiveBuffer&) = delete;
    ArchiveBuffer& operator=(const ArchiveBuffer&) = delete;

    // Maps size bytes (at least one); false when the memory cannot be had.
    bool Allocate(std::size_t size);
    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    void Release();

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};
