// The points of an LZMA2 stream where a decoder may begin afresh: chunks
// that reset the dictionary and bring the coder's properties (or a stored
// chunk that resets the dictionary, when the next coded chunk brings them).
// 7-Zip's multi-threaded encoder starts every block of its stream so; a
// decoder begun at such a point yields the stream's bytes from there on
// without anything that came before. Found from the chunk headers alone,
// which lie at known distances: the coded data is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "install/SevenZipStreams.h"

struct Lzma2ResetPoint {
    std::uint64_t packed = 0;    // offset of its chunk in the packed stream
    std::uint64_t unpacked = 0;  // offset of its first byte in the unpacked stream
    // The bytes of coded (not stored) chunks before it: what decoding up to
    // here costs beyond copying.
    std::uint64_t coded = 0;
};

// Reads the chunk headers of the LZMA2 stream of packSize bytes at offset
// of the archive, which unpacks to unpackSize bytes. The points come in
// stream order, the first at 0, and one more marks the stream's end (its
// packed and unpacked sizes). False when the headers are damaged (a control
// byte no encoder writes, chunks that run past the stream or unpack to
// another size, a first chunk that resets nothing): then nothing is known.
bool FindLzma2ResetPoints(const SevenZipStreams::ReadAt& read, std::uint64_t offset, std::uint64_t packSize,
                          std::uint64_t unpackSize, std::vector<Lzma2ResetPoint>& points);

// The index of the last point at or before an unpacked offset, the end
// point left out; points as FindLzma2ResetPoints gives them (at least two).
std::size_t ResetPointBefore(const std::vector<Lzma2ResetPoint>& points, std::uint64_t offset);
