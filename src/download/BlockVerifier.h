// Checking bytes on disk against the manifest's digests: one 1 MiB block
// (while a download runs, as soon as the block is complete), every block of a
// file already on disk (on all cores, before a download starts), or the whole
// file (when the manifest's block digests cannot describe it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DownloadFile;

// One block to fetch again: bytes first to last, inclusive.
struct BadBlock {
    std::size_t index = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

enum class VerifyOutcome {
    Verified,      // the whole digest matches, or every block digest does
    BadBlocks,     // these blocks differ; fetching them again can fix the file
    Unverifiable,  // file missing or unreadable, or the block count differs: no repair helps
};

struct VerifyResult {
    VerifyOutcome outcome = VerifyOutcome::Unverifiable;
    std::vector<BadBlock> badBlocks;
};

// What a file already on disk holds, block by block.
struct DiskScan {
    bool readable = false;   // the file opened and every block could be read
    std::vector<bool> good;  // per block: its digest matches the manifest's
    bool AllGood() const;
};

class BlockVerifier {
public:
    // The number of blocks of a file of total bytes.
    static std::size_t BlockCount(std::int64_t total);
    // Bytes first..last (inclusive) of block index in a file of total bytes.
    static BadBlock Bounds(std::size_t index, std::int64_t total);
    // Two hexadecimal digests name the same bytes: case does not matter (most
    // tools print MD5 in lower case; our manifests carry upper case).
    static bool SameDigest(const std::string& a, const std::string& b);
    // The manifest's block digests can describe the file: one per block.
    static bool DigestsFit(const std::vector<std::string>& blockDigests, std::int64_t total);

    // Upper-case MD5 of block index of the open download file, read into
    // buffer (at least kBlockSize bytes). False when it cannot be read in full.
    static bool BlockDigest(DownloadFile& file, std::size_t index, std::int64_t total, unsigned char* buffer,
                            std::string& digest);

    // Compares every block of the file at path with its digest, on up to
    // threads threads at once. Not readable when the file is missing, cannot
    // be read, or stopped (may be empty) said yes before the end.
    static DiskScan Scan(const std::string& path, const std::vector<std::string>& blockDigests, std::int64_t total,
                         int threads, const std::function<bool()>& stopped);

    // Upper-case MD5 of everything in the open file, read from its start in
    // large pieces (the digest does not depend on the piece size).
    static bool WholeDigest(int fd, std::string& digest);
    // Upper-case MD5 of every blockSize piece of the open file, in order.
    static bool BlockDigests(int fd, std::int64_t blockSize, std::vector<std::string>& digests);

    // Checks the file at path; total is the file's expected size, which bounds
    // the last block.
    static VerifyResult Verify(const std::string& path, const std::string& wholeDigest,
                               const std::vector<std::string>& blockDigests, std::int64_t total);
};
