/*
 * Parses the streams information of a 7z header from a SevenZipCursor: packed stream position and
 * sizes, folders with their coders, bind pairs and output sizes, and each folder's entry sizes and
 * digests. DecodeHeader then uses that information to decode a packed header through liblzma's raw
 * decoder. Read clears earlier results first, so one object can be read again.
 */
#include "install/SevenZipStreams.h"

#include "install/SevenZipCursor.h"

#include <lzma.h>

#include <cstdlib>
#include <memory>

namespace {

// Property identifiers of the 7z header's streams information.
enum : unsigned {
    kEnd = 0x00,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
};

}  // namespace

// The final output is the coder output no bind pair consumes: with sizes [a, b] and bind pair (0,
// 1), output 1 is bound and a is returned. If several are unbound, the last wins.
std::uint64_t SevenZipStreams::Folder::UnpackSize() const {
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < unpackSizes.size(); ++i) {
        bool bound = false;
        for (const auto& pair : bindPairs) bound = bound || pair.second == i;
        if (!bound) size = unpackSizes[i];
    }
    return size;
}

// Counts below are capped at the bytes left when Read began, so no vector is sized beyond what the
// header holds.
bool SevenZipStreams::Read(SevenZipCursor& cursor) {
    packPosition_ = 0;
    packSizes_.clear();
    folders_.clear();
    const std::uint64_t limit = cursor.left();
    unsigned id = cursor.Byte();
    if (id == kPackInfo) {
        packPosition_ = cursor.Number();
        const std::uint64_t count = cursor.Count(limit);
        for (id = cursor.Byte(); id != kEnd && cursor.ok(); id = cursor.Byte()) {
            if (id == kSize) {
                for (std::uint64_t i = 0; i < count && cursor.ok(); ++i) packSizes_.push_back(cursor.Number());
            } else if (id == kCrc) {
                const std::vector<bool> defined = cursor.Defined(count);
                for (const bool has : defined) cursor.Skip(has ? 4 : 0);
            } else {
                cursor.Skip(cursor.Number());
            }
        }
        // A missing or short size list fails here.
        if (packSizes_.size() != count) return false;
        id = cursor.Byte();
    }
    if (id == kUnpackInfo) {
        if (cursor.Byte() != kFolder) return false;
        const std::uint64_t count = cursor.Count(limit);
        if (cursor.Byte() != 0) return false;  // folders kept elsewhere: not written by any packer
        folders_.resize(static_cast<std::size_t>(count));
        for (Folder& folder : folders_) {
            if (!ReadFolder(cursor, folder)) return false;
        }
        // One size per coder output, folders in order and outputs in coder order.
        if (cursor.Byte() != kCodersUnpackSize) return false;
        for (Folder& folder : folders_) {
            std::uint64_t outs = 0;
            for (const Coder& coder : folder.coders) outs += coder.outStreams;
            for (std::uint64_t i = 0; i < outs && cursor.ok(); ++i) folder.unpackSizes.push_back(cursor.Number());
        }
        id = cursor.Byte();
        if (id == kCrc) {
            const std::vector<Digest> digests = ReadDigests(cursor, count);
            for (std::size_t i = 0; i < digests.size(); ++i) folders_[i].digest = digests[i];
            id = cursor.Byte();
        }
        if (id != kEnd) return false;
        id = cursor.Byte();
    }
    bool haveSizes = false;
    if (id == kSubStreamsInfo) {
        id = cursor.Byte();
        if (id == kNumUnpackStream) {
            for (Folder& folder : folders_) folder.entryStreams = cursor.Count(limit);
            id = cursor.Byte();
        }
        if (id == kSize) {
            haveSizes = true;
            for (Folder& folder : folders_) {
                std::uint64_t sum = 0;
                // Sizes are stored for all entries but the last, which takes what remains: unpack
                // size 100 with three entries and sizes 30 and 50 gives 20 last; sizes summing
                // past the unpack size fail.
                for (std::uint64_t i = 1; i < folder.entryStreams && cursor.ok(); ++i) {
                    folder.entrySizes.push_back(cursor.Number());
                    sum += folder.entrySizes.back();
                }
                if (folder.entryStreams > 0) {
                    if (sum > folder.UnpackSize()) return false;
                    folder.entrySizes.push_back(folder.UnpackSize() - sum);
                }
            }
            id = cursor.Byte();
        }
        if (id == kCrc) {
            // A folder of one entry whose own digest is known has none here.
            std::uint64_t count = 0;
            for (const Folder& folder : folders_) {
                count += folder.entryStreams == 1 && folder.digest.defined ? 0 : folder.entryStreams;
            }
            const std::vector<Digest> digests = ReadDigests(cursor, count);
            std::size_t next = 0;
            for (Folder& folder : folders_) {
                if (folder.entryStreams == 1 && folder.digest.defined) {
                    folder.entryDigests.push_back(folder.digest);
                    continue;
                }
                for (std::uint64_t i = 0; i < folder.entryStreams && next < digests.size(); ++i) {
                    folder.entryDigests.push_back(digests[next++]);
                }
            }
            id = cursor.Byte();
        }
        if (id != kEnd) return false;
        id = cursor.Byte();
    }
    // Without a size list a one-entry folder's entry is the whole folder, and its digest falls
    // back to the folder's. Digests are then resized to the size list, so SevenZipLayout can use
    // one index for both.
    for (Folder& folder : folders_) {
        if (!haveSizes && folder.entryStreams == 1) folder.entrySizes.assign(1, folder.UnpackSize());
        if (folder.entryDigests.empty() && folder.entryStreams == 1) folder.entryDigests.push_back(folder.digest);
        folder.entryDigests.resize(folder.entrySizes.size());
    }
    return id == kEnd && cursor.ok();
}

// Four little-endian bytes per defined item; a short read stops the loop and leaves the rest
// undefined, with the cursor failed for the caller.
std::vector<SevenZipStreams::Digest> SevenZipStreams::ReadDigests(SevenZipCursor& cursor, std::uint64_t count) {
    const std::vector<bool> defined = cursor.Defined(count);
    std::vector<Digest> digests(defined.size());
    for (std::size_t i = 0; i < defined.size() && cursor.ok(); ++i) {
        if (!defined[i]) continue;
        const std::string bytes = cursor.Bytes(4);
        if (bytes.size() != 4) break;
        digests[i].defined = true;
        for (int b = 3; b >= 0; --b) digests[i].value = (digests[i].value << 8) | static_cast<unsigned char>(bytes[b]);
    }
    return digests;
}

// Flags byte: low four bits give the id length, 0x10 explicit stream counts, 0x20 properties;
// without 0x10 a coder keeps Coder's default counts. Id bytes are joined most significant first.
bool SevenZipStreams::ReadFolder(SevenZipCursor& cursor, Folder& folder) {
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
    // outs - 1 bind pairs tie every output but the final one to an input, leaving ins - (outs - 1)
    // inputs for packed streams; ins >= outs - 1 keeps that from wrapping. Example: x86 and LZMA2
    // with one stream each give one pair and one packed input.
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

bool SevenZipStreams::DecodeHeader(std::uint64_t archiveSize, std::uint64_t maxSize, const ReadAt& read,
                                   std::string& header) const {
    if (folders_.size() != 1 || packSizes_.empty()) return false;
    const Folder& folder = folders_[0];
    // A plain chain only: coder i reads what coder i + 1 writes, the last
    // coder reads the packed stream.
    const std::size_t count = folder.coders.size();
    if (count == 0 || count > 3 || folder.unpackSizes.empty() || folder.packedStreams.size() != 1) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (folder.coders[i].inStreams != 1 || folder.coders[i].outStreams != 1) return false;
        // With one output per coder there are count - 1 bind pairs, so this index stays in range.
        if (i + 1 < count && (folder.bindPairs[i].first != i || folder.bindPairs[i].second != i + 1)) return false;
    }
    const std::uint64_t unpackSize = folder.unpackSizes[0];
    const std::uint64_t packSize = packSizes_[0];
    const std::uint64_t room = archiveSize - kStartHeaderSize;
    // The same wrap-free bounds test as the start header's, with both sizes capped by maxSize
    // before anything is allocated.
    if (unpackSize > maxSize || packSize > maxSize || packPosition_ > room || packSize > room - packPosition_) {
        return false;
    }
    std::string packed;
    if (!read(kStartHeaderSize + packPosition_, static_cast<std::size_t>(packSize), packed)) return false;

    // One filter per non-copy coder plus the LZMA_VLI_UNKNOWN terminator; coder order already
    // matches liblzma's, where the last filter reads the packed data. Decoded options are owned by
    // options and freed when the function returns.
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
    // Copy-only chains: the packed bytes are the header and must be exactly its size.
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
        // LZMA_FINISH is passed once all input is consumed; the loop ends on a full output, the
        // end of stream or an error, and only a full output succeeds.
        while (result == LZMA_OK && stream.avail_out > 0) {
            result = lzma_code(&stream, stream.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
        }
        const bool complete = stream.avail_out == 0;
        lzma_end(&stream);
        if (!complete) return false;
    }
    return true;
}
