/*
 * Builds the product's launch arguments, opens the thank-you page in the browser after a new
 * installation, and starts the installed main program for the desktop's user.
 */
#include "setup/FinishLaunch.h"

#include "app/log/ILog.h"
#include "app/product/ProductConstants.h"
#include "install/UninstallKey.h"
#include "system/FileSystem.h"

namespace {

// The install path is cut to this many characters before the program's file name is joined on.
constexpr std::size_t kProgramFolderMaxLength = 259;

// Whether the companion product is installed; its key name is empty in this
// product, which switches the companion's thank-you page off.
bool CompanionInstalled() {
    const std::string key = product::kCompanionProductKeyName;
    if (key.empty()) {
        return false;
    }
    std::string location;
    // Either the plain key or its "(x64)" variant counts as installed.
    return ReadInstallLocation(key, location) || ReadInstallLocation(key + "(x64)", location);
}

}  // namespace

std::string BuildLaunchArguments(const InstallerTags& tags) {
    // With option tag "a" and source tag "b" this gives " --installmode --option a --installsource
    // b"; with both empty it gives only " --installmode".
    std::string arguments = " --installmode";
    if (!tags.option.empty()) {
        arguments += " --option " + tags.option;
    }
    if (!tags.source.empty()) {
        arguments += " --installsource " + tags.source;
    }
    return arguments;
}

bool ShowFinishWebPage(bool newInstall, const std::string& version, IWindowHost* window,
                       const std::function<std::string(const std::string&)>& decorate) {
    LogPrintf("ShowFinishWebPage bNewFlag(%d)", newInstall ? 1 : 0);
    // Not a new installation: no page opens, and the false result tells the caller no thank-you
    // was shown.
    if (!newInstall) {
        return false;
    }
    // The companion's pages are indexed by the product's architecture.
    const std::string base =
        CompanionInstalled() ? product::CompanionThankYouAddress(1) : product::ThankYouPageAddress(true);
    LogPrintf("ShowFinishWebPage : bNewFlag.\n");
    // The version text is appended to either base address first, and the result passes through
    // decorate only when one is given.
    const std::string address = decorate ? decorate(base + version) : base + version;
    if (window != nullptr) {
        window->OpenUrl(address);
    }
    return true;
}

void RunProduct(const std::string& installedPath, const std::string& arguments, const SetupPorts& ports) {
    const std::string program =
        JoinPath(installedPath.substr(0, kProgramFolderMaxLength), product::kMainProgramFileName);
    LogPrintf("Run Vek!!! %s", program.c_str());
    ports.runAsDesktopUser(program, arguments);
    LogPrintf("Finish and Close Setup!");
}
