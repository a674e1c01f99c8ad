/*
 * Tests ArchiveRunner's argument building, extraction runs and folder check. BuildArguments fills
 * a vector that starts with the program path, then "x", the archive and "-o" plus the folder, with
 * "-p" plus the password and a "-range=offset:size" switch added only when given. RunExtraction
 * reports through an I7zFileInfoCallback, and its result follows the extraction's outcome.
 * FolderExists is checked against a table of paths.
 */
#include "install/ArchiveRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ArchiveFixture.h"
#include "support/TempDir.h"

namespace {

// Keeps every hook call in arrival order, so a test can check the last progress value or the exact
// list of error codes.
struct RecordingCallback : I7zFileInfoCallback {
    void OnExtractProgress(std::uint32_t low, std::uint32_t high) override { progress.push_back({low, high}); }
    void OnExtractError(int code) override { errors.push_back(code); }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
    std::vector<int> errors;
};

TEST(ArchiveRunner, ArgumentVectorWithAndWithoutPassword) {
    std::vector<std::string> arguments;
    // The folder's space stays inside one argument; nothing is quoted.
    ASSERT_TRUE(ArchiveRunner::BuildArguments("/opt/setup", "/tmp/a.7z", "/opt/Serac Studio", "", arguments));
    EXPECT_EQ(arguments, (std::vector<std::string>{"/opt/setup", "x", "/tmp/a.7z", "-o/opt/Serac Studio"}));
    ASSERT_TRUE(ArchiveRunner::BuildArguments("/opt/setup", "/tmp/a.7z", "/out", "secret", arguments));
    EXPECT_EQ(arguments, (std::vector<std::string>{"/opt/setup", "x", "/tmp/a.7z", "-o/out", "-psecret"}));
    // The size is above 32 bits, so the range is written without cutting it to 32 bits.
    ASSERT_TRUE(ArchiveRunner::BuildArguments("/opt/setup", "/tmp/p.exe", ArchiveRunner::Range{false, 8192, 5000000000},
                                              "/out", "", arguments));
    EXPECT_EQ(arguments,
              (std::vector<std::string>{"/opt/setup", "x", "/tmp/p.exe", "-o/out", "-range=8192:5000000000"}));
}

// Length limits in numbers: a folder of size-3 characters plus "-o" makes size-1 and is accepted;
// one more character makes size and is refused.
TEST(ArchiveRunner, ArgumentsLongerThanTheirBufferAreRefusedNotCut) {
    const std::string fits(kArchiveArgumentBufferSize - 1, 'a');
    const std::string tooLong(kArchiveArgumentBufferSize, 'a');
    std::vector<std::string> arguments{"unchanged"};
    EXPECT_TRUE(ArchiveRunner::BuildArguments("/p", fits, "/out", "", arguments));
    EXPECT_TRUE(ArchiveRunner::BuildArguments("/p", "/a.7z", fits.substr(2), "", arguments));
    arguments = {"unchanged"};
    EXPECT_FALSE(ArchiveRunner::BuildArguments("/p", tooLong, "/out", "", arguments));
    EXPECT_FALSE(ArchiveRunner::BuildArguments("/p", "/a.7z", fits.substr(1), "", arguments));  // "-o" + folder
    EXPECT_FALSE(ArchiveRunner::BuildArguments("/p", "/a.7z", "/out", fits, arguments));       // "-p" + password
    // Refused calls leave the output vector exactly as it was.
    EXPECT_EQ(arguments, std::vector<std::string>{"unchanged"});

    TempDir dir;
    RecordingCallback callback;
    ArchiveRunner runner(&callback);
    // A refused argument ends the run before any error hook is called.
    EXPECT_FALSE(runner.RunExtraction(dir.Path("a.7z"), "/" + tooLong, ""));
    EXPECT_TRUE(callback.errors.empty());
}

TEST(ArchiveRunner, HooksReachTheCallbackAndExitCodesDecide) {
    TempDir dir;
    const std::string good = dir.WriteFile("good.7z", Make7z({FileItem("f.txt", TextBytes(200000))}, "lzma2"));
    RecordingCallback callback;
    EXPECT_TRUE(ArchiveRunner(&callback).RunExtraction(good, dir.Path("out"), ""));
    ASSERT_FALSE(callback.progress.empty());
    // A finished run's last progress report is {100, 0}.
    EXPECT_EQ(callback.progress.back(), (std::pair<std::uint32_t, std::uint32_t>{100, 0}));
    EXPECT_TRUE(callback.errors.empty());

    const std::string bad = dir.WriteFile("bad.7z", "no archive");
    EXPECT_FALSE(ArchiveRunner(&callback).RunExtraction(bad, dir.Path("out"), ""));
    // The callback is reused, so this also proves the good run added no errors and the bad one
    // added exactly one.
    EXPECT_EQ(callback.errors, std::vector<int>{kExtractErrorArchiveErrors});

    // No callback: the run still happens, the hooks do nothing.
    EXPECT_TRUE(ArchiveRunner(nullptr).RunExtraction(good, dir.Path("quiet"), ""));
    EXPECT_EQ(TempDir::ReadFile(dir.Path("quiet/f.txt")), TextBytes(200000));
}

TEST(ArchiveRunner, FolderExistsOnlyForFolders) {
    TempDir dir;
    dir.WriteFile("file", "x");
    const struct {
        std::string path;
        bool exists;
    } existence[] = {
        {dir.path(), true}, {dir.path() + "/", true}, {dir.Path("file"), false},
        {dir.Path("missing"), false}, {"/", false}, {"", false},
    };
    for (const auto& c : existence) {
        EXPECT_EQ(ArchiveRunner::FolderExists(c.path), c.exists) << c.path;
    }
}

}  // namespace
