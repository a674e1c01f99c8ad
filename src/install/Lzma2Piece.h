// The data of the entries of one part of a solid block, decoded by a worker
// of its own from an LZMA2 reset point (see Lzma2Resets.h) instead of by
// the library from the block's start, so that several workers share one
// block. Entries are selected in stream order and their data handed out as
// it is decoded; each entry's CRC-32 is checked at its end.
//
// A decoding failure fails the entry being read and every later one whose
// data the broken stretch feeds; decoding begins again at the next reset
// point after it, so entries from there on are still extracted.
//
// Under the x86 branch filter, a reset point restarts the LZMA2 stream but
// not the filter: its output is handed out only from where the filter
// proves it exact (X86BranchFilter.h). Data that lies before that point is
// decoded again from an earlier reset point, back to the block's start if
// need be, where the filter's state is known.
// Memory: the block's dictionary and two buffers.
#pragma once

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "install/Lzma2Resets.h"
#include "install/SevenZipLayout.h"
#include "install/X86BranchFilter.h"

class ArchiveSource;

class Lzma2Piece {
public:
    // The block's packed stream is read from source; points are the
    // block's reset points. Both must outlive the piece.
    Lzma2Piece(const ArchiveSource& source, const SevenZipLayout::Block& block,
               const std::vector<Lzma2ResetPoint>& points);
    ~Lzma2Piece();
    Lzma2Piece(const Lzma2Piece&) = delete;
    Lzma2Piece& operator=(const Lzma2Piece&) = delete;

    // The entry whose data Next hands out from now on; entries come in the
    // order of their data.
    void Select(const SevenZipLayout::Entry& entry);

    enum class Status { Data, End, Failed };
    // The next stretch of the selected entry's data (valid until the next
    // call), End after its last byte when its digest matches, or Failed
    // with the reason.
    Status Next(const void*& data, std::size_t& size, std::string& error);
    // Whether the last failure was the decoder's memory running out.
    bool outOfMemory() const { return outOfMemory_; }

private:
    // Makes the stream byte at offset part of the output buffer's window,
    // decoding (from a reset point when that is nearer) up to it.
    bool Reach(std::uint64_t offset);
    // Decodes up to offset from the reset point of that index, or from an
    // earlier one when that is where the output becomes exact.
    bool ReachFrom(std::size_t index, std::uint64_t offset);
    bool Restart(const Lzma2ResetPoint& point);
    // Decodes the next stretch into the output buffer.
    bool Decode();
    bool Fail(const std::string& reason);

    const ArchiveSource& source_;
    const SevenZipLayout::Block& block_;
    const std::vector<Lzma2ResetPoint>& points_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool running_ = false;
    std::string input_;  // the packed bytes being decoded, when read from a file
    std::uint64_t nextInput_ = 0;  // packed offset of the next read
    std::vector<std::uint8_t> output_;
    std::uint64_t outputStart_ = 0;  // unpacked offset of output_[0]
    std::size_t outputSize_ = 0;
    // Under the x86 filter: the bytes after the window that the filter has
    // not converted yet (they wait for the bytes after them).
    std::size_t heldBack_ = 0;
    X86BranchFilter filter_;
    // Where decoding last failed (unpacked offset), and why: only a reset
    // point past it can begin again.
    bool failed_ = false;
    std::uint64_t failedAt_ = 0;
    std::string failure_;
    bool outOfMemory_ = false;

    // The selected entry.
    std::uint64_t cursor_ = 0;
    std::uint64_t entryEnd_ = 0;
    SevenZipStreams::Digest digest_;
    std::uint32_t crc_ = 0;
};
