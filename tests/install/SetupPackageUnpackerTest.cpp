/*
 * Tests unpacking a setup package, a file that holds a 7z archive, an uninstaller and an info
 * block at offsets the package records. The fixture gives each test a sandboxed home, a root
 * prefix through MSS_ROOT_PREFIX, a work folder and an empty TMPDIR, and it resets the global
 * install result code. Tests call UnpackSetupPackage, or a SetupPackageUnpacker with a chosen
 * memory limit. They then check the HRESULT, the global result code and its name, the installed
 * path, the extracted files, the notify events and the captured log lines. The range, route and
 * naming rules are also tested on their own.
 */
#include "install/SetupPackageUnpacker.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "ArchiveFixture.h"
#include "PackageFixture.h"
#include "install/InstallResult.h"
#include "support/LogCapture.h"
#include "support/SandboxHome.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using Events = std::vector<std::tuple<int, int, int>>;

// Uses lstat, so a dangling symbolic link counts as existing and a link is never followed.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Returns false when the folder cannot be opened, so a missing folder does not pass as empty.
bool IsEmptyFolder(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    int count = 0;
    while (const dirent* entry = readdir(dir)) count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    closedir(dir);
    return count == 0;
}

// Whether the wanted lines appear in this order among the log lines.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    // Each search starts just after the previous match, so a wanted line that appears twice needs
    // two log lines. An empty wanted list always holds.
    auto at = lines.begin();
    for (const std::string& line : wanted) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end()) return false;
        ++at;
    }
    return true;
}

// Made once: compressing it is the slowest part of these tests.
const std::string& SampleArchive() {
    static const std::string archive = Make7z(SampleProductItems(), "lzma2");
    return archive;
}

class Unpacker : public ::testing::Test {
protected:
    // The result code is global, and resetting it here keeps one test's code out of the next test.
    Unpacker() { SetInstallResultCode(kInstallNoError); }

    // Where the default install folder lands for this process.
    std::string ProgramFiles() const {
        // The root user gets /opt under the root prefix, and any other user gets .local/opt under
        // the sandboxed home.
        return geteuid() == 0 ? root.path() + "/opt" : home.home() + "/.local/opt";
    }
    std::string WritePackage(const TestPackage& package) { return work.WriteFile("MirvakSeracStudio_x64.exe", package.bytes); }

    SandboxHome home;
    TempDir root;
    // Declared after root, since members are built in declaration order and this one reads
    // root.path().
    ScopedEnv rootPrefix{"MSS_ROOT_PREFIX", root.path()};
    TempDir work;
    TempDir temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path()};  // after every other folder, so that it starts empty
    const std::vector<ArchiveItem> items = SampleProductItems();
    // A reference to the static in SampleArchive, which outlives every fixture.
    const std::string& archive = SampleArchive();
    const std::string uninstaller = "#!/bin/sh\necho uninstalling\n";
    EventLog events;
    LogCapture log;
};

TEST(UnpackRules, RangesAreCheckedWithoutWrapping) {
    // The wrapping cases: max-10 plus 100 wraps to 89, which a plain sum-and-compare would put
    // inside 1000, and the rule must say outside. An empty range at the very end (100 in 100) is
    // inside, and one byte past it is not.
    const std::uint64_t max = ~std::uint64_t{0};
    const struct {
        std::uint64_t offset, size, length;
        bool inside;
    } cases[] = {
        {0, 0, 0, true},          {10, 90, 100, true},      {10, 91, 100, false},
        {100, 0, 100, true},      {101, 0, 100, false},     {max - 10, 100, 1000, false},
        {10, max - 5, 1000, false}, {max, max, max, false},  {0, max, max, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RangeInsideFile(c.offset, c.size, c.length), c.inside) << c.offset << "+" << c.size << " in " << c.length;
    }
}

TEST(UnpackRules, ArchivesAbove500MiBTakeTheFileRoute) {
    // The limit is inclusive: 524288000 bytes, exactly 500 MiB, still goes through memory, and one
    // byte more takes the file route.
    EXPECT_EQ(ChooseUnpackRoute(0), UnpackRoute::Memory);
    EXPECT_EQ(ChooseUnpackRoute(524288000), UnpackRoute::Memory);
    EXPECT_EQ(ChooseUnpackRoute(524288001), UnpackRoute::File);
    EXPECT_EQ(ChooseUnpackRoute(0x100000000ull), UnpackRoute::File);
    EXPECT_EQ(ChooseUnpackRoute(1250109064), UnpackRoute::File);
}

TEST(UnpackRules, ResultNames) {
    // Names come back exactly as spelled in the table. Any code outside it comes back as its
    // decimal text, negative ones included.
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {0, "NoError"},           {10000, "PointNull"},       {10001, "SetupFileError"},
        {10002, "DirWriteError"}, {10003, "MallocBrror"},     {10004, "InstallFileError"},
        {10005, "OpenFileError"}, {10006, "OffsetError"},     {10007, "ReadFileError"},
        {10008, "UnzipFileError"}, {-1, "-1"},                {13, "13"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstallResultName(c.code), c.name);
        // After the global code is set, GetInstallResultName must agree with InstallResultName for
        // the same code.
        SetInstallResultCode(c.code);
        EXPECT_EQ(GetInstallResultName(), c.name);
    }
}

TEST_F(Unpacker, IntoTheGivenFolderFromMemory) {
    const TestPackage package = BuildTestPackage(archive, uninstaller, SampleInfo());
    const std::string folder = work.Path("install/Serac Studio");  // made by the unpacker
    SetInstallResultCode(4711);  // success leaves the last code alone

    // Both trailing flags are true here. The uninstaller test below shows that the last one
    // decides whether uninstall.exe and its block file are written.
    ASSERT_EQ(UnpackSetupPackage(WritePackage(package), events.Notify(), folder, true, true), S_OK);

    EXPECT_EQ(CompareExtracted(folder, items), std::vector<std::string>{});
    EXPECT_EQ(TempDir::ReadFile(folder + "/uninstall.exe"), uninstaller);
    struct stat info {};
    ASSERT_EQ(stat((folder + "/uninstall.exe").c_str(), &info), 0);
    // The uninstaller gets the owner's execute bit.
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
    // uninstall.exe.bin holds the package's info block, byte for byte.
    EXPECT_EQ(TempDir::ReadFile(folder + "/uninstall.exe.bin"), package.Block());
    EXPECT_EQ(GetInstalledPath(), folder);
    EXPECT_EQ(GetInstallResultCode(), 4711);

    ASSERT_GE(events.events.size(), 3u);
    // Events open with (0, 0, 0) and close with (1, 0, 0). Between them comes kind 100 progress
    // ending at 100, with no kind 2 or kind 101 reports.
    EXPECT_EQ(events.events.front(), std::make_tuple(0, 0, 0));
    EXPECT_EQ(events.events.back(), std::make_tuple(1, 0, 0));
    EXPECT_EQ(events.ValuesOf(100).back(), 100);
    EXPECT_TRUE(events.ValuesOf(2).empty());
    EXPECT_TRUE(events.ValuesOf(101).empty());
    // These log lines must appear in this order, with other lines allowed between them. "use
    // buffer" marks the memory route.
    EXPECT_TRUE(InOrder(log.lines(), {"StrCpyW lpszProgram. \n", "lpszProgram path :" + folder + " \n",
                                      "Unpack file use buffer.\n", "Begin unpack file.\n", "Finish unpack file.\n",
                                      "Write uninstall file.\n", "Write uninstall bin.\n"}));
    EXPECT_TRUE(IsEmptyFolder(temp.path())) << "nothing is left in the temporary folder";
}

// Above the memory limit the archive is read where it lies in the package:
// nothing is copied to the temporary folder, not even while the extraction
// runs (an installer closed then would leave the copy behind for good).
TEST_F(Unpacker, FileRouteReadsTheArchiveInPlace) {
    const TestPackage package = BuildTestPackage(archive, uninstaller, SampleInfo());
    const std::string path = WritePackage(package);
    const std::string folder = work.Path("in-place");
    std::vector<bool> temporaryEmpty;
    // Records, on every progress event, whether the temporary folder is empty, so a copy of the
    // archive made only for the run would show up.
    const UnpackNotify notify = [&](int kind, int value, int reserved) {
        events.events.emplace_back(kind, value, reserved);
        if (kind == kUnpackProgress) temporaryEmpty.push_back(IsEmptyFolder(temp.path()));
    };
    // A limit one byte below the archive's size puts the archive over it, so the file route is
    // taken, as the "use File" log line checked below confirms.
    SetupPackageUnpacker unpacker({archive.size() - 1});
    ASSERT_EQ(unpacker.Unpack(path, notify, folder, true, true), S_OK);
    EXPECT_EQ(CompareExtracted(folder, items), std::vector<std::string>{});
    EXPECT_EQ(TempDir::ReadFile(folder + "/uninstall.exe"), uninstaller);
    EXPECT_EQ(TempDir::ReadFile(folder + "/uninstall.exe.bin"), package.Block());
    EXPECT_TRUE(InOrder(log.lines(), {"Unpack file use File.\n", "Begin unpack file.\n", "Write uninstall file.\n"}));
    ASSERT_FALSE(temporaryEmpty.empty());
    // Every sample must have found the temporary folder empty.
    EXPECT_EQ(std::count(temporaryEmpty.begin(), temporaryEmpty.end(), false), 0);
    EXPECT_EQ(events.ValuesOf(100).back(), 100);
    EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

TEST_F(Unpacker, BlockAndArchiveBoundaries) {
    const PackageInfo info = SampleInfo();
    // The block-at-end package is the base for the other two block cases, which are patched from
    // it.
    const TestPackage blockAtEnd = BuildTestPackage(archive, uninstaller, info, true);
    TestPackage blockPastEnd = blockAtEnd;
    // Moving the block's offset one byte later makes it end one byte past the file.
    blockPastEnd.PatchInfoOffset(blockAtEnd.infoOffset + 1);
    TestPackage blockWrapping = blockAtEnd;
    // An offset 100 below 2^64, so offset plus size wraps around.
    blockWrapping.PatchInfoOffset(~std::uint64_t{0} - 100);
    const TestPackage archiveAtEnd = BuildTestPackage(archive, "", info);
    TestPackage archivePastEnd = archiveAtEnd;
    // Declares one byte more than the archive holds.
    archivePastEnd.Patch(offsetof(PackageInfo, archiveSize), std::uint64_t{archive.size() + 1});
    TestPackage archiveWrapping = archiveAtEnd;
    archiveWrapping.Patch(offsetof(PackageInfo, archiveOffset), ~std::uint64_t{0} - 10);
    TestPackage tooShort;
    tooShort.bytes = std::string(39, 'x');

    const struct {
        const char* name;
        const TestPackage& package;
        int code;  // 0: success
    } cases[] = {
        {"block ends at the end of the file", blockAtEnd, 0},
        {"block ends one byte past it", blockPastEnd, kInstallOffsetError},
        {"block offset wraps", blockWrapping, kInstallOffsetError},
        {"too short to hold the offset", tooShort, kInstallOffsetError},
        {"archive ends at the end of the file", archiveAtEnd, 0},
        {"archive ends one byte past it", archivePastEnd, kInstallReadFileError},
        {"archive offset wraps", archiveWrapping, kInstallReadFileError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetInstallResultCode(kInstallNoError);
        events.events.clear();
        const std::string folder = work.Path(std::string("out/") + c.name);
        // Each case gets its own output folder under out/, named after the case.
        const HRESULT result = UnpackSetupPackage(WritePackage(c.package), events.Notify(), folder, true, true);
        if (c.code == 0) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(CompareExtracted(folder, items), std::vector<std::string>{});
            continue;
        }
        // Every refused range reports kind 2 with 10001 right after the opening event. The cases
        // differ only in the global code: OffsetError for the block and ReadFileError for the
        // archive.
        EXPECT_EQ(result, E_FAIL);
        EXPECT_EQ(GetInstallResultCode(), c.code);
        EXPECT_EQ(events.events, (Events{{0, 0, 0}, {2, 10001, 0}}));
        // No product file is written when a range is refused.
        EXPECT_FALSE(Exists(folder + "/bin"));
    }
    // The log names the offending offset and the file length, here for the block that ends one
    // byte past the file.
    EXPECT_TRUE(log.Contains("Offset error 10006  Offset - " + std::to_string(blockAtEnd.infoOffset + 1) +
                             "  file length- " + std::to_string(blockAtEnd.bytes.size()) + ".\n"));
}

// The package cut short by someone else while it is being extracted: a
// failed read on either route, never a crash and never a success. Stored
// entries hand the package's own bytes to the writes; compressed ones go
// through the decoder first.
TEST_F(Unpacker, APackageCutShortDuringTheExtractionFailsAsARead) {
    const struct {
        const char* compression;
        bool fileRoute;
    } cases[] = {{"lzma2", false}, {"store", false}, {"lzma2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.compression) + (c.fileRoute ? " file route" : " memory route"));
        // Two files of 3 << 20 random bytes each, so cutting the package a third of the way into
        // the archive leaves second.bin short of its bytes.
        const std::string bigArchive =
            Make7z({FileItem("first.bin", RandomBytes(3 << 20, 21)), FileItem("second.bin", RandomBytes(3 << 20, 22))},
                   c.compression);
        const TestPackage package = BuildTestPackage(bigArchive, uninstaller, SampleInfo());
        const std::string path = WritePackage(package);
        // The archive's place inside the package, found by searching the package for the archive's
        // bytes.
        const std::size_t archiveAt = package.bytes.find(bigArchive);
        ASSERT_NE(archiveAt, std::string::npos);
        bool cut = false;
        const UnpackNotify notify = [&](int kind, int, int) {
            if (kind == kUnpackProgress && !cut) {
                // Cuts the package on the first progress event only. cut turns true only when
                // truncate succeeded, so the check below proves the file really shrank during the
                // run.
                cut = ::truncate(path.c_str(), static_cast<off_t>(archiveAt + bigArchive.size() / 3)) == 0;
            }
        };
        SetInstallResultCode(kInstallNoError);
        // A limit of 0 sends this archive down the file route, and kMemoryRouteLimit keeps it in
        // memory.
        SetupPackageUnpacker unpacker({c.fileRoute ? 0 : kMemoryRouteLimit});
        const std::string folder = work.Path(std::string("cut-") + c.compression + (c.fileRoute ? "-file" : ""));
        EXPECT_EQ(unpacker.Unpack(path, notify, folder, true, true), E_FAIL);
        EXPECT_TRUE(cut);
        EXPECT_EQ(GetInstallResultCode(), kInstallUnzipFileError);
        if (!c.fileRoute) {
            // Only the memory route's failure is also checked by its log text.
            EXPECT_TRUE(log.Contains("UnZip error :Read package file error.\n"));
        }
        // second.bin must not come out whole, since its bytes lay past the cut.
        EXPECT_NE(TempDir::ReadFile(folder + "/second.bin"), RandomBytes(3 << 20, 22));
    }
}

TEST_F(Unpacker, MissingPackageAndNoPackagePath) {
    EXPECT_EQ(UnpackSetupPackage(work.Path("missing.exe"), events.Notify(), work.Path("out"), true, true), E_FAIL);
    // A missing package leaves -1 as the global code, and its name is that decimal text.
    EXPECT_EQ(GetInstallResultCode(), -1);
    EXPECT_EQ(GetInstallResultName(), "-1");
    EXPECT_EQ(events.events, (Events{{0, 0, 0}, {2, 10001, 0}}));
    EXPECT_TRUE(log.Contains("Open file error -1.\n"));

    events.events.clear();
    // An empty path is refused with E_POINTER before any event is sent.
    EXPECT_EQ(UnpackSetupPackage("", events.Notify(), work.Path("out"), true, true), E_POINTER);
    EXPECT_EQ(GetInstallResultName(), "PointNull");
    EXPECT_TRUE(events.events.empty());

    // An empty notification function is allowed.
    EXPECT_EQ(UnpackSetupPackage(work.Path("missing.exe"), UnpackNotify(), work.Path("out"), true, true), E_FAIL);
}

TEST_F(Unpacker, InstallFolderThatCannotBeMade) {
    const std::string path = WritePackage(BuildTestPackage(archive, uninstaller, SampleInfo()));
    // A path below a regular file, so the install folder cannot be created.
    const std::string folder = work.WriteFile("a-file", "x") + "/Serac Studio";
    EXPECT_EQ(UnpackSetupPackage(path, events.Notify(), folder, true, true), E_FAIL);
    EXPECT_EQ(GetInstallResultName(), "DirWriteError");
    EXPECT_EQ(events.events, (Events{{0, 0, 0}, {2, 10002, 0}}));
    // The installed path is recorded even though creating the folder failed.
    EXPECT_EQ(GetInstalledPath(), folder);
}

TEST_F(Unpacker, DefaultFolderUnderProgramFilesEvenWhenTheUnpackFails) {
    // With no folder given, the default is the program files folder joined with the package's
    // folder name.
    const std::string expected = ProgramFiles() + "/Serac Studio";
    ASSERT_EQ(UnpackSetupPackage(WritePackage(BuildTestPackage(archive, uninstaller, SampleInfo())), events.Notify(),
                                 "", true, true),
              S_OK);
    EXPECT_EQ(GetInstalledPath(), expected);
    EXPECT_EQ(CompareExtracted(expected, items), std::vector<std::string>{});
    EXPECT_TRUE(log.Contains("GetProgramPath lpszProgram. \n"));

    std::string damaged = archive;
    // Inverting bytes 100 to 199 damages the archive. The package built from it carries another
    // folder name, which must still become the installed path and be created even though the
    // unpack fails.
    for (std::size_t i = 100; i < 200; ++i) damaged[i] = static_cast<char>(~damaged[i]);
    EXPECT_EQ(UnpackSetupPackage(WritePackage(BuildTestPackage(damaged, uninstaller, SampleInfo("Other Studio"))),
                                 events.Notify(), "", true, true),
              E_FAIL);
    EXPECT_EQ(GetInstalledPath(), ProgramFiles() + "/Other Studio");
    EXPECT_TRUE(Exists(ProgramFiles() + "/Other Studio"));
}

TEST_F(Unpacker, AFolderNameThatLeavesProgramFilesNamesNoFolder) {
    // A relative escape, an empty name and an absolute path are each refused as DirWriteError, and
    // nothing appears outside the program files folder.
    for (const char* folderName : {"../../escape", "", "/etc"}) {
        SCOPED_TRACE(folderName);
        events.events.clear();
        const std::string path = WritePackage(BuildTestPackage(archive, uninstaller, SampleInfo(folderName)));
        EXPECT_EQ(UnpackSetupPackage(path, events.Notify(), "", true, true), E_FAIL);
        EXPECT_EQ(GetInstallResultCode(), kInstallDirWriteError);
        EXPECT_EQ(events.events.back(), std::make_tuple(2, 10002, 0));
    }
    EXPECT_FALSE(Exists(root.path() + "/escape"));
}

TEST_F(Unpacker, UninstallerFlagAndUninstallerOutsideThePackage) {
    const TestPackage package = BuildTestPackage(archive, uninstaller, SampleInfo());
    const std::string folder = work.Path("no-uninstaller");
    // With the last flag false the product is unpacked, but neither uninstall.exe nor its block
    // file is written.
    ASSERT_EQ(UnpackSetupPackage(WritePackage(package), events.Notify(), folder, true, false), S_OK);
    EXPECT_FALSE(Exists(folder + "/uninstall.exe"));
    EXPECT_FALSE(Exists(folder + "/uninstall.exe.bin"));
    EXPECT_TRUE(Exists(folder + "/bin/data.bin"));

    TestPackage outside = package;
    // An uninstaller size far beyond the end of the package.
    outside.Patch(offsetof(PackageInfo, uninstallerSize), std::uint32_t{0xFFFFFFF0u});
    const std::string second = work.Path("uninstaller-outside");
    // The product is in place, so the installation goes on, but not as a plain success.
    ASSERT_EQ(UnpackSetupPackage(WritePackage(outside), events.Notify(), second, true, true), S_FALSE);
    EXPECT_EQ(GetInstallResultName(), "InstallFileError");
    EXPECT_FALSE(Exists(second + "/uninstall.exe")) << "no uninstaller of zeros";
    // The block file is still written even though the uninstaller is not.
    EXPECT_EQ(TempDir::ReadFile(second + "/uninstall.exe.bin"), outside.Block());
    // The closing event is the success one, even with S_FALSE as the result.
    EXPECT_EQ(events.events.back(), std::make_tuple(1, 0, 0));
}

// Whatever lies in the install folder under the names of the uninstaller and
// the block file is replaced as a name: a link to a file elsewhere (symbolic
// or hard) never carries the write to that file, a dangling one never
// creates a file outside.
TEST_F(Unpacker, UninstallerAndBlockFileNeverWriteThroughLinks) {
    const TestPackage package = BuildTestPackage(archive, uninstaller, SampleInfo());
    const std::string path = WritePackage(package);
    const struct {
        const char* label;
        bool hardLink;
        bool dangling;
    } cases[] = {{"symbolic links", false, false}, {"hard links", true, false}, {"dangling links", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = work.Path(std::string("links/") + c.label);
        const std::string outside = work.Path(std::string("outside/") + c.label);
        const std::string victim = outside + "/victim.exe";
        const std::string victimBlock = outside + "/victim.bin";
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        if (!c.dangling) {
            work.WriteFile(std::string("outside/") + c.label + "/victim.exe", "precious");
            work.WriteFile(std::string("outside/") + c.label + "/victim.bin", "precious block");
        }
        // link and symlink share the same signature, so either one can be picked through a single
        // function pointer.
        const auto link = c.hardLink ? ::link : ::symlink;
        // In the dangling case the victim files were never written, so both links point at
        // nothing.
        ASSERT_EQ(link(victim.c_str(), (folder + "/uninstall.exe").c_str()), 0);
        ASSERT_EQ(link(victimBlock.c_str(), (folder + "/uninstall.exe.bin").c_str()), 0);

        ASSERT_EQ(UnpackSetupPackage(path, events.Notify(), folder, true, true), S_OK);
        if (c.dangling) {
            EXPECT_FALSE(Exists(victim));
            EXPECT_FALSE(Exists(victimBlock));
        } else {
            EXPECT_EQ(TempDir::ReadFile(victim), "precious");
            EXPECT_EQ(TempDir::ReadFile(victimBlock), "precious block");
        }
        struct stat info {};
        ASSERT_EQ(lstat((folder + "/uninstall.exe").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // A link count of 1 shows that a new file replaced the name, rather than the hard-linked
        // victim being written.
        EXPECT_EQ(info.st_nlink, 1u);
        // The permissions are exactly 0755, whatever the link pointed at.
        EXPECT_EQ(info.st_mode & 0777, 0755u);
        EXPECT_EQ(TempDir::ReadFile(folder + "/uninstall.exe"), uninstaller);
        ASSERT_EQ(lstat((folder + "/uninstall.exe.bin").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(TempDir::ReadFile(folder + "/uninstall.exe.bin"), package.Block());
    }
}

// The product is in place, so the installation goes on; the uninstaller that
// could not be written is logged and shows in the result and the result code.
TEST_F(Unpacker, AnUninstallerThatCannotBeWrittenIsLoggedAndReported) {
    const std::string folder = work.Path("blocked");
    // A folder stands where uninstall.exe goes, so writing the uninstaller fails.
    work.WriteFile("blocked/uninstall.exe/occupied.txt", "a folder where the uninstaller goes");
    const std::string path = WritePackage(BuildTestPackage(archive, uninstaller, SampleInfo()));
    EXPECT_EQ(UnpackSetupPackage(path, events.Notify(), folder, true, true), S_FALSE);
    EXPECT_EQ(GetInstallResultName(), "InstallFileError");
    EXPECT_EQ(events.events.back(), std::make_tuple(1, 0, 0));
    EXPECT_TRUE(Exists(folder + "/bin/data.bin"));
    // The block file is still written, kPackageInfoSize bytes long.
    EXPECT_EQ(TempDir::ReadFile(folder + "/uninstall.exe.bin").size(), kPackageInfoSize);
    const auto lines = log.lines();
    // The write failure is logged exactly once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Write uninstall file error ", 0) == 0; }),
              1);
}

TEST_F(Unpacker, DamagedArchiveFailsOnBothRoutes) {
    std::string damaged = archive;
    for (std::size_t i = 100; i < 200; ++i) damaged[i] = static_cast<char>(~damaged[i]);
    const std::string path = WritePackage(BuildTestPackage(damaged, uninstaller, SampleInfo()));
    for (const bool fileRoute : {false, true}) {
        SCOPED_TRACE(fileRoute);
        events.events.clear();
        const std::string folder = work.Path(fileRoute ? "file-route" : "memory-route");
        // Runs both routes on the damaged archive, with the route chosen by the limit as above.
        SetupPackageUnpacker unpacker({fileRoute ? 0u : kMemoryRouteLimit});
        EXPECT_EQ(unpacker.Unpack(path, events.Notify(), folder, true, true), E_FAIL);
        EXPECT_EQ(GetInstallResultName(), "UnzipFileError");
        const std::vector<int> errors = events.ValuesOf(101);
        ASSERT_FALSE(errors.empty());
        // The kind 101 codes start with 261 and end with 263. The closing event is the failure
        // one, kind 2 with 10001.
        EXPECT_EQ(errors.front(), 261);
        EXPECT_EQ(errors.back(), 263);
        EXPECT_EQ(events.events.back(), std::make_tuple(2, 10001, 0));
        EXPECT_FALSE(Exists(folder + "/uninstall.exe"));
        // The failure line, then the install path, then the error text must be logged in that
        // order.
        EXPECT_TRUE(InOrder(log.lines(), {"Failed unpack file.\n", "Install path " + folder + ".\n",
                                          "UnZip error :Read 7z file error.\n"}));
        EXPECT_TRUE(IsEmptyFolder(temp.path()));
    }
}

// A link under the holding folder's name is removed as a link: the emptying
// never reaches the folder it points to, and the updater lands in a real
// folder inside the install folder.
TEST_F(Unpacker, MoveToInstallerTempNeverEmptiesAFolderBehindALink) {
    const std::string folder = work.Path("linked");
    work.WriteFile("linked/LiveUpdate.exe", "updater");
    const std::string precious = work.WriteFile("elsewhere/precious.txt", "keep");
    // InstallerTemp is a symbolic link to a folder holding a file that must survive the move.
    ASSERT_EQ(symlink(work.Path("elsewhere").c_str(), (folder + "/InstallerTemp").c_str()), 0);
    MoveToInstallerTemp(folder);
    EXPECT_EQ(TempDir::ReadFile(precious), "keep");
    struct stat info {};
    // After the move InstallerTemp is a real folder. lstat is used, so a link would not pass this
    // check.
    ASSERT_EQ(lstat((folder + "/InstallerTemp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(TempDir::ReadFile(folder + "/InstallerTemp/LiveUpdate.exe"), "updater");
    EXPECT_FALSE(Exists(work.Path("elsewhere/LiveUpdate.exe")));
}

TEST_F(Unpacker, MoveToInstallerTempMovesTheUpdaterAside) {
    const std::string folder = work.Path("install");
    work.WriteFile("install/LiveUpdate.exe", "updater");
    // Stale contents of an existing InstallerTemp are removed before the updater is moved in.
    work.WriteFile("install/InstallerTemp/stale.txt", "left from before");
    MoveToInstallerTemp(folder);
    EXPECT_FALSE(Exists(folder + "/LiveUpdate.exe"));
    EXPECT_EQ(TempDir::ReadFile(folder + "/InstallerTemp/LiveUpdate.exe"), "updater");
    EXPECT_FALSE(Exists(folder + "/InstallerTemp/stale.txt"));

    // Nothing to move: the failure is logged and nothing else happens.
    MoveToInstallerTemp(folder);
    // The second call, with no updater left to move, leaves InstallerTemp empty and logs a line
    // that begins "MoveFileEx error : ".
    EXPECT_TRUE(IsEmptyFolder(folder + "/InstallerTemp"));
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("MoveFileEx error : ", 0) == 0; }));
}

}  // namespace
