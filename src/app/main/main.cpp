// The installer's process entry. The command line is not read: every start
// runs the same interactive installation.
#include <cstdlib>

#include "app/Startup.h"
#include "app/main/SetupWindowRun.h"
#include "ui/gtk/GtkUi.h"
#ifdef MSS_HAVE_INFOVIEW
#include "download/infoview/InfoViewStartup.h"
#endif

int main() {
    const bool hasDisplay = GtkUiInit();
#ifdef MSS_HAVE_INFOVIEW
    // The developer's view comes first, so it sees every log line.
    if (hasDisplay) {
        OpenDownloadInfoViewIfConfigured();
    }
#endif
    const int exitCode = RunInstaller([hasDisplay] { return RunSetupWindow(hasDisplay); });
    // Worker threads may still be in a step when the window has ended; the
    // process ends without running destructors under them. The log is
    // complete on disk: every line is appended and closed on its own.
    std::quick_exit(exitCode);
}
