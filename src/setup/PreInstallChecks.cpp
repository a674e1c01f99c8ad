/*
 * Decides whether a setup may go ahead and proposes where it goes. The version tests map a system
 * version to one bit and test that bit against a product mask. CheckInstallPath runs its tests in
 * a fixed order (architecture, system version, folder name, folder creation, free space) and stops
 * at the first refusal, which Refuse turns into a message box.
 */
#include "setup/PreInstallChecks.h"

#include "app/i18n/UITexts.h"
#include "app/log/ILog.h"
#include "app/product/ProductConstants.h"
#include "install/ArchiveRunner.h"
#include "setup/InstallPathRules.h"
#include "system/FileSystem.h"
#include "system/SystemFolders.h"
#include "system/SystemInfo.h"

namespace {

constexpr std::size_t kCandidateMaxLength = 520;

}  // namespace

// Maps a version to one bit: 10 and later give 0x20, and 6.3 down to 6.0 give 0x10 to 0x02. A
// minor of 4 or more under major 6 gives no bit, so every mask refuses it. Every other case, such
// as 5.1 or a negative minor, gives 0x01.
unsigned WindowsVersionBit(int major, int minor) {
    if (major >= 10) return 0x20;
    if (major == 6) {
        switch (minor) {
        case 3: return 0x10;
        case 2: return 0x08;
        case 1: return 0x04;
        case 0: return 0x02;
        default: return minor >= 4 ? 0 : 0x01;
        }
    }
    return 0x01;
}

// Both tests must pass: with a mask of 0x30, version 6.1 may pass the first test, but 0x04 & 0x30
// is 0, so it is refused.
bool IsWindowsSupported(int major, int minor, unsigned supportedMask) {
    if (!IsWindows7OrLaterVersion(major, minor)) {
        return false;
    }
    return (WindowsVersionBit(major, minor) & supportedMask) != 0;
}

std::string ProposeInstallFolder(const std::string& recordedLocation, const std::string& folderName, bool x64) {
    if (!recordedLocation.empty() && ArchiveRunner::FolderExists(recordedLocation)) {
        return recordedLocation;
    }
    const std::string family = product::kFamilyWord;
    // With an empty family word, the folder name sits directly under the program folder.
    const std::string relative = family.empty() ? folderName : JoinPath(family, folderName);
    std::string path;
    GetProgramPath(path, relative, false, x64);
    return path;
}

void KillProductProcesses(const SetupPorts& ports) {
    for (const std::string& name : product::SplitList(product::kProductProcessList)) {
        ports.terminateProcessByName(name);
    }
}

PreInstallChecks::PreInstallChecks(const SetupPorts& ports, IWindowHost* window, SetupRun& run)
    : ports_(ports), window_(window), run_(run) {}

// With no window the refusal is silent; the caller still gets false.
void PreInstallChecks::Refuse(const Inputs& inputs, int textId) {
    if (window_ != nullptr) {
        window_->ShowSkinMessageBox(inputs.productName, GetUIText(textId), GetUIText(11));
    }
}

bool PreInstallChecks::CheckInstallPath(const Inputs& inputs) {
    if (inputs.productIs64 && !ports_.systemIs64()) {
        LogPrintf("OnBtnInstall(MySkinMessagxBox)");
        Refuse(inputs, 33);
        return false;
    }
    int major = 0;
    int minor = 0;
    ports_.windowsVersion(major, minor);
    if (!IsWindowsSupported(major, minor, product::kSupportedWindowsMask)) {
        LogPrintf("OnBtnInstall(MySkinMessagxBox)");
        Refuse(inputs, 30);
        return false;
    }

    // Only the first 520 characters of the box's text are tested and used; a shorter text is kept
    // whole.
    const std::string candidate = inputs.candidate.substr(0, kCandidateMaxLength);
    // A name the desktop entries could not spell is refused before anything
    // is created under it.
    if (!IsUsableInstallPath(candidate)) {
        LogPrintf("Install Path Info : unusable name refused .");
        Refuse(inputs, 31);
        return false;
    }
    CreateFolderChain(candidate);
    LogPrintf("Install Path Info : %s .", candidate.c_str());
    if (!ArchiveRunner::FolderExists(candidate)) {
        Refuse(inputs, 31);
        return false;
    }

    // The earlier folder is kept for the change test below. From here on the run holds the
    // candidate, even if the space test then refuses it.
    const std::string previous = run_.InstallFolder();
    run_.SetInstallFolder(candidate);
    const std::uint64_t freeMB = ports_.freeSpaceMB(candidate);
    LogPrintf("FreeSpace Info : %lld MB in %s .", static_cast<long long>(freeMB), candidate.c_str());
    // Exactly 256 MiB free is refused; 257 passes.
    if (freeMB <= kRequiredFreeSpaceMB) {
        Refuse(inputs, 32);
        return false;
    }
    // Set only on success and only on a change, so a check that keeps the same folder leaves the
    // flag as it was.
    if (candidate != previous) {
        run_.changeInstallPath = true;
    }
    return true;
}

std::string AppendFolderNameUnlessPresent(const std::string& chosen, const std::string& folderName) {
    // The test is a plain substring search. With the name Foo, the choice D:\Apps\Foo comes back
    // unchanged, while D:\Apps becomes D:\Apps joined with Foo.
    if (folderName.empty() || chosen.find(folderName) != std::string::npos) {
        return chosen;
    }
    return JoinPath(chosen, folderName);
}

std::optional<std::string> BrowseInstallFolder(IWindowHost* window, const std::string& current,
                                               const std::string& folderName) {
    LogPrintf("OnBtnBrower() path = %s", current.c_str());
    if (!ArchiveRunner::FolderExists(current)) {
        CreateFolderChain(current);
    }
    const std::optional<std::string> chosen =
        window != nullptr ? window->BrowseForFolder(GetUIText(17), current) : std::nullopt;
    if (!chosen || chosen->empty()) {
        LogPrintf("OnBtnBrower()NULL == idl, error = %p", static_cast<void*>(nullptr));
        return std::nullopt;
    }
    return AppendFolderNameUnlessPresent(*chosen, folderName);
}
