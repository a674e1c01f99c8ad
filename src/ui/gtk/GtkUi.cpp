#include "ui/gtk/GtkUi.h"

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/log/ILog.h"
#include "ui/gtk/GtkWindowHost.h"

namespace {

std::once_flag gInitOnce;
std::atomic<bool> gInitialised{false};
std::thread::id gMainThread;  // written once, before gInitialised is set

// Closed hosts, kept until the process ends: a dialog may outlive its window
// (the setup window's painting threads run until the process exits), and those
// threads keep calling the host through the pointer they hold. A closed host
// is a few hundred bytes that drops every such call. Made on first use and
// never destroyed, so no thread can call into a host during static teardown.
std::vector<std::unique_ptr<GtkWindowHost>>& RetiredHosts() {
    static auto* hosts = new std::vector<std::unique_ptr<GtkWindowHost>>();
    return *hosts;
}

}  // namespace

bool GtkUiInit() {
    std::call_once(gInitOnce, [] {
        // X11 first (XWayland on a Wayland desktop): the windows place
        // themselves on the screen and their shadow lies at screen positions,
        // which only X lets a program do. Other backends remain the fallback.
        gdk_set_allowed_backends("x11,*");
        if (gtk_init_check(nullptr, nullptr) == FALSE) {
            LogPrintf("GtkUiInit: no display, windows cannot be shown\n");
            return;
        }
        gMainThread = std::this_thread::get_id();
        gInitialised.store(true);
    });
    return gInitialised.load();
}

bool IsGtkMainThread() { return gInitialised.load() && std::this_thread::get_id() == gMainThread; }

int GtkRunModal(CommonDlg& dialog, IWindowHost* owner, const GtkRunOptions& options) {
    if (!IsGtkMainThread()) {
        LogPrintf("GtkRunModal: called without GTK or off the main thread\n");
        return -1;
    }
    // Only a GTK window can own another GTK window; any other host (a test's
    // headless one) leaves the window unowned.
    auto* ownerHost = dynamic_cast<GtkWindowHost*>(owner);
    auto host = std::make_unique<GtkWindowHost>(dialog, ownerHost, options);
    host->Open();
    const int result = host->RunLoop();
    host->Close();
    RetiredHosts().push_back(std::move(host));
    return result;
}
