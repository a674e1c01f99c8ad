/*
 * Builds the block and entry layout by reading the archive only through the read callback. It
 * checks the start header and its CRC, loads the header (decoding up to four nested packed headers
 * through SevenZipStreams), parses streams and files information, then gives each entry its block
 * and place in that block's unpacked stream. Every failure goes through Fail, so callers get
 * either a whole layout or empty lists.
 */
#include "install/SevenZipLayout.h"

#include "install/SevenZipCursor.h"
#include "util/Utf8.h"

#include <lzma.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

// Property identifiers of the 7z header.
enum : unsigned {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kName = 0x11,
    kAttributes = 0x15,
    kEncodedHeader = 0x17,
};

constexpr std::size_t kSignatureHeaderSize = SevenZipStreams::kStartHeaderSize;
constexpr std::uint32_t kUnixExtension = 0x8000;
constexpr std::uint32_t kWindowsFolder = 0x10;

// Joins count bytes from at, the last one most significant: bytes 01 02 give 0x0201.
std::uint64_t Le(const std::string& bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// LZMA2's one property byte p gives (2 or 3 by its low bit) << (p / 2 + 11): 18 gives 2 MiB, 19
// gives 3 MiB, 40 and above the largest size. LZMA keeps it in bytes 1 to 4 of five.
std::uint64_t Dictionary(std::uint64_t id, const std::string& properties) {
    if (id == SevenZipStreams::kLzma2Id && properties.size() == 1) {
        const unsigned bits = static_cast<unsigned char>(properties[0]);
        return bits >= 40 ? 0xFFFFFFFFu : (std::uint64_t{2} | (bits & 1)) << (bits / 2 + 11);
    }
    if (id == SevenZipStreams::kLzmaId && properties.size() == 5) {
        return Le(properties, 1, 4);
    }
    return 0;
}

}  // namespace

// Keeps the first reason so a later failure does not hide the cause, and clears both lists so no
// half-built layout is returned.
bool SevenZipLayout::Fail(const std::string& reason) {
    if (error_.empty()) error_ = reason;
    blocks_.clear();
    entries_.clear();
    return false;
}

bool SevenZipLayout::Read(std::uint64_t archiveSize, const ReadAt& read) {
    blocks_.clear();
    entries_.clear();
    error_.clear();
    std::string start;
    if (archiveSize < kSignatureHeaderSize || !read(0, kSignatureHeaderSize, start) ||
        std::memcmp(start.data(), "7z\xBC\xAF\x27\x1C", 6) != 0) {
        return Fail("no 7z signature");
    }
    // The CRC stored at bytes 8 to 11 covers bytes 12 to 31: the next header's offset, size and
    // CRC.
    if (lzma_crc32(reinterpret_cast<const std::uint8_t*>(start.data()) + 12, 20, 0) != Le(start, 8, 4)) {
        return Fail("damaged start header");
    }
    // The offset counts from the end of the start header; the test compares against the room left
    // and never forms offset + size. Example: room 1000, offset 900, size 200 fails since 200 >
    // 100.
    const std::uint64_t offset = Le(start, 12, 8);
    const std::uint64_t size = Le(start, 20, 8);
    const std::uint64_t room = archiveSize - kSignatureHeaderSize;
    if (size == 0 || size > kMaxHeaderSize || offset > room || size > room - offset) {
        return Fail("header outside the archive");
    }
    std::string header;
    if (!read(kSignatureHeaderSize + offset, static_cast<std::size_t>(size), header) ||
        lzma_crc32(reinterpret_cast<const std::uint8_t*>(header.data()), header.size(), 0) != Le(start, 28, 4)) {
        return Fail("damaged header");
    }
    // A packed header decodes to another that may itself be packed; after four decodings a fifth
    // packed header is not kHeader and fails, which bounds the loop.
    for (int packed = 0;; ++packed) {
        SevenZipCursor cursor(header.data(), header.size());
        const unsigned id = cursor.Byte();
        if (id == kEncodedHeader && packed < 4) {
            SevenZipStreams streams;
            std::string decoded;
            if (!streams.Read(cursor) || !streams.DecodeHeader(archiveSize, kMaxHeaderSize, read, decoded)) {
                return Fail("packed header not readable");
            }
            header.swap(decoded);
            continue;
        }
        if (id != kHeader) return Fail("no header");
        unsigned next = cursor.Byte();
        if (next == kArchiveProperties) {
            for (unsigned type = cursor.Byte(); type != kEnd && cursor.ok(); type = cursor.Byte()) {
                cursor.Skip(cursor.Number());
            }
            next = cursor.Byte();
        }
        if (next == kAdditionalStreamsInfo) return Fail("additional streams");
        SevenZipStreams streams;
        if (next == kMainStreamsInfo) {
            if (!streams.Read(cursor)) return Fail("damaged stream information");
            next = cursor.Byte();
        }
        if (next == kFilesInfo) {
            if (!ReadFiles(cursor, streams)) return false;
            next = cursor.Byte();
        }
        // The header must end right after the files information, with no overrun anywhere in it.
        if (next != kEnd || !cursor.ok()) return Fail("damaged header");
        return true;
    }
}

bool SevenZipLayout::ReadFiles(SevenZipCursor& cursor, const SevenZipStreams& streams) {
    const std::uint64_t count = cursor.Number();
    // Capping the count by the bytes left keeps an oversized count from sizing the entry vectors.
    if (!cursor.ok() || count > kMaxEntries || count > cursor.left()) return Fail("too many entries");
    entries_.resize(static_cast<std::size_t>(count));
    std::vector<bool> emptyStream(entries_.size(), false);
    std::vector<bool> emptyFile;
    std::vector<std::uint32_t> attributes(entries_.size(), 0);
    // Each property is a type, a size and a body; the body gets its own cursor limited to that
    // size, so a damaged body cannot read into the next one, and the outer cursor moves past the
    // whole body either way. Unknown types are skipped.
    for (unsigned type = cursor.Byte(); type != kEnd && cursor.ok(); type = cursor.Byte()) {
        const std::uint64_t size = cursor.Number();
        if (size > cursor.left()) return Fail("damaged file information");
        SevenZipCursor property(cursor.here(), static_cast<std::size_t>(size));
        cursor.Skip(size);
        if (type == kEmptyStream) {
            emptyStream = property.Bits(count);
        } else if (type == kEmptyFile) {
            // One bit per entry without data, so this depends on the empty-stream bits read before
            // it.
            std::uint64_t empty = 0;
            for (const bool is : emptyStream) empty += is ? 1 : 0;
            emptyFile = property.Bits(empty);
        } else if (type == kName) {
            if (property.Byte() != 0) return Fail("names kept elsewhere");
            for (Entry& entry : entries_) {
                for (;;) {
                    std::uint32_t unit = static_cast<std::uint32_t>(property.Byte() | (property.Byte() << 8));
                    if (unit == 0 || !property.ok()) break;
                    // A high surrogate is joined with the next unit: 0xD83D then 0xDE00 give
                    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    if (unit >= 0xD800 && unit < 0xDC00) {
                        const std::uint32_t low = property.Byte() | (property.Byte() << 8);
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(entry.name, unit);
                }
            }
        } else if (type == kAttributes) {
            // The appended zeros keep Le inside the string when Bytes comes back short; the failed
            // cursor is then caught below.
            const std::vector<bool> defined = property.Defined(count);
            if (property.Byte() != 0) return Fail("attributes kept elsewhere");
            for (std::size_t i = 0; i < defined.size(); ++i) {
                if (defined[i]) attributes[i] = static_cast<std::uint32_t>(Le(property.Bytes(4) + "\0\0\0\0", 0, 4));
            }
        }
        if (!property.ok()) return Fail("damaged file information");
    }
    if (!cursor.ok()) return Fail("damaged file information");

    // Which entry's data lies in which block, as the extraction library
    // assigns them: entries with data fill the blocks in order (blocks that
    // hold no entry are passed over); an entry without data belongs to the
    // block being filled, or to none between blocks.
    std::uint64_t packOffset = kSignatureHeaderSize + streams.packPosition();
    std::size_t packIndex = 0;
    const std::vector<std::uint64_t>& packSizes = streams.packSizes();
    for (const SevenZipStreams::Folder& folder : streams.folders()) {
        Block block;
        block.unpackSize = folder.UnpackSize();
        block.packOffset = packOffset;
        block.packStreams = folder.packedStreams.size();
        for (std::size_t i = 0; i < block.packStreams && packIndex < packSizes.size(); ++i) {
            block.packSize += packSizes[packIndex++];
        }
        packOffset += block.packSize;
        block.lzma2Only = folder.coders.size() == 1 && folder.coders[0].id == SevenZipStreams::kLzma2Id &&
                          folder.coders[0].properties.size() == 1 && block.packStreams == 1;
        if (block.lzma2Only) block.lzma2Property = static_cast<std::uint8_t>(folder.coders[0].properties[0]);
        // 7-Zip's layout for programs: the filter's input is bound to the
        // LZMA2 coder's output, whose input is the one packed stream (the
        // coders may come in either order; each has one input and output).
        if (folder.coders.size() == 2 && block.packStreams == 1 && folder.packedStreams.size() == 1 &&
            folder.bindPairs.size() == 1) {
            // With one input and output per coder, stream indexes equal coder indexes, so the bind
            // pair (filter, lzma2) feeds LZMA2's output into the filter and packedStreams[0] ==
            // lzma2 has LZMA2 read the packed stream.
            const std::size_t lzma2 = folder.coders[0].id == SevenZipStreams::kLzma2Id ? 0 : 1;
            const std::size_t filter = 1 - lzma2;
            const SevenZipStreams::Coder& coder = folder.coders[lzma2];
            block.lzma2X86 = coder.id == SevenZipStreams::kLzma2Id && coder.properties.size() == 1 &&
                             coder.inStreams == 1 && coder.outStreams == 1 &&
                             folder.coders[filter].id == SevenZipStreams::kX86Id &&
                             folder.coders[filter].properties.empty() && folder.coders[filter].inStreams == 1 &&
                             folder.coders[filter].outStreams == 1 && folder.packedStreams[0] == lzma2 &&
                             folder.bindPairs[0] == std::pair<std::uint64_t, std::uint64_t>(filter, lzma2);
            if (block.lzma2X86) block.lzma2Property = static_cast<std::uint8_t>(coder.properties[0]);
        }
        for (const SevenZipStreams::Coder& coder : folder.coders) {
            block.dictionary = std::max(block.dictionary, Dictionary(coder.id, coder.properties));
            block.encrypted = block.encrypted || coder.id == SevenZipStreams::kAesId;
            block.methods.push_back(coder.id);
        }
        block.entryStreams = folder.entryStreams;
        blocks_.push_back(block);
    }
    std::size_t emptyIndex = 0;
    std::size_t blockIndex = 0;
    std::uint64_t inBlock = 0;
    std::uint64_t placedEnd = 0;  // where the last entry's data ends in its block
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        entry.hasData = !emptyStream[i];
        const bool isEmptyFile = !entry.hasData && emptyIndex < emptyFile.size() && emptyFile[emptyIndex];
        emptyIndex += entry.hasData ? 0 : 1;
        const std::uint32_t attribute = attributes[i];
        // With the Unix extension bit the mode sits in the upper 16 bits. Otherwise an entry
        // without data is a folder unless it is marked an empty file without the Windows folder
        // bit: no data, attribute 0, not an empty file gives a folder.
        if ((attribute & kUnixExtension) != 0) {
            const mode_t mode = attribute >> 16;
            entry.isFolder = S_ISDIR(mode);
            entry.isLink = S_ISLNK(mode);
        } else {
            entry.isFolder = !entry.hasData && ((attribute & kWindowsFolder) != 0 || !isEmptyFile);
        }
        // An entry without data between blocks keeps block -1.
        if (!entry.hasData && inBlock == 0) continue;
        if (inBlock == 0) {
            while (blockIndex < blocks_.size() && blocks_[blockIndex].entryStreams == 0) ++blockIndex;
            if (blockIndex >= blocks_.size()) return Fail("more entries with data than blocks hold");
        }
        entry.block = static_cast<int>(blockIndex);
        if (!entry.hasData) continue;
        const SevenZipStreams::Folder& folder = streams.folders()[blockIndex];
        // Offsets are known only when the header gave sizes: a block's first entry starts at 0,
        // each later one where the previous ended, so sizes 10, 20 and 5 give offsets 0, 10 and
        // 30. entryDigests matches entrySizes in length, so the same index is valid.
        if (inBlock < folder.entrySizes.size()) {
            entry.placed = true;
            entry.size = folder.entrySizes[inBlock];
            entry.digest = folder.entryDigests[inBlock];
            entry.offset = inBlock == 0 ? 0 : placedEnd;
        }
        placedEnd = entry.offset + entry.size;
        // After entryStreams entries with data the block is full and the next entry opens a new
        // one.
        if (++inBlock >= blocks_[blockIndex].entryStreams) {
            ++blockIndex;
            inBlock = 0;
        }
    }
    return true;
}
