/*
 * Creates the product's shortcut files and afterwards makes the desktop notice them.
 * CreateShortcuts builds one ShortcutLink per shortcut from a ShortcutRequest and hands each to
 * CreateShortcut. CreateShortcut maps the folder code to a folder, checks every text and name, and
 * writes a desktop entry file through platform::WriteDesktopEntry. The product icons are installed
 * before any link that names them. RefreshShellIcons runs on its own once the links exist: it
 * bumps the stored shell icon size through CMyRegKey and restores it, then re-indexes both
 * applications folders with update-desktop-database when that program is on the path.
 */
#include "install/Shortcuts.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <thread>

#include "app/i18n/UITexts.h"
#include "app/log/ILog.h"
#include "install/CMyRegKey.h"
#include "install/ProductIcons.h"
#include "install/UninstallEntry.h"
#include "platform/ChildProcess.h"
#include "platform/DesktopEntry.h"
#include "platform/Folders.h"
#include "system/FileSystem.h"

namespace {

// Ids of UI texts looked up with GetUIText; the descriptions append these texts to the shortcut
// name, and the uninstall and online links use them as their link names.
constexpr int kTextUninstallApplication = 36;
constexpr int kTextApplication = 37;
constexpr int kTextHomepage = 39;
constexpr int kTextOnlineLinkName = 47;
constexpr int kTextUninstallLinkName = 48;

// The shell icon size is kept as text under this key and value; 32 is used when the value is
// missing or is not a positive number.
constexpr const char* kWindowMetricsKey = "Control Panel\\Desktop\\WindowMetrics";
constexpr const char* kShellIconSizeValue = "Shell Icon Size";
constexpr std::int64_t kDefaultShellIconSize = 32;
// The desktop needs a moment to notice the changed size before it changes back.
constexpr auto kIconSizeSettleTime = std::chrono::milliseconds(200);
// update-desktop-database indexes a folder in well under a second; a stuck
// run must not hold the installation.
constexpr std::uint32_t kDatabaseUpdateTimeoutMs = 10000;

// A name that stays inside its folder.
bool IsPlainName(const std::string& name) {
    // Rejects an empty name, "." and "..", and any name with a slash, so the ".desktop" file lands
    // directly in the chosen folder; "a/b" is refused.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A relative folder path without "..", which could lead out of the folder.
bool IsContainedPath(const std::string& path) {
    // Absolute paths are refused at once; relative ones are checked segment by segment below.
    if (path.empty() || path.front() == '/') {
        return false;
    }
    std::size_t begin = 0;
    // The loop runs while begin <= size, so a trailing slash yields a final empty segment and the
    // loop ends with begin = size + 1; for "a/../b" the segments are "a", ".." and "b", and the
    // check fails at the second.
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        if (path.compare(begin, end - begin, "..") == 0 && end - begin == 2) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

std::int64_t ParseLeadingNumber(const std::string& text) {
    std::int64_t number = 0;
    // from_chars stops at the first non-digit, so "48px" gives 48; on text that does not start
    // with a digit or a minus sign it leaves number at 0, which the caller treats as missing.
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

void StoreShellIconSize(std::int64_t size) {
    // A key that cannot be opened is skipped without a report, and the result of the write is not
    // checked.
    CMyRegKey key;
    if (key.Open(platform::RegistryRoot::kCurrentUser, kWindowMetricsKey, platform::kKeyWrite) ==
        platform::kRegSuccess) {
        key.WriteString(kShellIconSizeValue, std::to_string(size));
    }
}

void UpdateDesktopDatabase(const std::string& program, const std::string& folder) {
    // A missing applications folder is skipped rather than passed to the tool.
    if (!IsFolder(folder)) {
        return;
    }
    platform::ChildProcess child;
    int error = 0;
    // The child is killed only when it started and did not finish within the timeout; a failed
    // start leaves nothing to wait for, and the exit code is not checked.
    if (child.Start(program, {folder}, std::string(), error) && !child.WaitFor(kDatabaseUpdateTimeoutMs)) {
        child.Kill();
    }
}

}  // namespace

// Any code other than the three in Shortcuts.h gives an empty string, which CreateShortcut reports
// as "unknown folder".
std::string GetShortcutFolder(int folderCode) {
    switch (folderCode) {
    case kShortcutFolderStartMenu: return platform::GetUserApplicationsFolder();
    case kShortcutFolderCommonStartMenu: return platform::GetAllUsersApplicationsFolder();
    case kShortcutFolderDesktop: return platform::GetDesktopFolder();
    default: return std::string();
    }
}

HRESULT CreateShortcut(const ShortcutLink& link) {
    if (link.target.empty() || link.linkName.empty()) {
        LogPrintf("Create shortcut failed : no target or link name.\n");
        return E_POINTER;
    }
    // Every later failure goes through this helper: it logs the link name with the reason and
    // returns E_FAIL.
    const auto fail = [&link](const char* why) {
        LogPrintf("Create shortcut failed : %s (%s).\n", link.linkName.c_str(), why);
        return E_FAIL;
    };
    std::string folder = GetShortcutFolder(link.folderCode);
    if (folder.empty()) {
        return fail("unknown folder");
    }
    // Only menu folders are created when missing; the second IsFolder check catches both a desktop
    // folder that does not exist and a menu folder whose creation failed.
    if (link.folderCode != kShortcutFolderDesktop && !IsFolder(folder)) {
        CreateFolderChain(folder);
    }
    if (!IsFolder(folder)) {
        return fail("folder missing");
    }
    platform::DesktopEntry entry;
    entry.name = link.linkName;
    entry.target = link.target;
    entry.arguments = link.arguments;
    entry.workingFolder = link.workingFolder;
    entry.comment = link.description;
    entry.icon = link.iconPath;
    entry.startupWmClass = link.windowClass;
    entry.categories = link.categories;
    entry.keywords = link.keywords;
    // The texts and the name are checked before the sub-folder is created or the file is written.
    if (!platform::IsValidDesktopEntry(entry) || !platform::IsValidDesktopText(link.subFolder)) {
        return fail("text not valid UTF-8 or holds control characters");
    }
    if (!IsPlainName(link.linkName)) {
        return fail("link name leaves the folder");
    }
    // The sub-folder (the product name for menu links) passes IsContainedPath first, so it cannot
    // climb out of the base folder with "..".
    if (!link.subFolder.empty()) {
        if (!IsContainedPath(link.subFolder)) {
            return fail("sub-folder leaves the folder");
        }
        folder = JoinPath(folder, link.subFolder);
        CreateFolderChain(folder);
    }
    // Desktop launchers must be executable to be trusted; menu entries need not.
    const unsigned mode = link.folderCode == kShortcutFolderDesktop ? 0755u : 0644u;
    // For example, a link named "Uninstall" with sub-folder "P" is written to
    // "<folder>/P/Uninstall.desktop".
    const std::string path = folder + "/" + link.linkName + ".desktop";
    if (!platform::WriteDesktopEntry(path, entry, mode)) {
        return fail("cannot write the file");
    }
    if (link.folderCode == kShortcutFolderDesktop) {
        // Only the desktop copy is marked trusted; the result of that call is ignored, so a
        // shortcut that was written still returns S_OK.
        platform::MarkDesktopEntryTrusted(path);
    }
    return S_OK;
}

bool CreateShortcuts(const ShortcutRequest& request) {
    const std::string program = JoinPath(request.installFolder, request.programName);
    const std::string uninstaller = JoinPath(request.installFolder, kUninstallerFileName);
    const std::string& name = request.shortcutName;
    // The icon is installed first because the program entries name it by iconId; with no id
    // nothing is installed, iconPath stays empty and the entry falls back to the target as its
    // icon.
    if (!request.iconId.empty()) {
        InstallProductIcons(ProductIconRequest{.installFolder = request.installFolder,
                                               .iconId = request.iconId,
                                               .allUsers = request.commonStartMenu});
    }
    // Every shortcut is tried; each failure was logged by CreateShortcut.
    bool all = true;
    // SUCCEEDED(...) comes before && all so that CreateShortcut runs even after an earlier
    // failure; putting all first would skip every remaining link once one had failed.
    const auto create = [&all](const ShortcutLink& link) { all = SUCCEEDED(CreateShortcut(link)) && all; };
    // The desktop copy passes no sub-folder, while the menu copies pass the shortcut name, so they
    // land in a folder named after the product.
    const auto programLink = [&](int folderCode, const std::string& subFolder) {
        return ShortcutLink{.target = program,
                            .workingFolder = request.installFolder,
                            .linkName = name,
                            .folderCode = folderCode,
                            .subFolder = subFolder,
                            .description = name + GetUIText(kTextApplication),
                            .iconPath = request.iconId,
                            .arguments = std::string(),
                            .windowClass = request.windowClass,
                            .categories = request.categories,
                            .keywords = request.keywords};
    };

    if (request.desktop) {
        create(programLink(kShortcutFolderDesktop, std::string()));
        LogPrintf("Create DESKTOP Icons Finish.");
    }
    // Each menu gets three links in the same sub-folder: the program, the uninstaller in the
    // install folder, and the home page, whose web address makes FormatDesktopEntry write a link
    // entry.
    const auto createMenu = [&](int folderCode) {
        create(programLink(folderCode, name));
        create(ShortcutLink{.target = uninstaller,
                            .workingFolder = request.installFolder,
                            .linkName = GetUIText(kTextUninstallLinkName),
                            .folderCode = folderCode,
                            .subFolder = name,
                            .description = name + GetUIText(kTextUninstallApplication),
                            .iconPath = request.iconId,
                            .arguments = std::string(),
                            .windowClass = std::string(),  // it opens no window of the product's
                            .categories = request.categories,
                            .keywords = std::string()});
        // A web page: the browser's icon, no program facts.
        create(ShortcutLink{.target = request.homepageLink,
                            .workingFolder = std::string(),
                            .linkName = GetUIText(kTextOnlineLinkName),
                            .folderCode = folderCode,
                            .subFolder = name,
                            .description = name + GetUIText(kTextHomepage),
                            .iconPath = std::string(),
                            .arguments = std::string(),
                            .windowClass = std::string(),
                            .categories = std::string(),
                            .keywords = std::string()});
    };
    if (request.startMenu) {
        createMenu(kShortcutFolderStartMenu);
        LogPrintf("Create START_MENU Icons Finish.");
    }
    // The user's menu and the all-users menu are handled independently; with both flags set, six
    // menu files are attempted.
    if (request.commonStartMenu) {
        createMenu(kShortcutFolderCommonStartMenu);
        LogPrintf("Create COMMON_MENU Icons Finish.");
    }
    return all;
}

void RefreshShellIcons() {
    std::int64_t size = kDefaultShellIconSize;
    {
        CMyRegKey key;
        std::string text;
        if (key.Open(platform::RegistryRoot::kCurrentUser, kWindowMetricsKey, platform::kKeyRead) ==
                platform::kRegSuccess &&
            key.ReadString(kShellIconSizeValue, text) == platform::kRegSuccess) {
            const std::int64_t stored = ParseLeadingNumber(text);
            if (stored > 0) {
                size = stored;
            }
        }
    }
    // With a stored size of 32 this writes 33 and then 32 again, so the setting ends up as it was.
    StoreShellIconSize(size + 1);
    std::this_thread::sleep_for(kIconSizeSettleTime);
    StoreShellIconSize(size);

    // When update-desktop-database is not on the path, the refresh ends after the icon-size bump.
    const std::string program = platform::FindProgramInPath("update-desktop-database");
    if (!program.empty()) {
        UpdateDesktopDatabase(program, platform::GetUserApplicationsFolder());
        UpdateDesktopDatabase(program, platform::GetAllUsersApplicationsFolder());
    }
}
