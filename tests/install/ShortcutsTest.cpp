/*
 * Tests shortcut creation as freedesktop .desktop entries written into a per-user and a
 * system-wide applications folder and, when asked, onto the desktop, all under a RegistrySandbox
 * that supplies a throwaway home and root directory. The fixture builds ShortcutRequest values and
 * gathers every .desktop file under both sandbox roots, so most tests compare the whole set of
 * files made rather than single paths. LogCapture shows which shortcut groups reported finishing.
 * CreateShortcut is checked for its HRESULT on each kind of bad input, and RefreshShellIcons for
 * its icon-size bump in the sandboxed registry and for indexing the applications folders.
 */
#include "install/Shortcuts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "app/i18n/UITexts.h"
#include "app/product/ProductConstants.h"
#include "install/CMyRegKey.h"
#include "platform/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/RegistrySandbox.h"
#include "support/RunProgram.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kName = "Mirvak Serac Studio";
constexpr const char* kInstallFolder = "/opt/Serac Studio";

class ShortcutsTest : public ::testing::Test {
protected:
    // Runs before each test because expected entry text, such as the Comment= lines checked below,
    // depends on the selected UI texts.
    void SetUp() override { SelectLanguage(std::string(kName), 0x0409); }

    std::string Desktop() const { return sandbox_.home().dir().Path("Desktop"); }
    // Both menu folders resolve inside the sandbox, the common one under its root in place of the
    // system path, so no test writes to real system folders.
    std::string UserMenu() const { return sandbox_.home().dir().Path(".local/share/applications"); }
    std::string CommonMenu() const { return sandbox_.rootDir().Path("usr/local/share/applications"); }

    // The desktop flag alone decides whether a desktop launcher is requested; the homepage link is
    // the product page with the version appended, as the Online entry's URL= line must show.
    ShortcutRequest Request(bool desktop) const {
        ShortcutRequest request;
        request.installFolder = kInstallFolder;
        request.programName = product::kMainProgramFileName;
        request.shortcutName = kName;
        request.homepageLink = product::HomePageAddress() + "1.0.1.2";
        request.desktop = desktop;
        return request;
    }

    // Every desktop entry under the sandbox, as paths relative to home or root.
    std::set<std::string> AllEntries() const {
        std::set<std::string> found;
        // Both roots are walked, and paths are kept relative to their own root, so the user and
        // common copies of an entry with the same file name stay distinct in the set.
        for (const auto* dir : {&sandbox_.home().dir(), &sandbox_.rootDir()}) {
            for (const auto& item : fs::recursive_directory_iterator(dir->path())) {
                if (item.path().extension() == ".desktop") {
                    found.insert(fs::relative(item.path(), dir->path()).string());
                }
            }
        }
        return found;
    }

    RegistrySandbox sandbox_;
};

// The Desktop folder exists here, so a missing desktop entry can only come from the unchecked box.
// Each menu gets three entries (launcher, uninstaller, web link) in a subfolder named after the
// shortcut name, giving six.
TEST_F(ShortcutsTest, WithoutTheDesktopBoxExactlySixEntriesAreMade) {
    fs::create_directories(Desktop());
    LogCapture log;
    CreateShortcuts(Request(false));
    const std::set<std::string> expected = {
        ".local/share/applications/Mirvak Serac Studio/Mirvak Serac Studio.desktop",
        ".local/share/applications/Mirvak Serac Studio/Uninstall Mirvak Serac Studio.desktop",
        ".local/share/applications/Mirvak Serac Studio/Mirvak Serac Studio Online.desktop",
        "usr/local/share/applications/Mirvak Serac Studio/Mirvak Serac Studio.desktop",
        "usr/local/share/applications/Mirvak Serac Studio/Uninstall Mirvak Serac Studio.desktop",
        "usr/local/share/applications/Mirvak Serac Studio/Mirvak Serac Studio Online.desktop",
    };
    EXPECT_EQ(AllEntries(), expected);
    // With the box unchecked the desktop group does not log its finish line at all, while both
    // menu groups do.
    EXPECT_FALSE(log.Contains("Create DESKTOP Icons Finish."));
    EXPECT_TRUE(log.Contains("Create START_MENU Icons Finish."));
    EXPECT_TRUE(log.Contains("Create COMMON_MENU Icons Finish."));
}

TEST_F(ShortcutsTest, EntriesCarryTargetFolderAndDescription) {
    fs::create_directories(Desktop());
    LogCapture log;
    CreateShortcuts(Request(true));
    // Seven is the six menu entries plus the desktop launcher.
    EXPECT_EQ(AllEntries().size(), 7u);
    EXPECT_TRUE(log.Contains("Create DESKTOP Icons Finish."));

    // The Exec target is double-quoted because the install folder contains a space.
    const std::string program = "\"/opt/Serac Studio/Mirvak Serac Studio.exe\"";
    // Each case lists whole lines that must appear and keys that must not begin any line of that
    // entry; the web link entry must carry neither Path= nor Exec=, and the launcher no URL=.
    const struct {
        std::string path;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } cases[] = {
        {Desktop() + "/Mirvak Serac Studio.desktop",
         {"Type=Application", "Exec=" + program, "Path=/opt/Serac Studio", "Comment=Mirvak Serac StudioApplication",
          "Name=Mirvak Serac Studio"},
         {"URL="}},
        {UserMenu() + "/Mirvak Serac Studio/Uninstall Mirvak Serac Studio.desktop",
         {"Exec=\"/opt/Serac Studio/uninstall.exe\"", "Path=/opt/Serac Studio",
          "Comment=Mirvak Serac StudioUninstall Application"},
         {}},
        {CommonMenu() + "/Mirvak Serac Studio/Mirvak Serac Studio Online.desktop",
         {"Type=Link", "URL=" + product::HomePageAddress() + "1.0.1.2", "Comment=Mirvak Serac StudioHomepage"},
         {"Path=", "Exec="}},
    };
    for (const auto& c : cases) {
        const std::string text = TempDir::ReadFile(c.path);
        ASSERT_FALSE(text.empty()) << c.path;
        // A trailing newline is appended so a line only matches in full, not as the prefix of a
        // longer value.
        for (const std::string& line : c.lines) {
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << c.path << " lacks " << line << "\n" << text;
        }
        // A leading newline ties the key to the start of a line, so the same text inside another
        // value does not count.
        for (const std::string& key : c.absent) {
            EXPECT_EQ(text.find("\n" + key), std::string::npos) << c.path << " has " << key;
        }
    }
    struct stat info {};
    ASSERT_EQ(stat((Desktop() + "/Mirvak Serac Studio.desktop").c_str(), &info), 0);
    // Only the permission bits are compared; the launcher must be rwxr-xr-x.
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "desktop launchers are executable";
}

TEST_F(ShortcutsTest, EveryEntryPassesTheDesktopFileValidator) {
    const std::string validator = platform::FindProgramInPath("desktop-file-validate");
    // The test is skipped rather than failed when the validator is not on PATH.
    if (validator.empty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils); "
                        "the validity check is skipped";
    }
    fs::create_directories(Desktop());
    CreateShortcuts(Request(true));
    for (const auto* dir : {&sandbox_.home().dir(), &sandbox_.rootDir()}) {
        for (const auto& item : fs::recursive_directory_iterator(dir->path())) {
            if (item.path().extension() == ".desktop") {
                // RunProgram yields the validator's exit status; zero means the entry was
                // accepted.
                EXPECT_EQ(RunProgram(validator, {item.path().string()}, {}), 0) << item.path();
            }
        }
    }
}

// An install folder whose text is not valid UTF-8 or holds control
// characters would give entries that desktops refuse and that do not launch:
// none is written for it, each refusal is logged and the call reports it. The
// web page shortcuts do not name the folder and are still made.
TEST_F(ShortcutsTest, AnInstallFolderWithInvalidTextGivesNoEntryForIt) {
    // Each folder text either holds a control character or is not valid UTF-8.
    for (const std::string folder : {"/opt/Serac\x01Studio", "/opt/Serac\xff\xfeStudio", "/opt/Serac\tStudio",
                                     "/opt/Serac\xc0\xafStudio"}) {
        SCOPED_TRACE(folder);
        // Menu folders are cleared before each round so AllEntries sees only this round's output;
        // no Desktop folder exists, so no desktop entry can appear.
        fs::remove_all(UserMenu());
        fs::remove_all(CommonMenu());
        LogCapture log;
        ShortcutRequest request = Request(false);
        request.installFolder = folder;
        EXPECT_FALSE(CreateShortcuts(request));
        EXPECT_EQ(AllEntries(), (std::set<std::string>{
                                    ".local/share/applications/Mirvak Serac Studio/Mirvak Serac Studio Online.desktop",
                                    "usr/local/share/applications/Mirvak Serac Studio/Mirvak Serac Studio Online.desktop"}));
        const auto lines = log.lines();
        // Four refusals are the launcher and the uninstaller in each of the two menus; the two web
        // links are still written.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.rfind("Create shortcut failed : ", 0) == 0; }),
                  4);
        EXPECT_TRUE(log.Contains("Create START_MENU Icons Finish."));
    }
    // A valid folder afterwards makes the call succeed, showing the false results came from the
    // folder text.
    EXPECT_TRUE(CreateShortcuts(Request(false)));
}

// Without a Desktop folder, asking for a desktop launcher still yields the six menu entries, the
// folder is not created, and the desktop group still logs its finish line.
TEST_F(ShortcutsTest, AMissingDesktopSkipsOnlyItsShortcut) {
    LogCapture log;
    CreateShortcuts(Request(true));
    EXPECT_EQ(AllEntries().size(), 6u);
    EXPECT_FALSE(fs::exists(Desktop()));
    EXPECT_TRUE(log.Contains("Create DESKTOP Icons Finish."));
}

// Empty target or link name gives E_POINTER, while an unknown folder id or a name or sub-folder
// that is absolute or climbs out of its folder gives E_FAIL; a nested relative sub-folder is
// created beneath the start menu folder.
TEST_F(ShortcutsTest, CreateShortcutResults) {
    fs::create_directories(Desktop());
    const struct {
        const char* label;
        ShortcutLink link;
        HRESULT result;
    } cases[] = {
        {"ok", {"/opt/p", "", "Link", kShortcutFolderDesktop, "", "", "", ""}, S_OK},
        {"no target", {"", "", "Link", kShortcutFolderDesktop, "", "", "", ""}, E_POINTER},
        {"no link name", {"/opt/p", "", "", kShortcutFolderDesktop, "", "", "", ""}, E_POINTER},
        {"unknown folder", {"/opt/p", "", "Link", 9, "", "", "", ""}, E_FAIL},
        {"name leaves folder", {"/opt/p", "", "../Link", kShortcutFolderDesktop, "", "", "", ""}, E_FAIL},
        {"dot name", {"/opt/p", "", "..", kShortcutFolderDesktop, "", "", "", ""}, E_FAIL},
        {"sub-folder leaves folder", {"/opt/p", "", "Link", kShortcutFolderStartMenu, "a/../../x", "", "", ""}, E_FAIL},
        {"absolute sub-folder", {"/opt/p", "", "Link", kShortcutFolderStartMenu, "/tmp", "", "", ""}, E_FAIL},
        {"nested sub-folder", {"/opt/p", "", "Link", kShortcutFolderStartMenu, "Family/Product", "", "", ""}, S_OK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateShortcut(c.link), c.result) << c.label;
    }
    // Only the two S_OK cases leave files, so every refused case wrote nothing; the start menu
    // folder is the user's applications folder.
    EXPECT_EQ(AllEntries(), (std::set<std::string>{"Desktop/Link.desktop",
                                                   ".local/share/applications/Family/Product/Link.desktop"}));

    fs::remove_all(Desktop());
    // Once the Desktop folder is gone the same link that succeeded above fails.
    EXPECT_EQ(CreateShortcut({"/opt/p", "", "Link", kShortcutFolderDesktop, "", "", "", ""}), E_FAIL);
    EXPECT_FALSE(fs::exists(Desktop())) << "the desktop folder is never created";
}

TEST_F(ShortcutsTest, IconPathAndArgumentsAreUsedWhenGiven) {
    fs::create_directories(Desktop());
    // The target contains a space, so the expected Exec line quotes it and appends the arguments
    // exactly as given; the icon path is used as is.
    ASSERT_EQ(CreateShortcut({"/opt/p q/prog", "", "Link", kShortcutFolderDesktop, "", "", "/opt/icon.png",
                              "--flag \"two words\""}),
              S_OK);
    const std::string text = TempDir::ReadFile(Desktop() + "/Link.desktop");
    EXPECT_NE(text.find("Icon=/opt/icon.png\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Exec=\"/opt/p q/prog\" --flag \"two words\"\n"), std::string::npos) << text;
}

// Resolves under the current-user root, which the RegistrySandbox redirects for the duration of
// each case.
constexpr const char* kMetricsKey = "Control Panel\\Desktop\\WindowMetrics";

// Gives nullopt when either the key or the value is missing, so the poll below can tell "no key"
// from any stored text.
std::optional<std::string> ReadIconSize() {
    CMyRegKey key;
    std::string text;
    if (key.Open(platform::RegistryRoot::kCurrentUser, kMetricsKey, platform::kKeyRead) != platform::kRegSuccess ||
        key.ReadString("Shell Icon Size", text) != platform::kRegSuccess) {
        return std::nullopt;
    }
    return text;
}

// The size goes up by one and, 200 ms later, back to what it was; watched
// from a second connection while the refresh runs.
TEST_F(ShortcutsTest, RefreshBumpsTheShellIconSizeAndRestoresIt) {
    // A numeric size is raised by one and then restored, for example 48 is seen as 49 during the
    // refresh and reads 48 after it; an absent, non-numeric or zero value is treated as 32, so 33
    // is seen and 32 is left behind. With no key, nothing is ever readable and none is created.
    const struct {
        const char* label;
        bool key;
        std::optional<std::string> stored;
        std::optional<std::string> bumped;
        std::optional<std::string> after;
    } cases[] = {
        {"32", true, "32", "33", "32"},
        {"48", true, "48", "49", "48"},
        {"absent value", true, std::nullopt, "33", "32"},
        {"not a number", true, "big", "33", "32"},
        {"zero", true, "0", "33", "32"},
        {"no key", false, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh sandbox per case keeps one case's stored value from reaching the next.
        RegistrySandbox sandbox;
        if (c.key) {
            CMyRegKey key;
            ASSERT_EQ(key.Create(platform::RegistryRoot::kCurrentUser, kMetricsKey), platform::kRegSuccess);
            if (c.stored) key.WriteString("Shell Icon Size", *c.stored);
        }
        std::atomic<bool> done{false};
        // The refresh runs on its own thread while this one polls every 5 ms, so the temporarily
        // raised value can be caught before it is restored.
        std::thread refresh([&] {
            RefreshShellIcons();
            done = true;
        });
        std::set<std::string> seen;
        // The set gathers each distinct value read, so the check only needs the bumped value to
        // have appeared at some point.
        while (!done) {
            if (auto size = ReadIconSize()) seen.insert(*size);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        refresh.join();
        if (c.bumped) {
            EXPECT_TRUE(seen.count(*c.bumped)) << c.label;
        } else {
            EXPECT_TRUE(seen.empty()) << c.label;
        }
        EXPECT_EQ(ReadIconSize(), c.after) << c.label;
    }
}

TEST_F(ShortcutsTest, RefreshIndexesTheApplicationsFolders) {
    // update-desktop-database writes mimeinfo.cache into each folder it indexes; its presence in
    // both menu folders shows the refresh indexed both.
    if (platform::FindProgramInPath("update-desktop-database").empty()) {
        GTEST_SKIP() << "update-desktop-database is not installed; nothing to check";
    }
    CreateShortcuts(Request(false));
    RefreshShellIcons();
    EXPECT_TRUE(fs::exists(UserMenu() + "/mimeinfo.cache"));
    EXPECT_TRUE(fs::exists(CommonMenu() + "/mimeinfo.cache"));
}

}  // namespace
