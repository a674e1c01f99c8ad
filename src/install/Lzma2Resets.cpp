/*
 * Walks an LZMA2 stream one chunk header at a time, reading at most six bytes per chunk and
 * skipping each payload by the sizes in its header. It records every place a fresh decoder could
 * start, with the packed, unpacked and coded-byte totals before it. FindLzma2ResetPoints wraps the
 * walk so that a failure leaves no partial list, and ResetPointBefore searches the finished list,
 * which ends with the point the walk appends.
 */
#include "install/Lzma2Resets.h"

#include <algorithm>
#include <string>

namespace {

// Chunk control bytes.
constexpr unsigned kEnd = 0x00;
constexpr unsigned kStoredWithReset = 0x01;
constexpr unsigned kStored = 0x02;
constexpr unsigned kCoded = 0x80;  // and above: bits 5 and 6 say what is reset

// What a coded chunk resets (bits 5 and 6 of its control byte).
constexpr unsigned kNewProperties = 2;     // state and properties
constexpr unsigned kResetDictionary = 3;   // state, properties and dictionary

bool ReadPoints(const SevenZipStreams::ReadAt& read, std::uint64_t offset, std::uint64_t packSize,
                std::uint64_t unpackSize, std::vector<Lzma2ResetPoint>& points) {
    std::uint64_t packed = 0;
    std::uint64_t unpacked = 0;
    std::uint64_t coded = 0;
    // A stored chunk that resets the dictionary is a point only when the
    // next coded chunk brings properties: a decoder begun there has none.
    // The points since then wait for that chunk.
    bool waitingForProperties = false;
    std::size_t waitingFrom = 0;
    std::string header;
    while (packed < packSize) {
        const std::uint64_t left = packSize - packed;
        // Six bytes cover the longest header, and near the stream's end fewer are asked for, so a
        // header cut short arrives as a short string and the size checks below reject it.
        if (!read(offset + packed, static_cast<std::size_t>(left < 6 ? left : 6), header)) return false;
        const auto byte = [&header](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(header[i])); };
        const unsigned control = byte(0);
        if (control == kEnd) {
            ++packed;
            break;
        }
        std::uint64_t chunkUnpacked = 0;
        std::uint64_t chunkPacked = 0;
        std::uint64_t headerSize = 0;
        if (control == kStoredWithReset || control == kStored) {
            if (header.size() < 3) return false;
            headerSize = 3;
            // Stored sizes are 16-bit big-endian plus one: the bytes 0x00 0xFF give 256.
            chunkUnpacked = ((byte(1) << 8) | byte(2)) + 1;
            chunkPacked = chunkUnpacked;
            if (control == kStoredWithReset) {
                if (!waitingForProperties) waitingFrom = points.size();
                points.push_back({packed, unpacked, coded});
                waitingForProperties = true;
            } else if (points.empty()) {
                return false;
            }
        } else if (control >= kCoded) {
            // Control 0xE0 gives 3, a dictionary reset with properties and a 6-byte header;
            // control 0x80 gives 0 and a 5-byte header.
            const unsigned reset = (control >> 5) & 3;
            headerSize = reset >= kNewProperties ? 6 : 5;
            if (header.size() < headerSize) return false;
            chunkUnpacked = (((control & 0x1F) << 16) | (byte(1) << 8) | byte(2)) + 1;
            chunkPacked = ((byte(3) << 8) | byte(4)) + 1;
            if (reset == kResetDictionary) {
                points.push_back({packed, unpacked, coded});
                waitingForProperties = false;
            } else if (points.empty() && !waitingForProperties) {
                return false;
            } else if (waitingForProperties) {
                // A coded chunk that brings no properties after a stored reset makes the points
                // since then unusable, so they are dropped; if none remain, the next coded chunk
                // or the final check fails the stream.
                if (reset < kNewProperties) points.resize(waitingFrom);
                waitingForProperties = false;
            }
            coded += headerSize + chunkPacked;
        } else {
            return false;
        }
        // Checked against the bytes left, so a chunk that runs past packSize fails the walk
        // instead of moving it beyond the stream.
        if (headerSize + chunkPacked > left) return false;
        packed += headerSize + chunkPacked;
        unpacked += chunkUnpacked;
    }
    if (unpacked != unpackSize || points.empty()) {
        return false;
    }
    points.push_back({packed, unpacked, coded});
    return true;
}

}  // namespace

bool FindLzma2ResetPoints(const SevenZipStreams::ReadAt& read, std::uint64_t offset, std::uint64_t packSize,
                          std::uint64_t unpackSize, std::vector<Lzma2ResetPoint>& points) {
    points.clear();
    if (!ReadPoints(read, offset, packSize, unpackSize, points)) {
        points.clear();
        return false;
    }
    return true;
}

// The search leaves out the first point and the end point. With unpacked offsets 0, 1000, 2000 and
// an end of 3000, offset 1500 stops at 2000 and gives index 1, offset 5000 stops at the end point
// and gives 2, and offset 0 gives 0.
std::size_t ResetPointBefore(const std::vector<Lzma2ResetPoint>& points, std::uint64_t offset) {
    const auto after = std::upper_bound(points.begin() + 1, points.end() - 1, offset,
                                        [](std::uint64_t value, const Lzma2ResetPoint& point) { return value < point.unpacked; });
    return static_cast<std::size_t>(after - points.begin()) - 1;
}
