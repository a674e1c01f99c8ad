// The archive buffer filled from a file while it is read: where the fill
// starts, what a reader may take and when, and a file that ends too early.
#include "install/ArchiveBuffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "ArchiveFixture.h"
#include "support/TempDir.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A 7z start header whose end header lies nextHeaderOffset bytes after it.
std::string StartHeader(std::uint64_t nextHeaderOffset, bool sevenZip = true) {
    std::string header(32, '\0');
    const unsigned char signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    std::memcpy(header.data(), signature, sizeof signature);
    if (!sevenZip) {
        header[0] = 'P';
    }
    for (int i = 0; i < 8; ++i) {
        header[12 + i] = static_cast<char>((nextHeaderOffset >> (8 * i)) & 0xFF);
    }
    return header;
}

struct OpenFile {
    explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd;
};

TEST(ArchiveBuffer, TheTailReadAheadStartsBeforeTheEndHeader) {
    const std::size_t size = 100 * kMiB;
    const struct {
        const char* name;
        std::string header;
        std::size_t size;
        std::size_t tailFrom;
    } cases[] = {
        {"far end header", StartHeader(90 * kMiB), size, 32 + 90 * kMiB - ArchiveBuffer::kTailReadAhead},
        {"end header near the start", StartHeader(kMiB), size, 32},
        {"end header right after the start header", StartHeader(0), size, 32},
        {"end header at the last byte", StartHeader(size - 32), size, size - ArchiveBuffer::kTailReadAhead},
        {"end header beyond the archive", StartHeader(size - 31), size, size},
        {"offset that would wrap", StartHeader(~std::uint64_t{0}), size, size},
        {"not a 7z archive", StartHeader(90 * kMiB, false), size, size},
        {"shorter than a start header", StartHeader(0), 31, 31},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArchiveBuffer::SevenZipTailFrom(reinterpret_cast<const unsigned char*>(c.header.data()), c.size),
                  c.tailFrom)
            << c.name;
    }
}

TEST(ArchiveBuffer, FillsTheWholeRangeOfTheFileWhileReadersWait) {
    // A 7z-like file of 24 MiB at offset 4096 of a larger file, its end
    // header 20 MiB in: the head and the tail are there at once, the rest
    // as the fill gets to it, byte for byte.
    TempDir dir;
    const std::size_t size = 24 * kMiB;
    std::string archive = StartHeader(20 * kMiB) + RandomBytes(size - 32, 7);
    const std::string path = dir.WriteFile("package", RandomBytes(4096, 1) + archive + RandomBytes(1000, 2));
    OpenFile file(path);
    ASSERT_GE(file.fd, 0);
    ArchiveBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(size + 1));
    ASSERT_TRUE(buffer.StartFill(file.fd, 4096, size));
    const std::size_t tailFrom = 32 + 20 * kMiB - ArchiveBuffer::kTailReadAhead;
    // What StartFill read before it returned.
    EXPECT_EQ(std::memcmp(buffer.data(), archive.data(), 32), 0);
    EXPECT_EQ(std::memcmp(buffer.data() + tailFrom, archive.data() + tailFrom, size - tailFrom), 0);
    EXPECT_TRUE(buffer.WaitFor(tailFrom, size));
    // Pieces in the order the extraction reads them, the last one straddling the tail.
    for (const auto& [begin, end] : {std::pair<std::size_t, std::size_t>{0, 65536},
                                     {5 * kMiB, 5 * kMiB + 65536},
                                     {tailFrom - 100, tailFrom + 100},
                                     {0, size}}) {
        ASSERT_TRUE(buffer.WaitFor(begin, end)) << begin;
        EXPECT_EQ(std::memcmp(buffer.data() + begin, archive.data() + begin, end - begin), 0) << begin;
    }
    EXPECT_FALSE(buffer.FillFailed());
}

TEST(ArchiveBuffer, AFileThatEndsEarlyFailsTheReadersThatWaitForTheMissingBytes) {
    TempDir dir;
    // Not a 7z header: no tail read ahead, so the fill runs into the end of the file.
    const std::string path = dir.WriteFile("short", RandomBytes(3 * kMiB, 3));
    OpenFile file(path);
    ArchiveBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(8 * kMiB));
    ASSERT_TRUE(buffer.StartFill(file.fd, 0, 8 * kMiB));
    EXPECT_TRUE(buffer.WaitFor(0, 2 * kMiB));
    EXPECT_FALSE(buffer.WaitFor(0, 8 * kMiB));
    EXPECT_TRUE(buffer.FillFailed());

    // A tail beyond the end of the file fails the start itself.
    const std::string cut = dir.WriteFile("cut", StartHeader(6 * kMiB) + RandomBytes(kMiB, 4));
    OpenFile cutFile(cut);
    ArchiveBuffer second;
    ASSERT_TRUE(second.Allocate(8 * kMiB));
    EXPECT_FALSE(second.StartFill(cutFile.fd, 0, 8 * kMiB));
    EXPECT_FALSE(second.StartFill(-1, 0, 8 * kMiB));
}

TEST(ArchiveBuffer, ReleasingDuringAFillStopsIt) {
    TempDir dir;
    const std::string path = dir.WriteFile("big", RandomBytes(64 * kMiB, 5));
    OpenFile file(path);
    for (int round = 0; round < 20; ++round) {
        ArchiveBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(64 * kMiB));
        ASSERT_TRUE(buffer.StartFill(file.fd, 0, 64 * kMiB));
        buffer.Release();  // joins the fill thread before the memory goes
        EXPECT_EQ(buffer.data(), nullptr);
    }
}

}  // namespace
