// How an extraction from memory learns that the archive's bytes are there:
// a buffer may still be filling while the extraction reads its beginning.
#pragma once

#include <cstdint>
#include <functional>

// Whether bytes [begin, end) of an archive held in memory are there, waiting
// while they are still arriving; false when they never will be.
using ArchiveBytesReady = std::function<bool(std::uint64_t begin, std::uint64_t end)>;
