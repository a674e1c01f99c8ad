// Packs a folder of product files into a 7z archive for a setup package,
// with Debian's 7-Zip ("7zz", package 7zip) doing the compression: LZMA2 on
// every core, its executable filters, files sorted by type, solid blocks of
// kBlockSize that the installer decodes a block per core, folders, files
// with their modes and times, and symbolic links (added by a second run, so
// that they get a small block of their own). Progress goes to a stream
// while it works.
//
// 7-Zip rather than our own writer: it is already a dependency, its LZMA2
// encoder is multi-threaded and faster than liblzma's or libarchive's, and it
// picks the executable filter per file. What it may choose is checked: an
// archive holding a method the installer cannot decode is packed again with
// LZMA2 alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class PackProgress;

class ProductArchiver {
public:
    // The uncompressed size of a solid block: small enough that a product of
    // a few hundred MB gives blocks for both cores, large enough that the
    // archive stays close to one block's size (on a 242 MB product-like
    // tree 0.03 % larger than with 7-Zip's own blocks, before sorting by
    // type wins back more).
    static constexpr const char* kBlockSize = "48m";

    // 0 (fastest) to 9 (smallest), 7-Zip's levels; progress may be null.
    explicit ProductArchiver(int compressionLevel = 5, std::FILE* progress = nullptr);

    // Writes the archive of everything below folder (the folder itself is
    // not an entry). False with a reason in error() on any failure; a
    // partly written archive is then removed.
    bool Pack(const std::string& folder, const std::string& archivePath);

    const std::string& error() const { return error_; }

    // Whether every method of the archive is one the installer decodes:
    // copy, LZMA, LZMA2 and the x86 filter. False with the reason in error.
    static bool UsesOnlyKnownMethods(const std::string& archivePath, std::string& error);

private:
    struct Listing {
        std::vector<std::string> top;    // the folder's own entries
        std::vector<std::string> links;  // every symbolic link, relative
        std::uint64_t bytes = 0;
        std::uint64_t files = 0;
    };
    bool List(const std::string& folder, Listing& listing);
    // progress may be null: 7-Zip's progress is read and dropped.
    bool Run7zz(const std::string& folder, const std::vector<std::string>& arguments, PackProgress* progress);
    bool PackWith(const std::string& folder, const std::string& archivePath, const Listing& listing,
                  const std::string& filter, PackProgress& progress);

    int compressionLevel_;
    std::FILE* progress_;
    std::string program_;
    std::string error_;
};
