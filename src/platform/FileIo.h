// Whole reads and writes on a file descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Writes every byte, going on after short writes and interruptions; false
// when the system refuses (full disk, closed descriptor, ...).
bool WriteFully(int fd, const void* data, std::size_t size);

// Reads size bytes at offset, going on after short reads and interruptions;
// the number of bytes read (fewer only at the end of the file), or -1 when the
// system refuses.
std::int64_t ReadFullyAt(int fd, void* data, std::size_t size, std::int64_t offset);

// Writes a whole file as a fresh file beside path, then renames it over path.
// Whatever lay at path before (a symbolic link, a hard link to a file
// elsewhere, a file) is replaced as a name and never written through, and a
// reader sees the old file or the new one, never a part. mode is the new
// file's permission bits. On failure nothing is left beside path and errno
// tells why.
bool ReplaceFileContents(const std::string& path, const void* data, std::size_t size, unsigned mode);

}  // namespace platform
