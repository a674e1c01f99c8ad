/*
 * Tests the uninstall registry entry: WriteUninstallEntry stores a fixed, ordered list of typed
 * values under the Uninstall key in the 32-bit view of the machine root, built from a PackageInfo,
 * the install folder and the setup options. Each test runs inside a RegistrySandbox and reads the
 * key back through RegistryStore directly, comparing values position by position so order and type
 * are checked with the content. Further tests cover MakeInstallDate, failure reporting when the
 * sqlite-backed store refuses some values, empty key names, and the start-up reads of the options
 * value and the install location.
 */
#include "install/UninstallEntry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "install/UninstallKey.h"
#include "platform/RegistryStore.h"
#include "support/LogCapture.h"
#include "support/RegistrySandbox.h"

using namespace platform;

namespace {

constexpr const char* kKeyName = "Serac Studio";
constexpr const char* kKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Serac Studio";

// Only the version varies between calls, so the reinstall test can compare two writes of the same
// product.
PackageInfo MakePackage(const std::string& version) {
    PackageInfo info{};
    SetPackageInfoText(info.folderName, kKeyName);
    SetPackageInfoText(info.productName, "Mirvak Serac Studio");
    SetPackageInfoText(info.version, version);
    SetPackageInfoText(info.releaseDate, "2021-01-06");
    SetPackageInfoText(info.webLink, "https://www.example.com/serac");
    SetPackageInfoText(info.publisher, "Copyright (C) Mirvak. All rights reserved.");
    info.x64 = 1;
    return info;
}

class UninstallEntryTest : public ::testing::Test {
protected:
    // The values of a key in the machine root's installer view; false when the key is missing.
    bool ReadKey(const std::string& path, std::vector<RegValue>& values, RegistryView view = RegistryView::k32) {
        std::unique_ptr<RegistryStore> store;
        RegKeyId key = 0;
        return RegistryStore::OpenRoot(RegistryRoot::kLocalMachine, store) == kRegSuccess &&
               store->OpenKey(view, path, key) == kRegSuccess && store->ListValues(key, values) == kRegSuccess;
    }

    RegistrySandbox sandbox_;
};

// Text is compared only for string values and number only for the rest, so the unused field may
// hold anything.
struct Expected {
    const char* name;
    RegType type;
    std::string text;
    std::uint32_t number;
};

// The size is asserted first so the indexed loop stays in range; a failing ASSERT here leaves only
// this helper, not the calling test.
void ExpectEntry(const std::vector<RegValue>& values, const std::vector<Expected>& expected) {
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(values[i].name, expected[i].name) << "position " << i;
        EXPECT_EQ(values[i].type, expected[i].type) << expected[i].name;
        if (expected[i].type == RegType::kSz) {
            EXPECT_EQ(values[i].text, expected[i].text) << expected[i].name;
        } else {
            EXPECT_EQ(values[i].number, expected[i].number) << expected[i].name;
        }
    }
}

// Most string values derive from the package text and the install folder: DisplayName adds the
// release date in parentheses, InstallDate is that date without separators, and both uninstall
// commands quote the uninstaller path. The options go last, in cfg_flag.
std::vector<Expected> EntryFor(const std::string& version, std::uint32_t options) {
    const std::string link = "https://www.example.com/serac";
    return {
        {"DisplayIcon", RegType::kSz, "/opt/Serac Studio/Mirvak Serac Studio.exe", 0},
        {"Version", RegType::kSz, version, 0},
        {"DisplayVersion", RegType::kSz, version, 0},
        {"DisplayName", RegType::kSz, "Mirvak Serac Studio (2021-01-06)", 0},
        {"EstimatedSize", RegType::kDword, "", 227016},
        {"HelpLink", RegType::kSz, link, 0},
        {"InstallDate", RegType::kSz, "20210106", 0},
        {"InstallLocation", RegType::kSz, "/opt/Serac Studio", 0},
        {"NoModify", RegType::kDword, "", 1},
        {"NoRepair", RegType::kDword, "", 1},
        {"Publisher", RegType::kSz, "Copyright (C) Mirvak. All rights reserved.", 0},
        {"QuietUninstallString", RegType::kSz, "\"/opt/Serac Studio/uninstall.exe\" /SILENT", 0},
        {"sEstimatedSize2", RegType::kDword, "", 229986},
        {"UninstallString", RegType::kSz, "\"/opt/Serac Studio/uninstall.exe\"", 0},
        {"URLInfoAbout", RegType::kSz, link, 0},
        {"URLUpdateInfo", RegType::kSz, link, 0},
        {"cfg_flag", RegType::kDword, "", options},
    };
}

TEST_F(UninstallEntryTest, WritesEveryValueInOrderWithItsType) {
    LogCapture log;
    WriteUninstallEntry(kKeyName, MakePackage("1.0.1.2"), "/opt/Serac Studio", 3);
    std::vector<RegValue> values;
    ASSERT_TRUE(ReadKey(kKeyPath, values));
    ExpectEntry(values, EntryFor("1.0.1.2", 3));
    EXPECT_TRUE(log.Contains("Write Setup Cfg Flag : 3, root(" + std::string(kKeyPath) + "), key(cfg_flag).\n"));
    // Nothing lands in the 64-bit view.
    EXPECT_FALSE(ReadKey(kKeyPath, values, RegistryView::k64));
}

// The second write replaces each value rather than adding to the key: the count and order stay the
// same and every value, cfg_flag included, holds the later data.
TEST_F(UninstallEntryTest, AReinstallationOverwritesEveryValueInPlace) {
    WriteUninstallEntry(kKeyName, MakePackage("1.0.1.2"), "/opt/Serac Studio", -1);
    WriteUninstallEntry(kKeyName, MakePackage("1.0.2.0"), "/opt/Serac Studio", 1);
    std::vector<RegValue> values;
    ASSERT_TRUE(ReadKey(kKeyPath, values));
    ExpectEntry(values, EntryFor("1.0.2.0", 1));
}

// Year, month and day digits are taken by position whatever the separator, text after the day is
// dropped, shorter input keeps only the digits it has, and empty input gives empty output.
TEST_F(UninstallEntryTest, InstallDateTakesYearMonthAndDay) {
    const struct {
        std::string date;
        std::string installDate;
    } cases[] = {{"2021-01-06", "20210106"}, {"2021/12/31", "20211231"}, {"2021-01-06 extra", "20210106"},
                 {"2021-1", "20211"}, {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(MakeInstallDate(c.date), c.installDate) << c.date;
    }
}

// A value the store refuses (here by a trigger in the real store file, as a
// full disk or a damaged store would) is logged by name; the values after it
// are still written, and the entry is not reported as written.
TEST_F(UninstallEntryTest, EveryRefusedValueIsLoggedAndTheEntryReportsFailure) {
    {
        // Opening the root creates the store file and its tables so the trigger can be attached;
        // the scope closes the store before sqlite opens the file directly.
        std::unique_ptr<RegistryStore> store;
        ASSERT_EQ(RegistryStore::OpenRoot(RegistryRoot::kLocalMachine, store), kRegSuccess);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(RegistryStorePath(RegistryRoot::kLocalMachine).c_str(), &db), SQLITE_OK);
    // The trigger aborts inserts for just two value names; every other insert goes through.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON vals "
                           "WHEN NEW.name IN ('Publisher', 'NoRepair') BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    LogCapture log;
    EXPECT_FALSE(WriteUninstallEntry(kKeyName, MakePackage("1.0.1.2"), "/opt/Serac Studio", 3));
    EXPECT_TRUE(log.Contains("Write uninstall value failed : Publisher.\n"));
    EXPECT_TRUE(log.Contains("Write uninstall value failed : NoRepair.\n"));
    const auto lines = log.lines();
    // Exactly two failure lines are logged, and the options success line is not printed even
    // though cfg_flag itself is still stored.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Write uninstall value failed", 0) == 0; }),
              2);
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("Write Setup Cfg Flag", 0) == 0; }));

    std::vector<Expected> expected = EntryFor("1.0.1.2", 3);
    // The expected list is the full entry minus the two refused names, with the remaining values
    // still in their order.
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const Expected& e) {
                                      return std::string(e.name) == "Publisher" || std::string(e.name) == "NoRepair";
                                  }),
                   expected.end());
    std::vector<RegValue> values;
    ASSERT_TRUE(ReadKey(kKeyPath, values));
    ExpectEntry(values, expected);
}

// All three writers reject an empty key name, and the Uninstall parent key ends up with no values.
TEST_F(UninstallEntryTest, AnEmptyKeyNameWritesNothing) {
    EXPECT_FALSE(WriteUninstallString("", "DisplayName", "x"));
    EXPECT_FALSE(WriteUninstallDword("", "cfg_flag", 1));
    EXPECT_FALSE(WriteUninstallEntry("", MakePackage("1.0"), "/opt/x", 3));
    std::vector<RegValue> values;
    EXPECT_FALSE(ReadKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", values) && !values.empty());
}

// The setup options read at start-up: a missing value leaves every box
// checked, and the read leaves an empty key behind on a clean machine.
TEST_F(UninstallEntryTest, StartupReadOfTheSetupOptions) {
    // A missing value reads back as -1, which has every bit set, so both option boxes test as
    // checked; stored values come back unchanged, and 2 sets only the join bit.
    const struct {
        const char* label;
        bool store;
        std::int32_t stored;
        std::int32_t options;
        bool desktopBox;
        bool joinBox;
    } cases[] = {
        {"missing", false, 0, -1, true, true},
        {"both", true, 3, 3, true, true},
        {"none", true, 0, 0, false, false},
        {"join only", true, 2, 2, false, true},
    };
    for (const auto& c : cases) {
        RegistrySandbox sandbox;
        if (c.store) {
            ASSERT_TRUE(WriteUninstallDword(kKeyName, "cfg_flag", c.stored));
        }
        std::int32_t options = -1;
        EXPECT_TRUE(ReadUninstallDword(kKeyName, "cfg_flag", options)) << c.label;
        EXPECT_EQ(options, c.options) << c.label;
        EXPECT_EQ((options & kOptionDesktopShortcut) != 0, c.desktopBox) << c.label;
        EXPECT_EQ((options & kOptionJoinProgramme) != 0, c.joinBox) << c.label;

        std::vector<RegValue> values;
        // Even in the missing case the key exists afterwards with no values, so the read itself
        // creates the empty key.
        ASSERT_TRUE(ReadKey(kKeyPath, values)) << c.label << ": the read created the key";
        EXPECT_EQ(values.size(), c.store ? 1u : 0u) << c.label;
    }
}

TEST_F(UninstallEntryTest, InstallLocationCountsOnlyWhenReadableAndNotEmpty) {
    // A 199-character location is accepted and a 200-character one is not; an empty or missing
    // value also counts as not found.
    const struct {
        const char* label;
        std::string stored;  // "-": not written
        bool found;
    } cases[] = {
        {"missing", "-", false},
        {"empty", "", false},
        {"199 characters", "/" + std::string(198, 'f'), true},
        {"200 characters", "/" + std::string(199, 'f'), false},
        {"plain", "/opt/Serac Studio", true},
    };
    for (const auto& c : cases) {
        RegistrySandbox sandbox;
        if (c.stored != "-") {
            ASSERT_TRUE(WriteUninstallString(kKeyName, "InstallLocation", c.stored));
        }
        // The sentinel shows that the output is left untouched whenever the read reports not
        // found.
        std::string location = "unchanged";
        EXPECT_EQ(ReadInstallLocation(kKeyName, location), c.found) << c.label;
        EXPECT_EQ(location, c.found ? c.stored : "unchanged") << c.label;
    }
}

}  // namespace
