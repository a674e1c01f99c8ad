// The checks the main button runs before an installation may start, and the
// folder proposed in the first place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/i18n/UITexts.h"
#include "install/UninstallKey.h"
#include "setup/InstallPathRules.h"
#include "setup/PreInstallChecks.h"
#include "setup/SetupFixture.h"
#include "system/FileSystem.h"
#include "system/SystemFolders.h"

namespace {

// True only when stat succeeds and reports a directory, so a missing path, a regular file and the
// empty string (stat fails on it) all give false.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One row per way the check can end; the rows run in order against one fixture, and each row that
// can create a folder names its own, so no row finds a folder left by another.
struct CheckCase {
    const char* name;
    bool systemIs64;
    int major;
    int minor;
    std::uint64_t freeMB;
    std::string candidate;  // relative to the sandbox home unless it starts with "/"
    int expectedText;       // -1: the check passes
    // Whether the candidate exists as a folder after the check: the 256 MiB row is refused yet
    // created, which shows the folder is made before the free-space test.
    bool createdOnDisk;
};

class CheckInstallPathTest : public SandboxedRunTest {
protected:
    // English is selected so the texts read back through GetUIText are those of one fixed
    // language.
    CheckInstallPathTest() { SelectLanguage("Mirvak Serac Studio", 0x0409); }
};

TEST_F(CheckInstallPathTest, RefusesWithTheFirstReasonThatApplies) {
    // A regular file, so "a-file/sub" cannot be created beneath it.
    sandbox_.home().dir().WriteFile("a-file", "not a folder");
    const std::string tooLong = "deep/" + std::string(300, 'x');
    // The free-space rows fix the boundary: 256 is refused and 257 passes.
    const std::vector<CheckCase> cases = {
        // The 64-bit test comes before the version test.
        {"64-bit product on a 32-bit system", false, 6, 3, 100000, "one", 33, false},
        {"Windows 8.1", true, 6, 3, 100000, "one", 30, false},
        {"Vista", true, 6, 0, 100000, "one", 30, false},
        {"256 MiB free is too little", true, 10, 0, 256, "two", 32, true},
        {"257 MiB free is enough", true, 10, 0, 257, "three", -1, true},
        {"under a file: cannot be created", true, 10, 0, 100000, "a-file/sub", 31, false},
        {"longer than the folder chain limit", true, 10, 0, 100000, tooLong, 31, false},
        {"not UTF-8", true, 10, 0, 100000, "bad\xff" "name", 31, false},
        {"a control character", true, 10, 0, 100000, "tab\there", 31, false},
        {"empty", true, 10, 0, 100000, "", 31, false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row's system facts go on record_ before a new PreInstallChecks is built for it.
        record_.systemIs64 = c.systemIs64;
        record_.versionMajor = c.major;
        record_.versionMinor = c.minor;
        record_.freeSpaceMB = c.freeMB;
        // An empty candidate is passed as is, not joined to the home, so the check sees an empty
        // path.
        const std::string candidate = c.candidate.empty() ? "" : Home(c.candidate);
        // host_ keeps every message box across rows, so each row compares against the count it
        // started with.
        const std::size_t boxesBefore = host_.MessageBoxes().size();
        PreInstallChecks checks(ports_, &host_, run_);
        const bool passed = checks.CheckInstallPath(
            PreInstallChecks::Inputs{.productIs64 = true, .productName = "Mirvak Serac Studio", .candidate = candidate});
        EXPECT_EQ(passed, c.expectedText < 0);
        const auto boxes = host_.MessageBoxes();
        if (c.expectedText < 0) {
            EXPECT_EQ(boxes.size(), boxesBefore);
        } else {
            // ASSERT, so back() is never read when no box was added.
            ASSERT_EQ(boxes.size(), boxesBefore + 1);
            EXPECT_TRUE(boxes.back().skinned);
            EXPECT_EQ(boxes.back().title, "Mirvak Serac Studio");
            EXPECT_EQ(boxes.back().message, GetUIText(c.expectedText));
            EXPECT_EQ(boxes.back().button, GetUIText(11));
        }
        EXPECT_EQ(IsFolder(candidate), c.createdOnDisk);
    }
}

// changeInstallPath compares the accepted candidate with the install folder current at that press,
// not with the first proposal, and a refusal on free space still moves the install folder.
TEST_F(CheckInstallPathTest, ChangeInstallPathOnlyWhenTheAcceptedFolderDiffers) {
    const std::string proposed = Home("opt/Mirvak/Serac Studio");
    const std::string other = Home("Apps/Serac Studio");
    run_.SetInstallFolder(proposed);
    PreInstallChecks checks(ports_, &host_, run_);
    auto check = [&](const std::string& candidate) {
        return checks.CheckInstallPath(
            PreInstallChecks::Inputs{.productIs64 = true, .productName = "Mirvak Serac Studio", .candidate = candidate});
    };

    ASSERT_TRUE(check(proposed));
    EXPECT_FALSE(run_.changeInstallPath);

    // Refused on free space after the folder was changed: the new folder is
    // already the install folder and stays on disk ...
    record_.freeSpaceMB = 10;
    // 10 MiB is under the 257 MiB that passes above, so this refusal comes after the folder step.
    EXPECT_FALSE(check(other));
    EXPECT_EQ(run_.InstallFolder(), other);
    EXPECT_TRUE(IsFolder(other));
    EXPECT_FALSE(run_.changeInstallPath);
    // ... so the press that passes with it finds no difference.
    record_.freeSpaceMB = 1000;
    EXPECT_TRUE(check(other));
    EXPECT_FALSE(run_.changeInstallPath);

    // The install folder is now the other one, so returning to the first proposal counts as a
    // change.
    EXPECT_TRUE(check(proposed));
    EXPECT_TRUE(run_.changeInstallPath);
}

TEST(WindowsVersionTest, OnlyVersionTenAndLaterPass) {
    struct Case {
        int major, minor;
        unsigned bit;
        bool supported;
    };
    // The third argument given to IsWindowsSupported below equals the bit this table gives 10.0
    // and 11.0, and only those rows expect support; 6.4 maps to no bit.
    const std::vector<Case> cases = {
        {11, 0, 0x20, true}, {10, 0, 0x20, true}, {6, 3, 0x10, false}, {6, 2, 0x08, false},
        {6, 1, 0x04, false}, {6, 0, 0x02, false}, {6, 4, 0, false},    {5, 1, 0x01, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowsVersionBit(c.major, c.minor), c.bit) << c.major << "." << c.minor;
        EXPECT_EQ(IsWindowsSupported(c.major, c.minor, 0x20), c.supported) << c.major << "." << c.minor;
    }
}

// Valid multi-byte text passes, including a four-byte character; the rejected list also holds the
// empty string and a path without a leading slash.
TEST(InstallPathRulesTest, UsableNamesAreValidUtf8WithoutControls) {
    EXPECT_TRUE(IsUsableInstallPath("/home/anna/Programme/Serac Studio"));
    EXPECT_TRUE(IsUsableInstallPath("/home/李/软件/Serac Studio"));
    EXPECT_TRUE(IsUsableInstallPath("/opt/Ærø 😀"));
    for (const std::string& bad : {std::string("/opt/a\nb"), std::string("/opt/\x7f"), std::string("/opt/\xc3"),
                                  std::string("/opt/\xc0\xaf"), std::string("/opt/\xed\xa0\x80"),
                                  std::string("/opt/\xc2\x85"), std::string(""), std::string("/opt/\xf5\x80\x80\x80"),
                                  std::string("Serac Studio")}) {
        // PrintToString shows the bytes escaped, so a failure names which string was accepted.
        EXPECT_FALSE(IsUsableInstallPath(bad)) << testing::PrintToString(bad);
    }
}

// Proposal: the recorded folder when it exists on disk, otherwise the default that GetProgramPath
// gives.
TEST_F(CheckInstallPathTest, ProposalIsTheRecordedFolderWhileItExists) {
    const std::string recorded = Home("Tools/Serac Studio");
    std::string defaultFolder;
    ASSERT_TRUE(GetProgramPath(defaultFolder, "Mirvak/Serac Studio", false, true));
    EXPECT_EQ(ProposeInstallFolder(recorded, "Serac Studio", true), defaultFolder);
    // Once the recorded folder exists it wins over the default; an empty record falls back again.
    ASSERT_TRUE(CreateFolderChain(recorded));
    EXPECT_EQ(ProposeInstallFolder(recorded, "Serac Studio", true), recorded);
    EXPECT_EQ(ProposeInstallFolder("", "Serac Studio", true), defaultFolder);
}

}  // namespace
