/*
 * Decides whether a folder holds an earlier installation. It compares the folder with the recorded
 * install location and looks for the product's main program or its uninstaller as regular files.
 */
#include "setup/InstallPathRules.h"

#include <sys/stat.h>

#include "app/product/ProductConstants.h"
#include "install/UninstallEntry.h"
#include "system/FileSystem.h"

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link that carries the program's name does not
    // count.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string WithoutTrailingSlashes(std::string path) {
    // A lone "/" stays intact, while "/opt/app//" becomes "/opt/app", so both spellings compare
    // equal.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

bool HoldsEarlierInstallation(const std::string& folder, const std::string& recordedLocation) {
    if (folder.empty()) {
        return false;
    }
    if (!recordedLocation.empty() && WithoutTrailingSlashes(recordedLocation) == WithoutTrailingSlashes(folder)) {
        return true;
    }
    return IsRegularFile(JoinPath(folder, product::kMainProgramFileName)) ||
           IsRegularFile(JoinPath(folder, kUninstallerFileName));
}
