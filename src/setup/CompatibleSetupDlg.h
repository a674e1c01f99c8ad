// The setup window as the installer runs it: the product's folder name, not
// its product name, names the uninstall key.
#pragma once

#include "setup/SetupDlg.h"

class CompatibleSetupDlg : public SetupDlg {
public:
    using SetupDlg::SetupDlg;
    ~CompatibleSetupDlg() override;

    std::string GetUninstallKeyName() override;
};
