// The package's archive mapped for extraction: the bytes of any range, and a
// package cut short while it is mapped, which must fail the read, not kill
// the process.
#include "install/ArchiveMapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "ArchiveFixture.h"
#include "support/TempDir.h"

namespace {

struct OpenFile {
    explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd;
};

TEST(ArchiveMapping, HoldsExactlyTheRangeAtAnyOffset) {
    TempDir dir;
    const std::string content = RandomBytes(3 * 65536 + 123, 11);
    const std::string path = dir.WriteFile("package", content);
    OpenFile file(path);
    ASSERT_GE(file.fd, 0);
    const struct {
        std::uint64_t offset;
        std::size_t size;
    } cases[] = {{0, content.size()}, {8192, 100000}, {4097, 65536}, {content.size() - 1, 1}, {12345, 0}};
    for (const auto& c : cases) {
        ArchiveMapping mapping;
        ASSERT_TRUE(mapping.Map(file.fd, c.offset, c.size)) << c.offset;
        ASSERT_NE(mapping.data(), nullptr);
        EXPECT_EQ(mapping.size(), c.size);
        EXPECT_EQ(std::memcmp(mapping.data(), content.data() + c.offset, c.size), 0) << c.offset;
        EXPECT_FALSE(mapping.Truncated());
        mapping.Unmap();
        EXPECT_EQ(mapping.data(), nullptr);
    }
    ArchiveMapping closed;
    EXPECT_FALSE(closed.Map(-1, 0, 10));
}

TEST(ArchiveMapping, AFileCutShortReadsAsZerosPastItsEndAndSaysSo) {
    TempDir dir;
    const std::size_t size = 64 * 4096;
    const std::string content = RandomBytes(size, 12);
    const std::string path = dir.WriteFile("package", content);
    OpenFile file(path);
    ArchiveMapping mapping;
    ASSERT_TRUE(mapping.Map(file.fd, 4096, size - 4096));
    ASSERT_EQ(::truncate(path.c_str(), size / 2), 0);
    // Every byte can still be read: up to the cut the file's, then zeros.
    std::string seen(mapping.data(), mapping.size());
    const std::size_t cut = size / 2 - 4096;
    EXPECT_EQ(seen.substr(0, cut), content.substr(4096, cut));
    EXPECT_EQ(seen.substr(cut), std::string(mapping.size() - cut, '\0'));
    EXPECT_TRUE(mapping.Truncated());
    // A second mapping held at the same time is told apart.
    ArchiveMapping other;
    ASSERT_TRUE(other.Map(file.fd, 0, 4096));
    EXPECT_FALSE(other.Truncated());
}

TEST(ArchiveMappingDeathTest, BusErrorsElsewhereStillEndTheProcess) {
    TempDir dir;
    const std::string path = dir.WriteFile("other", RandomBytes(8 * 4096, 13));
    const auto faultOutsideTheMapping = [&path] {
        OpenFile file(path);
        ArchiveMapping mapping;
        if (!mapping.Map(file.fd, 0, 4096)) {
            return;
        }
        // A mapping of its own, not guarded, cut short and read past its end.
        void* plain = ::mmap(nullptr, 8 * 4096, PROT_READ, MAP_SHARED, file.fd, 0);
        if (plain == MAP_FAILED || ::truncate(path.c_str(), 4096) != 0) {
            return;
        }
        volatile char byte = static_cast<const char*>(plain)[6 * 4096];
        (void)byte;
    };
    const auto signalFromOutside = [&path] {
        OpenFile file(path);
        ArchiveMapping mapping;
        if (mapping.Map(file.fd, 0, 4096)) {
            ::raise(SIGBUS);
        }
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's own handler comes first: it reports the bus error and exits.
    EXPECT_DEATH(faultOutsideTheMapping(), "BUS");
    EXPECT_DEATH(signalFromOutside(), "BUS");
#else
    EXPECT_EXIT(faultOutsideTheMapping(), ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(signalFromOutside(), ::testing::KilledBySignal(SIGBUS), "");
#endif
}

}  // namespace
