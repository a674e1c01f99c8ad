#include "install/ArchiveFrontEnd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ArchiveFixture.h"
#include "FrontEndRun.h"
#include "install/I7zFileInfoCallback.h"
#include "support/TempDir.h"

namespace {

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A copy of an archive with bytes flipped in the middle of its packed data.
std::string Damage(std::string archive) {
    for (std::size_t i = archive.size() / 3; i < archive.size() / 3 + 64; ++i) archive[i] = static_cast<char>(~archive[i]);
    return archive;
}

TEST(ArchiveFrontEnd, ExtractsEveryCompressionMethodExactly) {
    const std::vector<ArchiveItem> items = SampleProductItems();
    for (const char* method : {"lzma2", "lzma1", "ppmd", "bzip2", "deflate", "store"}) {
        SCOPED_TRACE(method);
        TempDir dir;
        ASSERT_TRUE(Write7z(dir.Path("product.7z"), items, method));
        HookRecord record;
        EXPECT_EQ(RunFrontEnd({"x", dir.Path("product.7z"), "-o" + dir.Path("out/new folder")}, record), kArchiveExitOk);
        EXPECT_TRUE(record.errors.empty());
        EXPECT_EQ(CompareExtracted(dir.Path("out/new folder"), items), std::vector<std::string>{});
        ASSERT_FALSE(record.progress.empty());
        EXPECT_EQ(record.progress.back(), 100u);
        EXPECT_TRUE(std::is_sorted(record.progress.begin(), record.progress.end()));
        EXPECT_GT(record.progress.front(), 0u);
    }
}

TEST(ArchiveFrontEnd, NothingButEmptyItemsSendsNoProgress) {
    TempDir dir;
    const std::vector<ArchiveItem> items{FolderItem("a"), FileItem("a/empty", ""), FolderItem("b/c")};
    ASSERT_TRUE(Write7z(dir.Path("empty.7z"), items, "lzma2"));
    HookRecord record;
    EXPECT_EQ(RunFrontEnd({"x", dir.Path("empty.7z"), "-o" + dir.Path("out")}, record), kArchiveExitOk);
    EXPECT_EQ(CompareExtracted(dir.Path("out"), items), std::vector<std::string>{});
    EXPECT_TRUE(record.progress.empty());
    EXPECT_TRUE(record.errors.empty());
}

TEST(ArchiveFrontEnd, RejectedCommandLines) {
    TempDir dir;
    const std::string archive = dir.WriteFile("a.7z", Make7z({FileItem("f", "x")}, "lzma2"));
    const std::vector<std::vector<std::string>> cases{
        {"x"},                                  // no archive
        {"e", archive, "-o" + dir.path()},      // only "x" and "t" are known
        {"x", archive, "-q"},                   // unknown switch
        {"x", archive, archive},                // two archives
        {"x", "-o" + dir.path()},               // a folder but no archive
        {"x", archive, "-o"},                   // a switch without its folder
        {"x", archive, "-range=12"},            // a range without its size
        {"x", archive, "-range=:12"},
        {"x", archive, "-range=1:2x"},
        {"x", archive, "-range=-1:2"},
    };
    for (const auto& arguments : cases) {
        HookRecord record;
        EXPECT_EQ(RunFrontEnd(arguments, record), kArchiveExitCommandLine) << arguments.size();
        EXPECT_EQ(record.errors, std::vector<int>{kExtractErrorStopped});
    }
}

// An archive inside a larger file (a setup package) is read from its own
// bytes only: what lies before and after it is never taken for archive data.
TEST(ArchiveFrontEnd, ARangeReadsTheArchiveWhereItLies) {
    TempDir dir;
    const std::vector<ArchiveItem> items{FileItem("a.txt", TextBytes(300000)), FileItem("b.bin", RandomBytes(70000, 3))};
    const std::string archive = Make7z(items, "lzma2");
    const std::string before(8192, 'B');
    const std::string after = Make7z({FileItem("other.txt", "not this one")}, "store");
    const std::string package = dir.WriteFile("package.exe", before + archive + after);
    const std::string range = "-range=" + std::to_string(before.size()) + ":" + std::to_string(archive.size());

    HookRecord record;
    ASSERT_EQ(RunFrontEnd({"x", package, "-o" + dir.Path("out"), range}, record), kArchiveExitOk);
    EXPECT_EQ(CompareExtracted(dir.Path("out"), items), std::vector<std::string>{});
    EXPECT_FALSE(Exists(dir.Path("out/other.txt")));
    ASSERT_FALSE(record.progress.empty());
    EXPECT_EQ(record.progress.back(), 100u);

    const struct {
        const char* label;
        std::string range;
        int exitCode;
    } failing[] = {
        {"cut short", "-range=" + std::to_string(before.size()) + ":" + std::to_string(archive.size() - 100),
         kArchiveExitFatal},
        {"past the end of the file", "-range=" + std::to_string(before.size()) + ":" + std::to_string(archive.size() + after.size() + 1),
         kArchiveExitFatal},
        {"offset past the end", "-range=99999999:1", kArchiveExitFatal},
        {"not at the archive", "-range=0:" + std::to_string(archive.size()), kArchiveExitFatal},
    };
    for (const auto& f : failing) {
        HookRecord failed;
        EXPECT_EQ(RunFrontEnd({"x", package, "-o" + dir.Path(f.label), f.range}, failed), f.exitCode) << f.label;
        EXPECT_FALSE(failed.errors.empty()) << f.label;
    }
}

// Archives made by 7-Zip that the library cannot read: the methods it lacks
// are damaged items, named by their method; an archive that needs a
// password says so (260), whether its items or its headers are encrypted.
// "t" reads every entry the same way and writes nothing.
TEST(ArchiveFrontEnd, ArchivesOfSevenZipItselfThatCannotBeRead) {
    TempDir dir;
    dir.WriteFile("product/program.bin", RandomBytes(50000, 4));
    dir.WriteFile("product/notes.txt", TextBytes(20000));
    const struct {
        const char* name;
        std::vector<std::string> switches;
        std::vector<int> errors;
        std::string entry;
        std::string reason;
    } cases[] = {
        {"arm64", {"-mf=ARM64"}, {kExtractErrorData, kExtractErrorData, kExtractErrorArchiveErrors}, "product/", "method ARM64"},
        {"riscv", {"-mf=RISCV"}, {kExtractErrorData, kExtractErrorData, kExtractErrorArchiveErrors}, "product/", "method RISCV"},
        {"deflate64", {"-m0=Deflate64"}, {kExtractErrorData, kExtractErrorData, kExtractErrorArchiveErrors}, "product/",
         "method Deflate64"},
        {"items encrypted", {"-psecret"}, {kExtractErrorNeedsPassword}, "product/", "needs a password"},
        {"headers encrypted", {"-psecret", "-mhe=on"}, {kExtractErrorNeedsPassword}, "", "needs a password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = dir.Path(std::string(c.name) + ".7z");
        ASSERT_TRUE(Pack7zz(dir.path(), archive, {"product"}, c.switches));
        for (const char* command : {"x", "t"}) {
            SCOPED_TRACE(command);
            const std::string out = dir.Path(std::string("out-") + c.name + command);
            HookRecord record;
            std::vector<std::string> arguments{"/installer", command, archive, "-o" + out};
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ArchiveFrontEnd frontEnd(&record, HookRecord::Error, HookRecord::Progress);
            EXPECT_EQ(frontEnd.Run(static_cast<int>(arguments.size()), argv.data()), kArchiveExitFatal);
            EXPECT_EQ(record.errors, c.errors);
            ASSERT_TRUE(frontEnd.failed());
            EXPECT_EQ(frontEnd.failure().entry.rfind(c.entry, 0), 0u) << frontEnd.failure().entry;
            EXPECT_NE(frontEnd.failure().reason.find(c.reason), std::string::npos) << frontEnd.failure().reason;
            if (std::string(command) == "t") {
                EXPECT_FALSE(Exists(out));
            }
        }
    }
    // The same product with 7-Zip's default settings is read whole by both commands.
    const std::string plain = dir.Path("plain.7z");
    ASSERT_TRUE(Pack7zz(dir.path(), plain, {"product"}));
    HookRecord tested;
    EXPECT_EQ(RunFrontEnd({"t", plain}, tested), kArchiveExitOk);
    EXPECT_TRUE(tested.errors.empty());
    EXPECT_FALSE(Exists(dir.Path("product-out")));
    HookRecord extracted;
    ASSERT_EQ(RunFrontEnd({"x", plain, "-o" + dir.Path("plain")}, extracted), kArchiveExitOk);
    EXPECT_EQ(TempDir::ReadFile(dir.Path("plain/product/program.bin")), RandomBytes(50000, 4));
}

TEST(ArchiveFrontEnd, DamagedItemIsADataErrorAndTheRunFails) {
    TempDir dir;
    const std::vector<ArchiveItem> items{FileItem("big.txt", TextBytes(1 << 20)), FileItem("second.bin", RandomBytes(100000, 5))};
    for (const char* method : {"lzma2", "bzip2", "store"}) {
        SCOPED_TRACE(method);
        const std::string archive = dir.WriteFile(std::string(method) + ".7z", Damage(Make7z(items, method)));
        HookRecord record;
        EXPECT_EQ(RunFrontEnd({"x", archive, "-o" + dir.Path(method)}, record), kArchiveExitFatal);
        ASSERT_GE(record.errors.size(), 2u);
        EXPECT_EQ(record.errors.front(), kExtractErrorData);
        EXPECT_EQ(record.errors.back(), kExtractErrorArchiveErrors);
        // The damaged file is not left at its declared size as if it were whole.
        EXPECT_FALSE(Exists(dir.Path(std::string(method) + "/big.txt")));
    }
}

// A folder stored read-only (by a Unix mode, or by the read-only attribute of
// another system) keeps the owner's full access, so the next installation
// into the same folder can replace what is inside; the other bits stay.
TEST(ArchiveFrontEnd, FoldersKeepTheOwnersAccess) {
    TempDir dir;
    const struct {
        const char* name;
        mode_t stored;
        mode_t extracted;
    } folders[] = {{"read-only", 0555, 0755}, {"owner-only", 0500, 0700}, {"writable", 0750, 0750}};
    for (const auto& f : folders) {
        dir.WriteFile(std::string("product/") + f.name + "/file.txt", "inside");
        ASSERT_EQ(chmod(dir.Path(std::string("product/") + f.name).c_str(), f.stored), 0);
    }
    const std::string archive = dir.Path("folders.7z");
    ASSERT_TRUE(Pack7zz(dir.Path("product"), archive, {"read-only", "owner-only", "writable"}));
    const mode_t mask = CurrentUmask();
    for (int run = 0; run < 2; ++run) {  // the second run replaces the files inside
        HookRecord record;
        ASSERT_EQ(RunFrontEnd({"x", archive, "-o" + dir.Path("out")}, record), kArchiveExitOk) << run;
    }
    for (const auto& f : folders) {
        struct stat info {};
        ASSERT_EQ(stat(dir.Path(std::string("out/") + f.name).c_str(), &info), 0) << f.name;
        EXPECT_EQ(info.st_mode & 0777, f.extracted & ~mask) << f.name;
        EXPECT_EQ(TempDir::ReadFile(dir.Path(std::string("out/") + f.name + "/file.txt")), "inside");
    }
}

TEST(ArchiveFrontEnd, FilesThatAreNoArchivesAndMissingOnes) {
    TempDir dir;
    const std::string text = dir.WriteFile("plain.txt", "not an archive at all");
    const std::string cut = dir.WriteFile("cut.7z", Make7z(SampleProductItems(), "lzma2").substr(0, 5000));
    const struct {
        std::string archive;
        int error;
    } cases[] = {
        {text, kExtractErrorArchiveErrors},
        {cut, kExtractErrorArchiveErrors},
        {dir.Path("missing.7z"), kExtractErrorFatal},
    };
    for (const auto& c : cases) {
        HookRecord record;
        EXPECT_EQ(RunFrontEnd({"x", c.archive, "-o" + dir.Path("out")}, record), kArchiveExitFatal) << c.archive;
        ASSERT_FALSE(record.errors.empty()) << c.archive;
        EXPECT_EQ(record.errors.back(), c.error) << c.archive;
    }
}

TEST(ArchiveFrontEnd, AnOutputFolderThatCannotBeMadeIsFatal) {
    TempDir dir;
    const std::string archive = dir.WriteFile("a.7z", Make7z({FileItem("f", "x")}, "lzma2"));
    dir.WriteFile("plain", "a file where a folder should be");
    HookRecord record;
    EXPECT_EQ(RunFrontEnd({"x", archive, "-o" + dir.Path("plain/sub")}, record), kArchiveExitFatal);
    EXPECT_EQ(record.errors, std::vector<int>{kExtractErrorFatal});
}

TEST(ArchiveFrontEnd, HostileEntriesAreRefusedAndNothingOutsideIsTouched) {
    TempDir dir;
    const std::string outside = dir.WriteFile("outside/victim.txt", "original");
    // A link already in the folder is replaced by an entry of its name, never written through.
    std::filesystem::create_directories(dir.Path("out"));
    ASSERT_EQ(symlink(outside.c_str(), dir.Path("out/old-link").c_str()), 0);
    const std::vector<ArchiveItem> items{
        FileItem("good/first.txt", "kept"),
        FileItem("../outside/victim.txt", "overwritten"),
        FileItem("good/../../outside/victim.txt", "overwritten"),
        FileItem(dir.Path("outside/victim.txt"), "overwritten"),
        LinkItem("escape", "../outside"),
        LinkItem("good/absolute", dir.Path("outside")),
        LinkItem("good/climb", "sub/../../.."),
        LinkItem("inner", "good"),
        FileItem("inner/through-link.txt", "written through a link"),
        FileItem("good/last.txt", "kept too"),
        FileItem("old-link", "replaces the link"),
    };
    ASSERT_TRUE(Write7z(dir.Path("hostile.7z"), items, "lzma2"));
    HookRecord record;
    EXPECT_EQ(RunFrontEnd({"x", dir.Path("hostile.7z"), "-o" + dir.Path("out")}, record), kArchiveExitFatal);

    EXPECT_EQ(TempDir::ReadFile(outside), "original");
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/good/first.txt")), "kept");
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/good/last.txt")), "kept too");
    EXPECT_TRUE(Exists(dir.Path("out/inner")));  // a link inside the folder is fine
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/old-link")), "replaces the link");
    for (const char* refused : {"out/escape", "out/good/absolute", "out/good/climb", "out/good/through-link.txt"}) {
        EXPECT_FALSE(Exists(dir.Path(refused))) << refused;
    }
    const std::vector<int> expected{261, 261, 261, 261, 261, 261, 261, 262};
    EXPECT_EQ(record.errors, expected);
}

TEST(ArchiveFrontEnd, AFolderEntryReplacesALinkOfItsName) {
    // A link already in the install folder (left by an earlier product, or
    // planted) under the name of one of the archive's folders: the folder
    // entry removes the link, never follows it, and everything below is
    // written into the new folder. The folder the link named keeps its mode,
    // its time and its contents.
    TempDir dir;
    const std::string outside = dir.Path("elsewhere");
    std::filesystem::create_directories(outside);
    ASSERT_EQ(chmod(outside.c_str(), 0750), 0);
    const timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, outside.c_str(), times, 0), 0);
    std::filesystem::create_directories(dir.Path("out"));
    ASSERT_EQ(symlink("../elsewhere", dir.Path("out/plugins").c_str()), 0);
    // Made by 7-Zip, as a maker would pack the product.
    dir.WriteFile("product/plugins/x.txt", "plug-in");
    dir.WriteFile("product/kept.txt", "k");
    ASSERT_TRUE(Pack7zz(dir.Path("product"), dir.Path("a.7z"), {"plugins", "kept.txt"}));
    HookRecord record;
    EXPECT_EQ(RunFrontEnd({"x", dir.Path("a.7z"), "-o" + dir.Path("out")}, record), kArchiveExitOk);

    struct stat info {};
    ASSERT_EQ(lstat(dir.Path("out/plugins").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/plugins/x.txt")), "plug-in");
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/kept.txt")), "k");
    ASSERT_EQ(stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(info.st_mtime, 1500000000);
    EXPECT_FALSE(Exists(outside + "/x.txt"));
    EXPECT_TRUE(record.errors.empty());
}

TEST(ArchiveFrontEnd, ALinkEntryThenAFolderOfItsNameGivesAFolder) {
    // The archive itself first makes a link and then a folder of the same
    // name: the folder replaces the link, and the file below lands in it,
    // not in the folder the link named.
    TempDir dir;
    ASSERT_TRUE(Write7zInOrder(dir.Path("a.7z"), {FolderItem("target"), LinkItem("s", "target"), FolderItem("s"),
                                                  FileItem("s/f.txt", "f")}));
    HookRecord record;
    EXPECT_EQ(RunFrontEnd({"x", dir.Path("a.7z"), "-o" + dir.Path("out")}, record), kArchiveExitOk);
    struct stat info {};
    ASSERT_EQ(lstat(dir.Path("out/s").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/s/f.txt")), "f");
    EXPECT_FALSE(Exists(dir.Path("out/target/f.txt")));
    EXPECT_TRUE(record.errors.empty());
}

TEST(ArchiveFrontEnd, AFolderEntryNeverRemovesAFolderOrWritesThroughALinkAboveIt) {
    // Only the link of the folder's own name is replaced: a folder already
    // there keeps its contents, and a link on the way to the folder entry
    // still refuses the entry and everything below it.
    TempDir dir;
    std::filesystem::create_directories(dir.Path("elsewhere"));
    dir.WriteFile("out/existing/old.txt", "old");
    ASSERT_EQ(symlink("../elsewhere", dir.Path("out/via").c_str()), 0);
    ASSERT_TRUE(Write7z(dir.Path("a.7z"),
                        {FolderItem("existing"), FileItem("existing/new.txt", "new"), FolderItem("via/inner"),
                         FileItem("via/inner/f.txt", "f")},
                        "lzma2"));
    HookRecord record;
    EXPECT_EQ(RunFrontEnd({"x", dir.Path("a.7z"), "-o" + dir.Path("out")}, record), kArchiveExitFatal);
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/existing/old.txt")), "old");
    EXPECT_EQ(TempDir::ReadFile(dir.Path("out/existing/new.txt")), "new");
    EXPECT_FALSE(Exists(dir.Path("elsewhere/inner")));
    struct stat info {};
    ASSERT_EQ(lstat(dir.Path("out/via").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(record.errors, (std::vector<int>{kExtractErrorData, kExtractErrorData, kExtractErrorArchiveErrors}));
}

TEST(ArchiveFrontEnd, ProgramsKeepTheirModeButNeverSetUserId) {
    TempDir dir;
    const std::vector<ArchiveItem> items{FileItem("tool", "#!/bin/sh\n", 04755), FileItem("data", "d", 0640)};
    ASSERT_TRUE(Write7z(dir.Path("modes.7z"), items, "lzma2"));
    HookRecord record;
    ASSERT_EQ(RunFrontEnd({"x", dir.Path("modes.7z"), "-o" + dir.Path("out")}, record), kArchiveExitOk);
    struct stat info {};
    ASSERT_EQ(stat(dir.Path("out/tool").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755 & ~static_cast<mode_t>(umask(umask(0))));
    ASSERT_EQ(stat(dir.Path("out/data").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0700, 0600u);
}

}  // namespace
