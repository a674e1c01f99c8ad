#include "install/ArchiveBuffer.h"

#include <sys/mman.h>

ArchiveBuffer::~ArchiveBuffer() {
    Release();
}

bool ArchiveBuffer::Allocate(std::size_t size) {
    Release();
    const std::size_t length = size == 0 ? 1 : size;
    void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    // Huge pages where the system offers them: filling 200 MB of small pages
    // costs a fault for every 4 KiB, which was a twentieth of the whole
    // extraction. A system without them simply ignores the advice.
    ::madvise(memory, length, MADV_HUGEPAGE);
    data_ = static_cast<char*>(memory);
    size_ = length;
    return true;
}

void ArchiveBuffer::Release() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
}
