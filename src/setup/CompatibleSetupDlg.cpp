/*
 * Builds the uninstall key name from the package's folder name; the destructor joins the threads
 * before the SetupDlg part is destroyed.
 */
#include "setup/CompatibleSetupDlg.h"

std::string CompatibleSetupDlg::GetUninstallKeyName() {
    return MakeKeyName(PackageInfoText(run().GetPackageInfo().folderName));
}

CompatibleSetupDlg::~CompatibleSetupDlg() { JoinThreads(); }
