/*
 * Compares file bytes with the manifest's upper-case MD5 digests, with SameDigest deciding every
 * match. Verify hashes the whole file first and, only when that differs and block digests exist,
 * hashes each kBlockSize piece and lists the mismatching blocks with their Bounds. Scan checks
 * every block of a file on several threads, which pull block indices from a shared atomic counter;
 * any read failure or stop request discards the whole result. BlockDigest checks a single block
 * through an open DownloadFile.
 */
#include "download/BlockVerifier.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

#include "download/DownloadFile.h"
#include "download/DownloadTypes.h"
#include "platform/FileIo.h"
#include "util/Md5.h"

namespace {

// Read size of the whole-file pass: pieces small enough to stay in the
// processor's cache between the copy out of the page cache and the digest,
// large enough to keep the number of reads low.
constexpr std::size_t kWholeReadSize = 128 << 10;

// Owns a descriptor from ::open and closes it on every return path. A negative value from a failed
// open is never closed, and copying is deleted so the descriptor is closed only once.
class ScopedFd {
public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool DiskScan::AllGood() const {
    // An unreadable scan is never all good, whatever its flags hold.
    return readable && std::all_of(good.begin(), good.end(), [](bool g) { return g; });
}

std::size_t BlockVerifier::BlockCount(std::int64_t total) {
    // Rounds up: a file of kBlockSize + 1 bytes has 2 blocks, and a size of zero or less has none.
    return total <= 0 ? 0 : static_cast<std::size_t>((total + kBlockSize - 1) / kBlockSize);
}

BadBlock BlockVerifier::Bounds(std::size_t index, std::int64_t total) {
    const std::int64_t first = static_cast<std::int64_t>(index) * kBlockSize;
    // The last block ends at total - 1, so for total = 2 * kBlockSize + 10, block 2 spans 2 *
    // kBlockSize to 2 * kBlockSize + 9. The max keeps last at or above first, so an index at or
    // past the end yields a one-byte range.
    const std::int64_t last = std::min(first + kBlockSize, std::max(total, first + 1)) - 1;
    return BadBlock{index, first, last};
}

bool BlockVerifier::SameDigest(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast to unsigned char keeps toupper defined for bytes above 127.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool BlockVerifier::DigestsFit(const std::vector<std::string>& blockDigests, std::int64_t total) {
    // A total of zero or less never fits, even with an empty digest list.
    return total > 0 && blockDigests.size() == BlockCount(total);
}

bool BlockVerifier::BlockDigest(DownloadFile& file, std::size_t index, std::int64_t total, unsigned char* buffer,
                                std::string& digest) {
    const BadBlock block = Bounds(index, total);
    const std::int64_t length = block.last - block.first + 1;
    // Anything short of a full read of the block's length fails, so a partial block is never
    // hashed.
    if (file.ReadAt(buffer, static_cast<std::size_t>(length), block.first) != length) {
        return false;
    }
    digest = Md5OfBuffer(buffer, static_cast<std::size_t>(length), HexCase::Upper);
    return true;
}

DiskScan BlockVerifier::Scan(const std::string& path, const std::vector<std::string>& blockDigests,
                             std::int64_t total, int threads, const std::function<bool()>& stopped) {
    DiskScan scan;
    const ScopedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A missing file, or a digest list that does not match the block count, gives an unreadable
    // scan with no flags.
    if (file.get() < 0 || !DigestsFit(blockDigests, total)) {
        return scan;
    }
    const std::size_t count = blockDigests.size();
    // One flag per block, written by exactly one thread each.
    std::unique_ptr<std::atomic<bool>[]> good(new std::atomic<bool>[count]);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kBlockSize]);
        if (!buffer) {
            failed = true;
            return;
        }
        // Each thread takes the next unclaimed index, so each block is read by one thread only.
        // Once any thread sets failed, the others stop before their next block.
        for (std::size_t k = next++; k < count && !failed; k = next++) {
            if (stopped && stopped()) {
                failed = true;
                return;
            }
            const BadBlock block = Bounds(k, total);
            const std::int64_t length = block.last - block.first + 1;
            if (platform::ReadFullyAt(file.get(), buffer.get(), static_cast<std::size_t>(length), block.first) != length) {
                failed = true;
                return;
            }
            good[k] = SameDigest(Md5OfBuffer(buffer.get(), static_cast<std::size_t>(length), HexCase::Upper),
                                 blockDigests[k]);
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread is the first worker, so at most threads - 1 helpers start, and no more
    // than count - 1. With threads of 1 or less the caller scans alone.
    for (int i = 1; i < threads && static_cast<std::size_t>(i) < count; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer helpers: the calling thread does the rest
        }
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    // Failed covers an allocation failure, a short read and a stop; in each case the flags are
    // dropped.
    if (failed) {
        return scan;
    }
    // No thread failed, so every index below count was taken and its flag written.
    scan.readable = true;
    scan.good.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        scan.good[k] = good[k];
    }
    return scan;
}

bool BlockVerifier::WholeDigest(int fd, std::string& digest) {
    if (fd < 0) {
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kWholeReadSize]);
    if (!buffer) {
        return false;
    }
    Md5Stream md5;
    off_t offset = 0;
    // Reads from offset 0, whatever the descriptor's position, until a read returns no bytes. A
    // negative return fails the whole digest.
    for (;;) {
        const ssize_t got = platform::ReadFullyAt(fd, buffer.get(), kWholeReadSize, offset);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        md5.Update(buffer.get(), static_cast<std::size_t>(got));
        offset += got;
    }
    digest = md5.Finish(HexCase::Upper);
    return true;
}

bool BlockVerifier::BlockDigests(int fd, std::int64_t blockSize, std::vector<std::string>& digests) {
    if (fd < 0 || blockSize <= 0) {
        return false;
    }
    const auto size = static_cast<std::size_t>(blockSize);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
    if (!buffer) {
        return false;
    }
    off_t offset = 0;
    // Each piece becomes one digest, appended to the vector; the last piece is hashed at the
    // length actually read.
    for (;;) {
        const ssize_t got = platform::ReadFullyAt(fd, buffer.get(), size, offset);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        digests.push_back(Md5OfBuffer(buffer.get(), static_cast<std::size_t>(got), HexCase::Upper));
        offset += got;
    }
    return true;
}

VerifyResult BlockVerifier::Verify(const std::string& path, const std::string& wholeDigest,
                                   const std::vector<std::string>& blockDigests, std::int64_t total) {
    VerifyResult result;
    const ScopedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return result;
    }
    std::string digest;
    if (!WholeDigest(file.get(), digest)) {
        return result;
    }
    // A matching whole digest settles the file without a second read.
    if (SameDigest(digest, wholeDigest)) {
        result.outcome = VerifyOutcome::Verified;
        return result;
    }
    // Without block digests the whole digest is the only statement about the file.
    if (blockDigests.empty()) {
        return result;
    }
    std::vector<std::string> computed;
    // A block count that differs from the manifest's leaves the outcome unverifiable.
    if (!BlockDigests(file.get(), kBlockSize, computed) || computed.size() != blockDigests.size()) {
        return result;
    }
    for (std::size_t k = 0; k < computed.size(); ++k) {
        if (!SameDigest(computed[k], blockDigests[k])) {
            // Bounds uses the expected total, not the bytes read, to place the range to fetch
            // again.
            result.badBlocks.push_back(Bounds(k, total));
        }
    }
    // Every block matching while the whole digest differs still verifies:
    // the block digests are the finer statement about the bytes.
    result.outcome = result.badBlocks.empty() ? VerifyOutcome::Verified : VerifyOutcome::BadBlocks;
    return result;
}
