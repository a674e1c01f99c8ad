/*
 * Checks the packager's archiver, the 7z method check and the progress reader. A packed product
 * must put its links in a block of their own after the data blocks, must use only methods the
 * installer knows, and must unpack through the installer's archive front end. Archives made by the
 * 7zz program with other methods are checked to be reported, along with an error text. The
 * progress reader is fed 7-Zip's backspace-separated text in arbitrary pieces and must keep its
 * figures from falling back or going past the totals.
 */
#include "ProductArchiver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "PackProgress.h"
#include "install/ArchiveFrontEnd.h"
#include "install/SevenZipLayout.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Seeded so the unpacked data can be compared with a fresh copy made from the same seed.
std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

SevenZipLayout ReadLayout(const std::string& path) {
    const std::string bytes = TempDir::ReadFile(path);
    SevenZipLayout layout;
    layout.Read(bytes.size(), [&](std::uint64_t offset, std::size_t size, std::string& out) {
        // Written as size greater than the bytes left rather than offset plus size, so a huge
        // request cannot wrap around and pass the check.
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        out = bytes.substr(offset, size);
        return true;
    });
    return layout;
}

}  // namespace

TEST(ProductArchiver, BlocksForEveryCoreKnownMethodsAndLinksLast) {
    TempDir dir;
    // Two blocks of incompressible data, a program, and links.
    dir.WriteFile("product/data/d.bin", Noise(56 << 20, 1));
    // A real executable file gives the product a program entry with genuine machine code.
    dir.WriteFile("product/bin/tool", TempDir::ReadFile("/usr/bin/7zz"));
    ::chmod(dir.Path("product/bin/tool").c_str(), 0755);
    ASSERT_EQ(::symlink("tool", dir.Path("product/bin/tool-link").c_str()), 0);
    ASSERT_EQ(::symlink("../bin", dir.Path("product/data/bin-link").c_str()), 0);
    std::FILE* progress = std::tmpfile();
    ProductArchiver archiver(1, progress);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(archiver.Pack(dir.Path("product"), dir.Path("a.7z"))) << archiver.error();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string error;
    EXPECT_TRUE(ProductArchiver::UsesOnlyKnownMethods(dir.Path("a.7z"), error)) << error;
    const SevenZipLayout layout = ReadLayout(dir.Path("a.7z"));
    // At least the two data blocks plus the link block.
    ASSERT_GE(layout.blocks().size(), 3u);
    // The links get a block of their own, made last.
    int linkBlock = -1;
    int links = 0;
    for (const SevenZipLayout::Entry& entry : layout.entries()) {
        if (!entry.isLink) continue;
        ++links;
        // The first link fixes the block that every other link must share and no data entry may
        // use.
        if (linkBlock < 0) linkBlock = entry.block;
        EXPECT_EQ(entry.block, linkBlock) << entry.name;
    }
    for (const SevenZipLayout::Entry& entry : layout.entries()) {
        if (entry.hasData && !entry.isLink) {
            EXPECT_NE(entry.block, linkBlock) << entry.name;
        }
    }
    EXPECT_EQ(links, 2);

    // The installer extracts it a block per worker.
    LogCapture log;
    std::vector<std::string> arguments{"installer", "x", dir.Path("a.7z"), "-o" + dir.Path("out")};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The installer's front end is called in process with argc 4, as if run from a command line.
    EXPECT_EQ(ArchiveFrontEndMain(4, argv.data(), nullptr, nullptr, nullptr), kArchiveExitOk);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // Only the front end's log shows that the blocks were spread over workers.
        return line.find(" blocks on ") != std::string::npos;
    }));
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/data/d.bin")), Noise(56 << 20, 1));
    EXPECT_EQ(std::filesystem::read_symlink(dir.Path("out/bin/tool-link")), "tool");

    // Not a terminal: plain lines, ending with the sizes and the ratio.
    std::rewind(progress);
    std::string printed;
    char line[512];
    while (std::fgets(line, sizeof line, progress) != nullptr) printed += line;
    std::fclose(progress);
    // The progress stream is a temporary file, not a terminal, so no carriage-return redraws may
    // appear.
    EXPECT_EQ(printed.find('\r'), std::string::npos);
    EXPECT_NE(printed.find("packed 2 files: "), std::string::npos) << printed;
    const std::size_t took = printed.find(" of the product) in ");
    ASSERT_NE(took, std::string::npos) << printed;
    // The time of the whole packing run, not of the last line's making.
    EXPECT_NEAR(std::atof(printed.c_str() + took + 20), seconds, 1.0) << printed;
}

TEST(ProductArchiver, AMissingOrEmptyFolderFailsAndLeavesNoArchive) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path("empty"));
    for (const char* folder : {"missing", "empty"}) {
        ProductArchiver archiver(1);
        EXPECT_FALSE(archiver.Pack(dir.Path(folder), dir.Path("a.7z"))) << folder;
        EXPECT_FALSE(archiver.error().empty());
        EXPECT_FALSE(std::filesystem::exists(dir.Path("a.7z")));
    }
}

TEST(ProductArchiver, MethodsTheInstallerCannotDecodeAreFound) {
    TempDir dir;
    dir.WriteFile("product/a.txt", std::string(100000, 'a'));
    const struct {
        const char* method;
        bool known;
    } cases[] = {{"-m0=LZMA2", true}, {"-m0=LZMA", true}, {"-m0=Copy", true},
                 {"-m0=PPMd", false}, {"-m0=ARM64 -m1=LZMA2", false}, {"-m0=BZip2", false}};
    for (const auto& c : cases) {
        // The case's index in the table names each archive m0 to m5, keeping every archive apart.
        const std::string archive = dir.Path(std::string("m") + std::to_string(&c - cases) + ".7z");
        ASSERT_EQ(std::system(("cd '" + dir.Path("product") + "' && 7zz a -bso0 -bsp0 " + c.method + " '" + archive +
                               "' a.txt")
                                  .c_str()),
                  0);
        std::string error;
        EXPECT_EQ(ProductArchiver::UsesOnlyKnownMethods(archive, error), c.known) << c.method;
        // An error text is filled in exactly when a method is unknown.
        EXPECT_EQ(error.empty(), c.known) << error;
    }
}

TEST(PackProgress, ReadsSevenZipsProgressTextInAnyPieces) {
    PackProgress progress(nullptr, 1000, 50);
    // As 7-Zip writes it: updates separated by backspaces, cut anywhere.
    const std::string text = "0M Scan\b\b\b\b  0%\b\b\b\b  3% + bin/a\b\b\b 17% 12 + bin/b\b\b\b 4";
    for (std::size_t i = 0; i < text.size(); i += 3) progress.Feed(text.substr(i, 3));
    EXPECT_EQ(progress.percent(), 17u);
    EXPECT_EQ(progress.files(), 12u);
    // The " 4" left over from the cut text joins "2%" to give 42%; 41% and 12% are lower, and 999
    // files passes the total, so only 31 is taken.
    progress.Feed("2% 30 + x\b 41% 999 + y\b 12% 31\b");  // figures never fall back or pass the totals
    EXPECT_EQ(progress.percent(), 42u);
    EXPECT_EQ(progress.files(), 31u);
    // 50 MB over 10 seconds is 5.0 MB/s, and the 150 MB left at that speed take 30 s.
    EXPECT_EQ(PackProgress::Describe(50'000'000, 200'000'000, 10, 40, 10),
              "50.0 MB of 200.0 MB, 10 of 40 files, 5.0 MB/s, 30 s left");
}
