// The stream information of a 7z header: where the packed streams lie and
// how each solid block (what 7z calls a folder) is coded: its coders, how
// they are bound, its unpacked sizes and how many entries' data it holds.
// A packed header is described the same way, and decoded here with liblzma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class SevenZipCursor;

class SevenZipStreams {
public:
    // Method ids of 7z coders.
    static constexpr std::uint64_t kCopyId = 0x00;
    static constexpr std::uint64_t kDeltaId = 0x03;
    static constexpr std::uint64_t kLzma2Id = 0x21;
    static constexpr std::uint64_t kLzmaId = 0x030101;
    static constexpr std::uint64_t kX86Id = 0x03030103;
    static constexpr std::uint64_t kAesId = 0x06F10701;

    // The start header; packed streams lie from its end on.
    static constexpr std::size_t kStartHeaderSize = 32;

    // Reads size bytes at offset of the archive into out; false when they
    // cannot be read.
    using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::string& out)>;

    struct Coder {
        std::uint64_t id = 0;
        std::string properties;
        std::uint64_t inStreams = 1;
        std::uint64_t outStreams = 1;
    };
    // A CRC-32 the header may hold for a stream.
    struct Digest {
        bool defined = false;
        std::uint32_t value = 0;
    };
    struct Folder {
        std::vector<Coder> coders;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> bindPairs;  // (in, out)
        std::vector<std::uint64_t> packedStreams;
        std::vector<std::uint64_t> unpackSizes;  // one per out stream
        std::uint64_t entryStreams = 1;
        Digest digest;  // of the whole unpacked stream
        // The sizes and digests of the entries' data, in the order the
        // entries lie in the unpacked stream; empty when the header holds
        // no sizes for a folder of several entries.
        std::vector<std::uint64_t> entrySizes;
        std::vector<Digest> entryDigests;

        // The size of the stream no other coder reads: the block's data.
        std::uint64_t UnpackSize() const;
    };

    // Reads the streams information the cursor stands at (after its
    // property id); false when it is damaged or uses what no packer writes.
    bool Read(SevenZipCursor& cursor);

    // Decodes the packed header these streams describe: one folder whose
    // coders form a plain chain of copy, LZMA, LZMA2, x86 or delta.
    bool DecodeHeader(std::uint64_t archiveSize, std::uint64_t maxSize, const ReadAt& read,
                      std::string& header) const;

    const std::vector<Folder>& folders() const { return folders_; }
    // Where the packed streams begin (from the end of the start header),
    // and their sizes in order; the folders take them in order.
    std::uint64_t packPosition() const { return packPosition_; }
    const std::vector<std::uint64_t>& packSizes() const { return packSizes_; }

private:
    static bool ReadFolder(SevenZipCursor& cursor, Folder& folder);
    static std::vector<Digest> ReadDigests(SevenZipCursor& cursor, std::uint64_t count);

    std::uint64_t packPosition_ = 0;
    std::vector<std::uint64_t> packSizes_;
    std::vector<Folder> folders_;
};
