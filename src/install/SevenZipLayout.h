// The layout of a 7z archive as far as parallel extraction needs it: its
// solid blocks (what 7z calls folders) with their sizes and dictionaries,
// and which block holds each entry, in the order the extraction library
// hands the entries out. Read from the archive's own header (its streams
// information by SevenZipStreams, the entry list here); file data is never
// touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "install/SevenZipStreams.h"

class SevenZipCursor;

class SevenZipLayout {
public:
    struct Block {
        std::uint64_t unpackSize = 0;
        std::uint64_t dictionary = 0;  // largest dictionary of its LZMA coders; 0 without one
        std::uint64_t entryStreams = 0;  // how many entries' data it holds
        bool encrypted = false;
        std::vector<std::uint64_t> methods;  // its coders' method ids
        // Its packed streams: where the first begins in the archive, and
        // all their sizes together.
        std::uint64_t packOffset = 0;
        std::uint64_t packSize = 0;
        std::size_t packStreams = 0;
        // LZMA2 alone codes it: its one packed stream is an LZMA2 stream
        // with this property (the dictionary size).
        bool lzma2Only = false;
        std::uint8_t lzma2Property = 0;
        // LZMA2 codes it under 7-Zip's x86 branch filter, which decodes the
        // LZMA2 stream's output (X86BranchFilter.h); lzma2Property is its
        // LZMA2 coder's.
        bool lzma2X86 = false;
        // The block's unpacked stream is an LZMA2 stream's output, filtered
        // or not: it can be decoded from the stream's reset points.
        bool lzma2Stream() const { return lzma2Only || lzma2X86; }
    };
    struct Entry {
        std::string name;  // UTF-8, as stored
        bool hasData = false;
        bool isFolder = false;
        bool isLink = false;  // a Unix symbolic link (its data is the target)
        int block = -1;  // -1: no data and outside any block's run of entries
        // Where its data lies in its block's unpacked stream, and its
        // digest; known when the header gives every entry of the block a size.
        bool placed = false;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        SevenZipStreams::Digest digest;
    };

    using ReadAt = SevenZipStreams::ReadAt;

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
    bool ReadFiles(SevenZipCursor& cursor, const SevenZipStreams& streams);
    bool Fail(const std::string& reason);

    std::vector<Block> blocks_;
    std::vector<Entry> entries_;
    std::string error_;
};
