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
#include <random>
#include <thread>

#include "ArchiveFixture.h"
#include "FrontEndRun.h"
#include "install/ArchiveFrontEnd.h"
#include "install/I7zFileInfoCallback.h"
#include "install/Lzma2Resets.h"
#include "install/SevenZipLayout.h"
#include "platform/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using ByteReader = SevenZipLayout::ReadAt;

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

// Text as a program's documentation compresses: words drawn by seed, so
// that files differ from each other.
std::string Words(std::size_t size, unsigned seed) {
    static const char* words[] = {"serac ", "studio ", "render ", "frame ", "layer\n", "mirvak ", "colour ",
                                  "0.5 ",   "mesh ",   "shader ", "light ", "scene ", "camera\n", "export "};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += words[random() % 14];
        if (random() % 16 == 0) text += std::to_string(random() % 100000);
    }
    text.resize(size);
    return text;
}

// About 16 MiB of text files from 2 KiB to 3 MiB (the large ones span
// several of a fast archive's reset points), random data and a program;
// returns the top items.
std::vector<std::string> MakeTextTree(const TempDir& dir, const std::string& folder) {
    std::size_t made = 0;
    for (unsigned i = 0; made < (std::size_t{11} << 20); ++i) {
        const std::size_t size = i % 9 == 4 ? (3u << 20) - 1000 * i : 2048 + (i * 7919) % 400000;
        dir.WriteFile(folder + "/text/t" + std::to_string(i) + ".txt", Words(size, 100 + i));
        made += size;
    }
    dir.WriteFile(folder + "/media/noise.bin", RandomBytes(2500000, 9));
    dir.WriteFile(folder + "/bin/tool", TempDir::ReadFile("/usr/bin/7zz"));
    chmod(dir.Path(folder + "/bin/tool").c_str(), 0755);
    dir.WriteFile(folder + "/text/empty.txt", "");
    return {"bin", "media", "text"};
}

// The parts the block route's log line names ("(B of them in P parts)");
// -1 when the route was not taken.
int PartsInLog(const LogCapture& log) {
    for (const std::string& line : log.lines()) {
        const std::size_t at = line.find(" of them in ");
        if (line.rfind("Extract ", 0) == 0 && line.find(" blocks on ") != std::string::npos && at != std::string::npos) {
            return std::atoi(line.c_str() + at + 12);
        }
    }
    return -1;
}

ByteReader ReaderOf(const std::string& bytes) {
    return [&bytes](std::uint64_t offset, std::size_t size, std::string& out) {
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        out = bytes.substr(offset, size);
        return true;
    };
}

// No error, and one progress stream that only grows up to 100.
void ExpectCleanRun(const HookRecord& record) {
    EXPECT_TRUE(record.errors.empty());
    ASSERT_FALSE(record.progress.empty());
    EXPECT_TRUE(std::is_sorted(record.progress.begin(), record.progress.end()));
    EXPECT_EQ(std::adjacent_find(record.progress.begin(), record.progress.end()), record.progress.end());
    EXPECT_EQ(record.progress.back(), 100u);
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
            ExpectCleanRun(record);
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

TEST(BlockExtraction, PartsOfBlocksDecodedFromResetPointsGiveSevenZipsTree) {
    // 7-Zip's fast level on two threads puts a dictionary reset every MiB
    // of a block; on one thread it puts none.
    TempDir dir;
    const std::vector<std::string> items = MakeTextTree(dir, "product");
    enum class Route { Parts, WholeBlocks, OneAfterAnother };
    const struct {
        const char* name;
        std::vector<std::string> switches;
        Route route;
    } archives[] = {
        {"several blocks with reset points", {"-mx1", "-mmt2", "-ms=8m"}, Route::Parts},
        {"one block with reset points", {"-mx1", "-mmt2", "-ms=on", "-mf=off"}, Route::Parts},
        {"several blocks without reset points", {"-mx1", "-mmt1", "-ms=8m"}, Route::WholeBlocks},
        {"one block without reset points", {"-mx1", "-mmt1", "-ms=on", "-mf=off"}, Route::OneAfterAnother},
    };
    for (std::size_t a = 0; a < std::size(archives); ++a) {
        const auto& archive = archives[a];
        SCOPED_TRACE(archive.name);
        const std::string path = dir.Path("a" + std::to_string(a) + ".7z");
        ASSERT_TRUE(Pack7zz(dir.Path("product"), path, items, archive.switches));
        const std::string reference = dir.Path("reference" + std::to_string(a));
        ASSERT_EQ(Shell("7zz x -bso0 -bsp0 '-o" + reference + "' '" + path + "'"), "");

        const std::string bytes = TempDir::ReadFile(path);
        BlockPlan plan;
        const bool planned = plan.Make(bytes.size(), ReaderOf(bytes));
        EXPECT_EQ(planned, archive.route != Route::OneAfterAnother);
        if (archive.route == Route::Parts) {
            // Jobs cover every entry once, in order; some part's last file
            // runs past the reset point the next part begins decoding at.
            const auto& jobs = plan.jobs();
            EXPECT_EQ(jobs.front().begin, plan.firstData());
            EXPECT_EQ(jobs.back().end, plan.layout().entries().size());
            bool spans = false;
            for (std::size_t j = 0; j + 1 < jobs.size(); ++j) {
                EXPECT_EQ(jobs[j].end, jobs[j + 1].begin);
                if (!jobs[j + 1].part || jobs[j + 1].block != jobs[j].block) continue;
                const auto& points = plan.resetPoints(jobs[j].block);
                const std::uint64_t next = plan.layout().entries()[jobs[j + 1].begin].offset;
                spans = spans || points[ResetPointBefore(points, next)].unpacked < next;
            }
            EXPECT_TRUE(spans);
            EXPECT_TRUE(std::is_sorted(plan.order().begin(), plan.order().end(), [&](std::size_t l, std::size_t r) {
                return jobs[l].cost > jobs[r].cost;
            }));
        }

        const std::string wrapped = dir.WriteFile("wrapped.bin", "front matter" + bytes + "tail");
        const std::vector<std::vector<std::string>> runs{{"x", path}, {"x", wrapped, "-range=12:" + std::to_string(bytes.size())}};
        for (std::size_t run = 0; run < runs.size(); ++run) {
            LogCapture log;
            HookRecord record;
            const std::string out = dir.Path("out" + std::to_string(a) + "-" + std::to_string(run));
            std::vector<std::string> arguments = runs[run];
            arguments.push_back("-o" + out);
            EXPECT_EQ(RunFrontEnd(arguments, record), kArchiveExitOk);
            const int parts = PartsInLog(log);
            switch (archive.route) {
            case Route::Parts: EXPECT_GE(parts, 2); break;
            case Route::WholeBlocks: EXPECT_EQ(parts, 0); break;
            case Route::OneAfterAnother: EXPECT_FALSE(TookBlockRoute(log)); break;
            }
            EXPECT_EQ(TreeDifferences(reference, out), std::vector<std::string>{});
            ExpectCleanRun(record);
        }
        // Testing reads every part and writes nothing.
        LogCapture log;
        HookRecord record;
        EXPECT_EQ(RunFrontEnd({"t", path}, record), kArchiveExitOk);
        EXPECT_TRUE(record.errors.empty());
    }
}

TEST(BlockExtraction, ProgramsUnderTheX86FilterAreCutIntoPartsAndGiveSevenZipsTree) {
    // 7-Zip's fast level puts programs in a block of their own under its x86
    // filter, with a reset point every MiB: that block is cut into parts too,
    // and every program comes out as 7-Zip writes it.
    TempDir dir;
    std::vector<std::string> libraries;
    for (const auto& item : std::filesystem::directory_iterator("/usr/lib/x86_64-linux-gnu")) {
        if (item.is_regular_file() && !item.is_symlink() && item.path().filename().string().find(".so") != std::string::npos &&
            item.file_size() > 200000 && item.file_size() < 1500000) {
            libraries.push_back(item.path().string());
        }
    }
    std::sort(libraries.begin(), libraries.end());
    std::size_t total = 0;
    for (const std::string& library : libraries) {
        if (total > (std::size_t{12} << 20)) break;
        const std::string bytes = TempDir::ReadFile(library);
        dir.WriteFile("product/lib/" + std::filesystem::path(library).filename().string(), bytes);
        total += bytes.size();
    }
    ASSERT_GT(total, std::size_t{8} << 20);
    dir.WriteFile("product/doc/manual.txt", Words(3000000, 7));
    const std::string path = dir.Path("programs.7z");
    ASSERT_TRUE(Pack7zz(dir.Path("product"), path, {"doc", "lib"}, {"-mx1", "-mmt2"}));
    const std::string reference = dir.Path("reference");
    ASSERT_EQ(Shell("7zz x -bso0 -bsp0 '-o" + reference + "' '" + path + "'"), "");

    const std::string bytes = TempDir::ReadFile(path);
    BlockPlan plan;
    ASSERT_TRUE(plan.Make(bytes.size(), ReaderOf(bytes)));
    std::size_t filteredParts = 0;
    for (const BlockPlan::Job& job : plan.jobs()) {
        filteredParts += job.part && plan.layout().blocks()[job.block].lzma2X86 ? 1 : 0;
    }
    EXPECT_GE(filteredParts, 2u);

    for (const char* command : {"x", "t"}) {
        SCOPED_TRACE(command);
        LogCapture log;
        HookRecord record;
        std::vector<std::string> arguments{command, path};
        if (std::string(command) == "x") arguments.push_back("-o" + dir.Path("out"));
        EXPECT_EQ(RunFrontEnd(arguments, record), kArchiveExitOk);
        EXPECT_GE(PartsInLog(log), static_cast<int>(filteredParts));
        EXPECT_TRUE(record.errors.empty());
    }
    EXPECT_EQ(TreeDifferences(reference, dir.Path("out")), std::vector<std::string>{});
}

TEST(BlockExtraction, ADamagedChunkFailsOnlyTheFilesItsStretchFeeds) {
    // One block cut into parts; bytes inside one coded chunk are spoilt.
    // Files whose data lies outside the stretch from the reset point before
    // the damage to the next one are written; the others are written whole
    // or removed, never left wrong; the result is that of any damaged item.
    TempDir dir;
    std::vector<std::string> names;
    std::vector<std::string> contents;
    for (unsigned i = 0; i < 80; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        contents.push_back(Words(120000 + (i * 7919) % 200000, 500 + i));
        dir.WriteFile("product/" + names.back(), contents.back());
    }
    const std::string path = dir.Path("a.7z");
    ASSERT_TRUE(Pack7zz(dir.Path("product"), path, names, {"-mx1", "-mmt2", "-ms=on"}));
    std::string bytes = TempDir::ReadFile(path);
    BlockPlan plan;
    ASSERT_TRUE(plan.Make(bytes.size(), ReaderOf(bytes)));
    ASSERT_EQ(plan.layout().blocks().size(), 1u);
    const std::vector<Lzma2ResetPoint>& points = plan.resetPoints(0);
    ASSERT_GT(points.size(), 6u);
    const std::size_t damaged = points.size() / 2;
    const std::uint64_t from = points[damaged - 1].unpacked;
    const std::uint64_t to = points[damaged].unpacked;
    const std::uint64_t at = plan.layout().blocks()[0].packOffset + points[damaged - 1].packed + 200;
    for (std::uint64_t i = at; i < at + 32; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    dir.WriteFile("damaged.7z", bytes);

    LogCapture log;
    HookRecord record;
    EXPECT_EQ(RunFrontEnd({"x", dir.Path("damaged.7z"), "-o" + dir.Path("out")}, record), kArchiveExitFatal);
    EXPECT_GT(PartsInLog(log), 1);
    int removed = 0;
    for (const SevenZipLayout::Entry& entry : plan.layout().entries()) {
        SCOPED_TRACE(entry.name);
        const std::size_t index = std::find(names.begin(), names.end(), entry.name) - names.begin();
        ASSERT_LT(index, names.size());
        const bool outside = entry.offset + entry.size <= from || entry.offset >= to;
        struct stat info {};
        if (lstat(dir.Path("out/" + entry.name).c_str(), &info) == 0) {
            EXPECT_EQ(TempDir::ReadFile(dir.Path("out/" + entry.name)), contents[index]);
        } else {
            EXPECT_FALSE(outside);
            EXPECT_TRUE(log.Contains("Extract removed : " + entry.name + ".\n"));
            ++removed;
        }
    }
    EXPECT_GT(removed, 0);
    ASSERT_GE(record.errors.size(), 2u);
    EXPECT_EQ(std::count(record.errors.begin(), record.errors.end(), kExtractErrorData),
              static_cast<long>(record.errors.size()) - 1);
    EXPECT_EQ(record.errors.back(), kExtractErrorArchiveErrors);
}
