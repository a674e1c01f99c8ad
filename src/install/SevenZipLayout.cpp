#include "install/SevenZipLayout.h"

#include "install/SevenZipCursor.h"
#include "util/Utf8.h"

#include <lzma.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Property identifiers of the 7z header.
enum : unsigned {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kName = 0x11,
    kAttributes = 0x15,
    kEncodedHeader = 0x17,
};

constexpr std::uint64_t kLzma2Id = 0x21;
constexpr std::uint64_t kLzmaId = 0x030101;
constexpr std::uint64_t kX86Id = 0x03030103;
constexpr std::uint64_t kDeltaId = 0x03;
constexpr std::uint64_t kCopyId = 0x00;
constexpr std::uint64_t kAesId = 0x06F10701;
constexpr std::size_t kSignatureHeaderSize = 32;
constexpr std::uint32_t kUnixExtension = 0x8000;
constexpr std::uint32_t kWindowsFolder = 0x10;

std::uint64_t Le(const std::string& bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint64_t Dictionary(std::uint64_t id, const std::string& properties) {
    if (id == kLzma2Id && properties.size() == 1) {
        const unsigned bits = static_cast<unsigned char>(properties[0]);
        return bits >= 40 ? 0xFFFFFFFFu : (std::uint64_t{2} | (bits & 1)) << (bits / 2 + 11);
    }
    if (id == kLzmaId && properties.size() == 5) {
        return Le(properties, 1, 4);
    }
    return 0;
}

}  // namespace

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
    if (lzma_crc32(reinterpret_cast<const std::uint8_t*>(start.data()) + 12, 20, 0) != Le(start, 8, 4)) {
        return Fail("damaged start header");
    }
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
    for (int packed = 0;; ++packed) {
        SevenZipCursor cursor(header.data(), header.size());
        const unsigned id = cursor.Byte();
        if (id == kEncodedHeader && packed < 4) {
            Streams streams;
            std::string decoded;
            if (!ReadStreams(cursor, streams) || !DecodeHeader(streams, archiveSize, read, decoded)) {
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
        Streams streams;
        if (next == kMainStreamsInfo) {
            if (!ReadStreams(cursor, streams)) return Fail("damaged stream information");
            next = cursor.Byte();
        }
        if (next == kFilesInfo) {
            if (!ReadFiles(cursor, streams)) return false;
            next = cursor.Byte();
        }
        if (next != kEnd || !cursor.ok()) return Fail("damaged header");
        return true;
    }
}

bool SevenZipLayout::ReadStreams(SevenZipCursor& cursor, Streams& streams) {
    const std::uint64_t limit = cursor.left();
    unsigned id = cursor.Byte();
    if (id == kPackInfo) {
        streams.packPosition = cursor.Number();
        const std::uint64_t count = cursor.Count(limit);
        for (id = cursor.Byte(); id != kEnd && cursor.ok(); id = cursor.Byte()) {
            if (id == kSize) {
                for (std::uint64_t i = 0; i < count && cursor.ok(); ++i) streams.packSizes.push_back(cursor.Number());
            } else if (id == kCrc) {
                const std::vector<bool> defined = cursor.Defined(count);
                for (const bool has : defined) cursor.Skip(has ? 4 : 0);
            } else {
                cursor.Skip(cursor.Number());
            }
        }
        if (streams.packSizes.size() != count) return false;
        id = cursor.Byte();
    }
    std::vector<bool> folderCrc;
    if (id == kUnpackInfo) {
        if (cursor.Byte() != kFolder) return false;
        const std::uint64_t count = cursor.Count(limit);
        if (cursor.Byte() != 0) return false;  // folders kept elsewhere: not written by any packer
        streams.folders.resize(static_cast<std::size_t>(count));
        for (FolderInfo& folder : streams.folders) {
            if (!ReadFolder(cursor, folder)) return false;
        }
        if (cursor.Byte() != kCodersUnpackSize) return false;
        for (FolderInfo& folder : streams.folders) {
            std::uint64_t outs = 0;
            for (const Coder& coder : folder.coders) outs += coder.outStreams;
            for (std::uint64_t i = 0; i < outs && cursor.ok(); ++i) folder.unpackSizes.push_back(cursor.Number());
        }
        id = cursor.Byte();
        if (id == kCrc) {
            folderCrc = cursor.Defined(count);
            for (const bool has : folderCrc) cursor.Skip(has ? 4 : 0);
            id = cursor.Byte();
        }
        if (id != kEnd) return false;
        id = cursor.Byte();
    }
    folderCrc.resize(streams.folders.size(), false);
    if (id == kSubStreamsInfo) {
        id = cursor.Byte();
        if (id == kNumUnpackStream) {
            for (FolderInfo& folder : streams.folders) folder.entryStreams = cursor.Count(limit);
            id = cursor.Byte();
        }
        if (id == kSize) {
            for (const FolderInfo& folder : streams.folders) {
                for (std::uint64_t i = 1; i < folder.entryStreams && cursor.ok(); ++i) cursor.Number();
            }
            id = cursor.Byte();
        }
        if (id == kCrc) {
            std::uint64_t digests = 0;
            for (std::size_t i = 0; i < streams.folders.size(); ++i) {
                const std::uint64_t count = streams.folders[i].entryStreams;
                digests += count == 1 && folderCrc[i] ? 0 : count;
            }
            const std::vector<bool> defined = cursor.Defined(digests);
            for (const bool has : defined) cursor.Skip(has ? 4 : 0);
            id = cursor.Byte();
        }
        if (id != kEnd) return false;
        id = cursor.Byte();
    }
    return id == kEnd && cursor.ok();
}

bool SevenZipLayout::ReadFolder(SevenZipCursor& cursor, FolderInfo& folder) {
    const std::uint64_t coders = cursor.Count(64);
    std::uint64_t ins = 0;
    std::uint64_t outs = 0;
    for (std::uint64_t i = 0; i < coders && cursor.ok(); ++i) {
        const unsigned flags = cursor.Byte();
        if ((flags & 0x80) != 0) return false;  // alternative methods: never written
        Coder coder;
        const std::string id = cursor.Bytes(flags & 0x0F);
        for (const char c : id) coder.id = (coder.id << 8) | static_cast<unsigned char>(c);
        if ((flags & 0x10) != 0) {
            coder.inStreams = cursor.Count(64);
            coder.outStreams = cursor.Count(64);
        }
        if ((flags & 0x20) != 0) coder.properties = cursor.Bytes(cursor.Count(cursor.left()));
        ins += coder.inStreams;
        outs += coder.outStreams;
        folder.coders.push_back(std::move(coder));
    }
    if (outs == 0 || ins < outs - 1) return false;
    for (std::uint64_t i = 0; i + 1 < outs && cursor.ok(); ++i) {
        const std::uint64_t in = cursor.Number();
        folder.bindPairs.emplace_back(in, cursor.Number());
    }
    const std::uint64_t packed = ins - (outs - 1);
    if (packed == 1) {
        for (std::uint64_t i = 0; i < ins; ++i) {
            bool bound = false;
            for (const auto& pair : folder.bindPairs) bound = bound || pair.first == i;
            if (!bound) folder.packedStreams.push_back(i);
        }
    } else {
        for (std::uint64_t i = 0; i < packed && cursor.ok(); ++i) folder.packedStreams.push_back(cursor.Number());
    }
    return cursor.ok() && folder.packedStreams.size() == packed;
}

bool SevenZipLayout::ReadFiles(SevenZipCursor& cursor, const Streams& streams) {
    const std::uint64_t count = cursor.Number();
    if (!cursor.ok() || count > kMaxEntries || count > cursor.left()) return Fail("too many entries");
    entries_.resize(static_cast<std::size_t>(count));
    std::vector<bool> emptyStream(entries_.size(), false);
    std::vector<bool> emptyFile;
    std::vector<std::uint32_t> attributes(entries_.size(), 0);
    for (unsigned type = cursor.Byte(); type != kEnd && cursor.ok(); type = cursor.Byte()) {
        const std::uint64_t size = cursor.Number();
        if (size > cursor.left()) return Fail("damaged file information");
        SevenZipCursor property(cursor.here(), static_cast<std::size_t>(size));
        cursor.Skip(size);
        if (type == kEmptyStream) {
            emptyStream = property.Bits(count);
        } else if (type == kEmptyFile) {
            std::uint64_t empty = 0;
            for (const bool is : emptyStream) empty += is ? 1 : 0;
            emptyFile = property.Bits(empty);
        } else if (type == kName) {
            if (property.Byte() != 0) return Fail("names kept elsewhere");
            for (Entry& entry : entries_) {
                for (;;) {
                    std::uint32_t unit = static_cast<std::uint32_t>(property.Byte() | (property.Byte() << 8));
                    if (unit == 0 || !property.ok()) break;
                    if (unit >= 0xD800 && unit < 0xDC00) {
                        const std::uint32_t low = property.Byte() | (property.Byte() << 8);
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(entry.name, unit);
                }
            }
        } else if (type == kAttributes) {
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
    for (const FolderInfo& folder : streams.folders) {
        Block block;
        for (std::size_t i = 0; i < folder.unpackSizes.size(); ++i) {
            bool bound = false;
            for (const auto& pair : folder.bindPairs) bound = bound || pair.second == i;
            if (!bound) block.unpackSize = folder.unpackSizes[i];
        }
        for (const Coder& coder : folder.coders) {
            block.dictionary = std::max(block.dictionary, Dictionary(coder.id, coder.properties));
            block.encrypted = block.encrypted || coder.id == kAesId;
            block.methods.push_back(coder.id);
        }
        block.entryStreams = folder.entryStreams;
        blocks_.push_back(block);
    }
    std::size_t emptyIndex = 0;
    std::size_t blockIndex = 0;
    std::uint64_t inBlock = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        entry.hasData = !emptyStream[i];
        const bool isEmptyFile = !entry.hasData && emptyIndex < emptyFile.size() && emptyFile[emptyIndex];
        emptyIndex += entry.hasData ? 0 : 1;
        const std::uint32_t attribute = attributes[i];
        if ((attribute & kUnixExtension) != 0) {
            const mode_t mode = attribute >> 16;
            entry.isFolder = S_ISDIR(mode);
            entry.isLink = S_ISLNK(mode);
        } else {
            entry.isFolder = !entry.hasData && ((attribute & kWindowsFolder) != 0 || !isEmptyFile);
        }
        if (!entry.hasData && inBlock == 0) continue;
        if (inBlock == 0) {
            while (blockIndex < blocks_.size() && blocks_[blockIndex].entryStreams == 0) ++blockIndex;
            if (blockIndex >= blocks_.size()) return Fail("more entries with data than blocks hold");
        }
        entry.block = static_cast<int>(blockIndex);
        if (!entry.hasData) continue;
        if (++inBlock >= blocks_[blockIndex].entryStreams) {
            ++blockIndex;
            inBlock = 0;
        }
    }
    return true;
}

bool SevenZipLayout::DecodeHeader(const Streams& streams, std::uint64_t archiveSize, const ReadAt& read,
                                  std::string& header) {
    if (streams.folders.size() != 1 || streams.packSizes.empty()) return false;
    const FolderInfo& folder = streams.folders[0];
    // A plain chain only: coder i reads what coder i + 1 writes, the last
    // coder reads the packed stream.
    const std::size_t count = folder.coders.size();
    if (count == 0 || count > 3 || folder.unpackSizes.empty() || folder.packedStreams.size() != 1) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (folder.coders[i].inStreams != 1 || folder.coders[i].outStreams != 1) return false;
        if (i + 1 < count && (folder.bindPairs[i].first != i || folder.bindPairs[i].second != i + 1)) return false;
    }
    const std::uint64_t unpackSize = folder.unpackSizes[0];
    const std::uint64_t packSize = streams.packSizes[0];
    const std::uint64_t room = archiveSize - kSignatureHeaderSize;
    if (unpackSize > kMaxHeaderSize || packSize > kMaxHeaderSize || streams.packPosition > room ||
        packSize > room - streams.packPosition) {
        return false;
    }
    std::string packed;
    if (!read(kSignatureHeaderSize + streams.packPosition, static_cast<std::size_t>(packSize), packed)) return false;

    lzma_filter filters[4];
    std::size_t used = 0;
    std::unique_ptr<void, void (*)(void*)> options[3] = {{nullptr, free}, {nullptr, free}, {nullptr, free}};
    for (std::size_t i = 0; i < count; ++i) {
        const Coder& coder = folder.coders[i];
        if (coder.id == kCopyId) continue;
        lzma_vli id = 0;
        if (coder.id == kLzma2Id) id = LZMA_FILTER_LZMA2;
        else if (coder.id == kLzmaId) id = LZMA_FILTER_LZMA1;
        else if (coder.id == kX86Id) id = LZMA_FILTER_X86;
        else if (coder.id == kDeltaId) id = LZMA_FILTER_DELTA;
        else return false;
        filters[used].id = id;
        filters[used].options = nullptr;
        if (lzma_properties_decode(&filters[used], nullptr,
                                   reinterpret_cast<const std::uint8_t*>(coder.properties.data()),
                                   coder.properties.size()) != LZMA_OK) {
            return false;
        }
        options[used].reset(filters[used].options);
        ++used;
    }
    filters[used].id = LZMA_VLI_UNKNOWN;
    header.assign(static_cast<std::size_t>(unpackSize), '\0');
    if (used == 0) {
        if (packed.size() != header.size()) return false;
        header = packed;
    } else {
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return false;
        stream.next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
        stream.avail_in = packed.size();
        stream.next_out = reinterpret_cast<std::uint8_t*>(header.data());
        stream.avail_out = header.size();
        lzma_ret result = LZMA_OK;
        while (result == LZMA_OK && stream.avail_out > 0) {
            result = lzma_code(&stream, stream.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
        }
        const bool complete = stream.avail_out == 0;
        lzma_end(&stream);
        if (!complete) return false;
    }
    return true;
}
