#include "install/Lzma2Piece.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "install/ArchiveRunState.h"
#include "install/ArchiveSource.h"

namespace {

// Decoded stretches of this size stay in the processor's caches between
// the decoder and the writer.
constexpr std::size_t kOutputSize = std::size_t{128} << 10;

}  // namespace

Lzma2Piece::Lzma2Piece(const ArchiveSource& source, const SevenZipLayout::Block& block,
                       const std::vector<Lzma2ResetPoint>& points)
    : source_(source), block_(block), points_(points), output_(kOutputSize) {}

Lzma2Piece::~Lzma2Piece() { lzma_end(&stream_); }

void Lzma2Piece::Select(const SevenZipLayout::Entry& entry) {
    cursor_ = entry.offset;
    entryEnd_ = entry.offset + entry.size;
    digest_ = entry.digest;
    crc_ = 0;
}

Lzma2Piece::Status Lzma2Piece::Next(const void*& data, std::size_t& size, std::string& error) {
    if (cursor_ >= entryEnd_) {
        if (digest_.defined && crc_ != digest_.value) {
            error = "CRC error";
            return Status::Failed;
        }
        return Status::End;
    }
    if (cursor_ < outputStart_ || cursor_ >= outputStart_ + outputSize_) {
        if (!Reach(cursor_)) {
            error = failure_;
            return Status::Failed;
        }
    }
    const std::size_t at = static_cast<std::size_t>(cursor_ - outputStart_);
    size = static_cast<std::size_t>(std::min<std::uint64_t>(outputSize_ - at, entryEnd_ - cursor_));
    data = output_.data() + at;
    // libdeflate's CRC-32 (the same sum, with the processor's carry-less
    // multiplication) runs several times as fast as liblzma's or zlib's:
    // liblzma's took 3 % of the extraction of a fast archive.
    crc_ = libdeflate_crc32(crc_, output_.data() + at, size);
    cursor_ += size;
    return Status::Data;
}

bool Lzma2Piece::Reach(std::uint64_t offset) {
    if (points_.size() < 2) return Fail("no reset point before the data");
    return ReachFrom(ResetPointBefore(points_, offset), offset);
}

bool Lzma2Piece::ReachFrom(std::size_t index, std::uint64_t offset) {
    for (;; --index) {
        const Lzma2ResetPoint& point = points_[index];
        const std::uint64_t decoded = outputStart_ + outputSize_;
        if (!running_ || decoded > offset || point.unpacked > decoded) {
            if (failed_ && point.unpacked <= failedAt_) {
                return false;  // the stretch that feeds this data is damaged
            }
            if (!Restart(point)) return false;
        }
        while (outputStart_ + outputSize_ <= offset) {
            if (!Decode()) return false;
        }
        if (!block_.lzma2X86 || filter_.exactFrom() <= offset) {
            return true;
        }
        // The filter's guess at this point may still be wrong at offset;
        // from the block's start (index 0) it never is.
        running_ = false;
    }
}

bool Lzma2Piece::Restart(const Lzma2ResetPoint& point) {
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA2;
    filters[0].options = nullptr;
    filters[1].id = LZMA_VLI_UNKNOWN;
    const std::uint8_t property = block_.lzma2Property;
    if (lzma_properties_decode(&filters[0], nullptr, &property, 1) != LZMA_OK) {
        return Fail("unsupported LZMA2 properties");
    }
    const lzma_ret ret = lzma_raw_decoder(&stream_, filters);
    std::free(filters[0].options);
    if (ret != LZMA_OK) {
        outOfMemory_ = ret == LZMA_MEM_ERROR;
        return Fail(outOfMemory_ ? "out of memory" : "cannot start the LZMA2 decoder");
    }
    running_ = true;
    stream_.avail_in = 0;
    nextInput_ = point.packed;
    outputStart_ = point.unpacked;
    outputSize_ = 0;
    heldBack_ = 0;
    filter_.Begin(point.unpacked);
    return true;
}

bool Lzma2Piece::Decode() {
    outputStart_ += outputSize_;
    // The bytes the filter held back come first; they are always fewer
    // than the buffer's size, so something new is decoded after them.
    std::memmove(output_.data(), output_.data() + outputSize_, heldBack_);
    outputSize_ = 0;
    const std::size_t held = heldBack_;
    heldBack_ = 0;
    stream_.next_out = output_.data() + held;
    stream_.avail_out = output_.size() - held;
    while (stream_.avail_out > 0) {
        if (stream_.avail_in == 0) {
            const std::uint64_t left = block_.packSize - nextInput_;
            if (left == 0) break;
            const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadBlockSize));
            const char* input = source_.View(block_.packOffset + nextInput_, size, input_);
            if (input == nullptr) {
                return Fail("cannot read the archive");
            }
            nextInput_ += size;
            stream_.next_in = reinterpret_cast<const std::uint8_t*>(input);
            stream_.avail_in = size;
        }
        const lzma_ret ret = lzma_code(&stream_, LZMA_RUN);
        if (ret == LZMA_STREAM_END) break;
        if (ret != LZMA_OK) {
            outputSize_ = output_.size() - stream_.avail_out;
            outOfMemory_ = ret == LZMA_MEM_ERROR;
            return Fail(outOfMemory_ ? "out of memory" : "damaged LZMA2 data");
        }
    }
    const std::size_t decoded = output_.size() - stream_.avail_out;
    if (decoded == held) {
        outputSize_ = held;
        return Fail("the block's data ends early");
    }
    outputSize_ = decoded;
    if (block_.lzma2X86) {
        const bool last = outputStart_ + decoded >= block_.unpackSize;
        outputSize_ = filter_.Decode(output_.data(), decoded, outputStart_, last);
        heldBack_ = decoded - outputSize_;
    }
    return true;
}

bool Lzma2Piece::Fail(const std::string& reason) {
    // Nothing decoded after the failure can be trusted; what came before
    // has been handed out already.
    failed_ = true;
    failedAt_ = outputStart_ + outputSize_;
    failure_ = reason;
    running_ = false;
    outputSize_ = 0;
    heldBack_ = 0;
    return false;
}
