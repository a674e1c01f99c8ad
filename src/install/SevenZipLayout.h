// The layout of a 7z archive as far as parallel extraction needs it: its
// solid blocks (what 7z calls folders) with their sizes and dictionaries,
// and which block holds each entry, in the order the extraction library
// hands the entries out. Read from the archive's own header (decoded with
// liblzma when the header is packed); file data is never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SevenZipCursor;

class SevenZipLayout {
public:
    struct Block {
        std::uint64_t unpackSize = 0;
        std::uint64_t dictionary = 0;  // largest dictionary of its LZMA coders; 0 without one
        std::uint64_t entryStreams = 0;  // how many entries' data it holds
        bool encrypted = false;
        std::vector<std::uint64_t> methods;  // its coders' method ids
    };
    struct Entry {
        std::string name;  // UTF-8, as stored
        bool hasData = false;
        bool isFolder = false;
        bool isLink = false;  // a Unix symbolic link (its data is the target)
        int block = -1;  // -1: no data and outside any block's run of entries
    };

    // Reads size bytes at offset of the archive into out; false when they
    // cannot be read.
    using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::string& out)>;

    // False (with a reason in error()) when the archive is no 7z archive the
    // layout understands: damaged headers, encrypted or unknown header
    // coders, or more than kMaxEntries entries. Such archives are simply
    // extracted one entry after another.
    bool Read(std::uint64_t archiveSize, const ReadAt& read);

    const std::vector<Block>& blocks() const { return blocks_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const std::string& error() const { return error_; }

    static constexpr std::uint64_t kMaxEntries = 1000000;
    static constexpr std::uint64_t kMaxHeaderSize = std::uint64_t{256} << 20;

private:
    struct Coder {
        std::uint64_t id = 0;
        std::string properties;
        std::uint64_t inStreams = 1;
        std::uint64_t outStreams = 1;
    };
    struct FolderInfo {
        std::vector<Coder> coders;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> bindPairs;  // (in, out)
        std::vector<std::uint64_t> packedStreams;
        std::vector<std::uint64_t> unpackSizes;  // one per out stream
        std::uint64_t entryStreams = 1;
    };
    struct Streams {
        std::uint64_t packPosition = 0;
        std::vector<std::uint64_t> packSizes;
        std::vector<FolderInfo> folders;
    };

    bool ReadStreams(SevenZipCursor& cursor, Streams& streams);
    bool ReadFolder(SevenZipCursor& cursor, FolderInfo& folder);
    bool ReadFiles(SevenZipCursor& cursor, const Streams& streams);
    bool DecodeHeader(const Streams& streams, std::uint64_t archiveSize, const ReadAt& read, std::string& header);
    bool Fail(const std::string& reason);

    std::vector<Block> blocks_;
    std::vector<Entry> entries_;
    std::string error_;
};
