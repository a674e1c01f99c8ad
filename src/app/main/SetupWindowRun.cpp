#include "app/main/SetupWindowRun.h"

#include <memory>

#include "app/log/ILog.h"
#include "setup/CompatibleSetupDlg.h"
#include "ui/gtk/GtkUi.h"
#ifdef MSS_HAVE_INFOVIEW
#include "download/infoview/InfoViewDlg.h"
#endif

namespace {

constexpr int kExitNoDisplay = 2;

}  // namespace

int RunSetupWindow(bool hasDisplay) {
    if (!hasDisplay) {
        LogPrintf("No display: the setup window cannot be shown (is DISPLAY set?).");
        return kExitNoDisplay;
    }
    SetupPorts ports = MakeSystemSetupPorts();
#ifdef MSS_HAVE_INFOVIEW
    // The developer's view, when open, follows the connections the download page shows.
    ports.downloadSnapshotSeen = [](const DownloadSnapshot& snapshot) { InfoViewDlg::RefreshIfOpen(snapshot); };
#endif
    // Never destroyed: the process ends without waiting for the worker
    // threads, which may still use the window object.
    CompatibleSetupDlg* dialog = std::make_unique<CompatibleSetupDlg>(std::move(ports)).release();
    GtkRunModal(*dialog, nullptr, GtkRunOptions{.shadow = true});
    return 0;
}
