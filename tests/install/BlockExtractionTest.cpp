// Archives of several solid blocks, made by 7-Zip as a maker would, are
// extracted a block per worker: the trees must be those `7zz x` makes, and
// every rule of a run of one entry after another must hold.
#include "install/BlockExtraction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "ArchiveFixture.h"
#include "FrontEndRun.h"
#include "install/ArchiveFrontEnd.h"
#include "install/I7zFileInfoCallback.h"
#include "install/SevenZipLayout.h"
#include "platform/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// A product-like tree of about 13 MiB: random data, text, many small files,
// programs, an empty folder, a read-only file, non-ASCII names.
void MakeProduct(const TempDir& dir, const std::string& folder) {
    for (int i = 0; i < 5; ++i) dir.WriteFile(folder + "/data/r" + std::to_string(i) + ".bin", RandomBytes(1500000, i));
    dir.WriteFile(folder + "/doc/manual.txt", TextBytes(3000000));
    for (int i = 0; i < 120; ++i) {
        dir.WriteFile(folder + "/share/small/f" + std::to_string(i) + ".txt", TextBytes(100 + 97 * i));
    }
    dir.WriteFile(folder + "/share/Überblick 概要.txt", "non-ASCII\n");
    dir.WriteFile(folder + "/bin/tool", TempDir::ReadFile("/usr/bin/7zz"));
    chmod(dir.Path(folder + "/bin/tool").c_str(), 0755);
    chmod(dir.WriteFile(folder + "/bin/readonly.cfg", "ro").c_str(), 0444);
    std::filesystem::create_directories(dir.Path(folder + "/empty folder"));
}

std::string Shell(const std::string& command) {
    return std::system(command.c_str()) == 0 ? "" : "failed: " + command;
}

// Differences between two extracted trees: type, content, link target, mode
// bits and (for files) modification time.
std::vector<std::string> TreeDifferences(const std::string& left, const std::string& right) {
    std::map<std::string, std::string> sides[2];
    const std::string roots[2] = {left, right};
    for (int side = 0; side < 2; ++side) {
        for (const auto& item : std::filesystem::recursive_directory_iterator(roots[side])) {
            const std::string path = item.path().string();
            struct stat info {};
            lstat(path.c_str(), &info);
            std::string described = std::to_string(info.st_mode);
            if (S_ISREG(info.st_mode)) {
                described += " " + std::to_string(info.st_mtime) + " " + TempDir::ReadFile(path);
            } else if (S_ISLNK(info.st_mode)) {
                described += " " + std::filesystem::read_symlink(path).string();
            }
            sides[side][path.substr(roots[side].size())] = described;
        }
    }
    std::vector<std::string> differences;
    for (const auto& [name, described] : sides[0]) {
        const auto other = sides[1].find(name);
        if (other == sides[1].end()) differences.push_back(name + ": only in " + left);
        else if (other->second != described) differences.push_back(name + ": differs");
    }
    for (const auto& [name, described] : sides[1]) {
        if (sides[0].count(name) == 0) differences.push_back(name + ": only in " + right);
    }
    return differences;
}

bool TookBlockRoute(const LogCapture& log) {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.rfind("Extract ", 0) == 0 && line.find(" blocks on ") != std::string::npos; });
}

}  // namespace

TEST(BlockExtraction, TreesAreThoseSevenZipMakesOnEveryRoute) {
    TempDir dir;
    MakeProduct(dir, "product");
    const struct {
        const char* name;
        std::vector<std::string> switches;
    } archives[] = {
        {"fast", {"-mx1", "-ms=2m"}},
        {"normal, executable filter", {"-mx5", "-ms=4m", "-mmt2"}},
    };
    for (const auto& archive : archives) {
        SCOPED_TRACE(archive.name);
        const std::string path = dir.Path(std::string("p-") + archive.switches[0] + ".7z");
        ASSERT_TRUE(Pack7zz(dir.Path("product"), path, {"bin", "data", "doc", "share", "empty folder"}, archive.switches));
        const std::string reference = dir.Path(std::string("reference") + archive.switches[0]);
        ASSERT_EQ(Shell("7zz x -bso0 -bsp0 '-o" + reference + "' '" + path + "'"), "");

        // The whole file, and the archive as a range inside a larger file.
        const std::string wrapped = dir.WriteFile("wrapped.bin", "front matter" + TempDir::ReadFile(path) + "tail");
        const std::string range = "-range=12:" + std::to_string(TempDir::ReadFile(path).size());
        const std::vector<std::vector<std::string>> runs{{"x", path}, {"x", wrapped, range}};
        for (std::size_t run = 0; run < runs.size(); ++run) {
            LogCapture log;
            HookRecord record;
            const std::string out = dir.Path("out" + std::to_string(run) + archive.switches[0]);
            std::vector<std::string> arguments = runs[run];
            arguments.push_back("-o" + out);
            EXPECT_EQ(RunFrontEnd(arguments, record), kArchiveExitOk);
            EXPECT_TRUE(TookBlockRoute(log));
            EXPECT_EQ(TreeDifferences(reference, out), std::vector<std::string>{});
            EXPECT_TRUE(record.errors.empty());
            ASSERT_FALSE(record.progress.empty());
            EXPECT_TRUE(std::is_sorted(record.progress.begin(), record.progress.end()));
            EXPECT_EQ(std::adjacent_find(record.progress.begin(), record.progress.end()), record.progress.end());
            EXPECT_EQ(record.progress.back(), 100u);
        }
    }
}

TEST(BlockExtraction, LayoutMatchesSevenZipsListing) {
    TempDir dir;
    MakeProduct(dir, "product");
    const std::string path = dir.Path("a.7z");
    ASSERT_TRUE(Pack7zz(dir.Path("product"), path, {"bin", "data", "doc", "share", "empty folder"}, {"-mx1", "-ms=2m"}));
    // 7-Zip's technical listing names each entry's block.
    ASSERT_EQ(Shell("7zz l -slt '" + path + "' | grep -E '^(Path|Block) = ' > '" + dir.Path("listing") + "'"), "");
    std::vector<std::pair<std::string, int>> listed;
    std::string listing = TempDir::ReadFile(dir.Path("listing"));
    std::size_t at = listing.find("Path = ", listing.find("Path = ") + 1);  // the first names the archive
    while (at != std::string::npos) {
        const std::size_t end = listing.find('\n', at);
        const std::string name = listing.substr(at + 7, end - at - 7);
        const std::size_t block = listing.find("Block = ", end);
        const std::size_t blockEnd = listing.find('\n', block);
        const std::string number = listing.substr(block + 8, blockEnd - block - 8);
        listed.emplace_back(name, number.empty() ? -1 : std::atoi(number.c_str()));
        at = listing.find("Path = ", blockEnd);
    }
    const std::string bytes = TempDir::ReadFile(path);
    SevenZipLayout layout;
    ASSERT_TRUE(layout.Read(bytes.size(), [&](std::uint64_t offset, std::size_t size, std::string& out) {
        out = bytes.substr(offset, size);
        return out.size() == size;
    })) << layout.error();
    ASSERT_EQ(layout.entries().size(), listed.size());
    EXPECT_GT(layout.blocks().size(), 3u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const SevenZipLayout::Entry& entry = layout.entries()[i];
        EXPECT_EQ(entry.name, listed[i].first);
        EXPECT_EQ(entry.hasData ? entry.block : -1, listed[i].second) << entry.name;
    }

    // Damaged or foreign bytes give no layout, and the extraction takes the
    // way of one entry after another.
    for (const std::string& broken : {bytes.substr(0, bytes.size() - 10), std::string(100, 'x'), bytes.substr(0, 31)}) {
        SevenZipLayout damaged;
        EXPECT_FALSE(damaged.Read(broken.size(), [&](std::uint64_t offset, std::size_t size, std::string& out) {
            if (offset > broken.size() || size > broken.size() - offset) return false;
            out = broken.substr(offset, size);
            return true;
        }));
        EXPECT_TRUE(damaged.entries().empty());
    }
}

TEST(BlockExtraction, ADamagedBlockFailsItsFilesAndTheOthersAreWritten) {
    TempDir dir;
    for (int i = 0; i < 4; ++i) dir.WriteFile("product/f" + std::to_string(i) + ".bin", RandomBytes(3000000, 40 + i));
    const std::string path = dir.Path("a.7z");
    ASSERT_TRUE(Pack7zz(dir.Path("product"), path, {"f0.bin", "f1.bin", "f2.bin", "f3.bin"}, {"-mx1", "-ms=2m"}));
    // Random data hardly compresses: each file is its own block, in name
    // order, so the middle of the archive lies in f1.bin's or f2.bin's block.
    std::string bytes = TempDir::ReadFile(path);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    dir.WriteFile("damaged.7z", bytes);
    LogCapture log;
    HookRecord record;
    EXPECT_EQ(RunFrontEnd({"x", dir.Path("damaged.7z"), "-o" + dir.Path("out")}, record), kArchiveExitFatal);
    EXPECT_TRUE(TookBlockRoute(log));
    int intact = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        struct stat info {};
        if (lstat(dir.Path("out/" + name).c_str(), &info) != 0) {
            EXPECT_TRUE(log.Contains("Extract removed : " + name + ".\n"));
        } else {
            EXPECT_EQ(TempDir::ReadFile(dir.Path("out/" + name)), RandomBytes(3000000, 40 + i)) << name;
            ++intact;
        }
    }
    EXPECT_EQ(intact, 3);
    EXPECT_EQ(record.errors, (std::vector<int>{kExtractErrorData, kExtractErrorArchiveErrors}));
}

TEST(BlockExtraction, ArchivesWhoseResultDependsOnOrderAreExtractedInOrder) {
    // A link outside the last block would be decoded by every worker passing
    // over it: such an archive is extracted one entry after another, with
    // the same result.
    TempDir dir;
    MakeProduct(dir, "product");
    ASSERT_EQ(symlink("tool", dir.Path("product/bin/tool-link").c_str()), 0);
    const std::string path = dir.Path("a.7z");
    ASSERT_TRUE(Pack7zz(dir.Path("product"), path, {"bin", "data", "doc", "share"}, {"-mx1", "-ms=2m", "-snl"}));
    ASSERT_EQ(Shell("7zz x -bso0 -bsp0 -snl '-o" + dir.Path("reference") + "' '" + path + "'"), "");
    LogCapture log;
    HookRecord record;
    EXPECT_EQ(RunFrontEnd({"x", path, "-o" + dir.Path("out")}, record), kArchiveExitOk);
    EXPECT_FALSE(TookBlockRoute(log));
    EXPECT_EQ(TreeDifferences(dir.Path("reference"), dir.Path("out")), std::vector<std::string>{});

}

TEST(BlockExtraction, AnArchiveTheLibraryListsOtherwiseIsExtractedInOrder) {
    // A name holding a lone UTF-16 surrogate: the header reader keeps it,
    // the library cannot convert it. Workers would meet entries that differ
    // from their plan; such an archive goes one entry after another.
    TempDir dir;
    for (int i = 0; i < 2; ++i) dir.WriteFile("product/f" + std::to_string(i) + ".bin", RandomBytes(5000000, 60 + i));
    const std::string path = dir.Path("a.7z");
    ASSERT_TRUE(Pack7zz(dir.Path("product"), path, {"f0.bin", "f1.bin"}, {"-mx1", "-ms=2m", "-mhc=off"}));
    std::string bytes = TempDir::ReadFile(path);
    ASSERT_TRUE(RenameIn7zHeader(bytes, "f1.bin", u"f\xDC00.bin"));
    dir.WriteFile("renamed.7z", bytes);
    LogCapture log;
    HookRecord record;
    // As one entry after another always did: the entry with the name that
    // cannot be read is refused as a damaged item, the other is written.
    EXPECT_EQ(RunFrontEnd({"x", dir.Path("renamed.7z"), "-o" + dir.Path("out")}, record), kArchiveExitFatal);
    EXPECT_FALSE(TookBlockRoute(log));
    EXPECT_TRUE(log.Contains("Extract refused :  (unreadable name).\n"));
    EXPECT_EQ(record.errors, (std::vector<int>{kExtractErrorData, kExtractErrorArchiveErrors}));
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/f0.bin")), RandomBytes(5000000, 60));
}

TEST(BlockExtraction, WorkersNeverOutnumberCoresBlocksOrMemory) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_LE(BlockPlan::WorkerLimit(16 << 20, 100), cores);
    EXPECT_EQ(BlockPlan::WorkerLimit(16 << 20, 1), 1u);
    // A dictionary larger than a quarter of any machine's memory: one worker.
    EXPECT_EQ(BlockPlan::WorkerLimit(std::uint64_t{1} << 50, 100), 1u);
}
