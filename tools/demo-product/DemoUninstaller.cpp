/*
 * Carries out the demo product's uninstall in a fixed order. It reads the uninstall key name from
 * the package block beside the uninstaller, then removes desktop shortcuts from three folders and
 * the product's icon from the themes. Next it deletes the uninstall entry by running the registry
 * tool as a child process, and finally deletes the install folder. Run stops before touching
 * anything when the block file is missing or malformed, and Say gates the progress lines on the
 * silent switch.
 */
#include "DemoUninstaller.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "DesktopEntryCleaner.h"
#include "app/product/ProductConstants.h"
#include "install/PackageInfo.h"
#include "platform/Environment.h"
#include "platform/Folders.h"
#include "platform/IconTheme.h"
#include "system/FileSystem.h"
#include "util/JFile.h"

// The current environment, handed on unchanged to the spawned registry tool.
extern char** environ;

namespace {

constexpr const char* kRegistryToolName = "mss-reg";
constexpr const char* kUninstallKeyPrefix = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// S_ISREG rules out a directory, whose execute bit would otherwise pass the access check.
bool IsExecutable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

DemoUninstaller::DemoUninstaller(std::string installFolder, bool silent)
    : installFolder_(std::move(installFolder)), silent_(silent) {}

void DemoUninstaller::Say(const std::string& text) const {
    if (!silent_) {
        std::printf("%s\n", text.c_str());
    }
}

bool DemoUninstaller::ReadUninstallKeyName(std::string& keyName) const {
    std::string block;
    // The file must be exactly one PackageInfo in size. memcpy then copies the bytes into a
    // properly aligned struct rather than reading the struct through the string's buffer.
    if (!JFile::ReadAll(installFolder_ + "/uninstall.exe.bin", block) || block.size() != sizeof(PackageInfo)) {
        return false;
    }
    PackageInfo info;
    std::memcpy(&info, block.data(), sizeof info);
    keyName = PackageInfoText(info.folderName);
    return !keyName.empty();
}

std::string DemoUninstaller::FindRegistryTool() const {
    const std::string beside = installFolder_ + "/" + kRegistryToolName;
    if (IsExecutable(beside)) {
        return beside;
    }
    const std::string path = platform::GetEnv("PATH");
    std::size_t start = 0;
    // Scans the PATH entries split at ':'. The <= bound lets an entry after the final colon be
    // seen, and empty entries are skipped rather than read as the current folder. For "/a::/b" the
    // folders tried are "/a" and "/b"; an empty PATH ends after one empty pass.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string folder = path.substr(start, end - start);
        if (!folder.empty() && IsExecutable(folder + "/" + kRegistryToolName)) {
            return folder + "/" + kRegistryToolName;
        }
        start = end + 1;
    }
    return std::string();
}

void DemoUninstaller::RemoveUninstallEntry(const std::string& keyName) const {
    const std::string tool = FindRegistryTool();
    if (tool.empty()) {
        std::fprintf(stderr, "uninstall: %s not found; the uninstall entry stays\n", kRegistryToolName);
        return;
    }
    std::string key = kUninstallKeyPrefix + keyName;
    std::vector<std::string> arguments{tool, "delete", key, "/f"};
    // argv points into the strings of arguments, which stay alive until posix_spawn has run; the
    // null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    // Spawn failure, a failed wait, death by a signal and a non-zero exit all give the same
    // message, and none of them stops the uninstall.
    if (::posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "uninstall: %s could not delete %s\n", kRegistryToolName, key.c_str());
    }
}

int DemoUninstaller::Run() {
    std::string keyName;
    if (!ReadUninstallKeyName(keyName)) {
        std::fprintf(stderr, "uninstall: %s holds no installation (no uninstall.exe.bin)\n", installFolder_.c_str());
        return 1;
    }
    Say("Uninstalling Mirvak Serac Studio from " + installFolder_);
    const DesktopEntryCleaner cleaner(installFolder_);
    // Shortcut counts from the three folders are summed for the report.
    int removed = 0;
    for (const std::string& folder : {platform::GetDesktopFolder(), platform::GetUserApplicationsFolder(),
                                      platform::GetAllUsersApplicationsFolder()}) {
        removed += cleaner.Clean(folder);
    }
    Say("Removed " + std::to_string(removed) + " shortcuts");
    const int icons = platform::RemoveIconFromThemes(product::DesktopAppId());
    Say("Removed " + std::to_string(icons) + " icon pictures");
    RemoveUninstallEntry(keyName);
    // Last, as it removes this program too; a running program's file may go on this system.
    DeleteTree(installFolder_);
    Say("Uninstallation complete");
    return 0;
}
