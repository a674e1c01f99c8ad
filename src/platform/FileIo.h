// Whole reads and writes on a file descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Writes every byte, going on after short writes and interruptions; false
// when the system refuses (full disk, closed descriptor, ...).
bool WriteFully(int fd, const void* data, std::size_t size);

// Reads size bytes at offset, going on after short reads and interruptions;
// the number of bytes read (fewer only at the end of the file), or -1 when the
// system refuses.
std::int64_t ReadFullyAt(int fd, void* data, std::size_t size, std::int64_t offset);

}  // namespace platform
