/*
 * Plays the user of a modal dialog from a second thread. RunWithDriver runs GtkRunModal on the
 * calling thread while a driver thread waits for the host, a first paint and a viewable window.
 * The driver then runs the script and ends the run with kEndedByDriver. The caller joins the
 * driver before it returns the modal result. The helpers reach GTK only through RunOnMainThread
 * and read positions from the X server by running xdotool.
 */
#include "ui/gtk/WindowDriver.h"

#include <gdk/gdkx.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "ui/gtk/GtkTestSupport.h"

int RunWithDriver(TestDialog& dialog, const std::function<void(TestDialog&)>& script, const GtkRunOptions& options,
                  IWindowHost* owner) {
    std::thread driver([&] {
        if (!WaitUntil([&] { return dialog.Host() != nullptr && dialog.Paints() > 0; }, 10000)) {
            // Without a host or a paint within 10 s the script is skipped, and the dialog's
            // watchdog timer then ends the run with -1.
            return;  // the watchdog ends the run
        }
        GtkWindowHost* host = dialog.Host();
        // Painted once is not yet on screen: wait until the X server shows the
        // window as viewable.
        WaitUntil(
            [&] {
                bool viewable = false;
                host->RunOnMainThread([&] {
                    GtkWindow* w = host->Toplevel();
                    GdkWindow* g = w != nullptr ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
                    viewable = g != nullptr && gdk_window_is_viewable(g);
                });
                return viewable;
            },
            5000);
        // The result of the viewable wait is ignored, so after 5 s the script runs anyway.
        script(dialog);
        EndFromDriver(host, kEndedByDriver);
    });
    const int result = GtkRunModal(dialog, owner, options);
    // Joined before returning because the driver holds references to dialog and script.
    driver.join();
    return result;
}

WindowGeometry XGeometryOf(unsigned long xid) {
    WindowGeometry g;
    g.xid = xid;
    // --shell prints KEY=value lines. WIDTH=622 sets width to 622, keys other than X, Y, WIDTH and
    // HEIGHT are skipped, and a failed run leaves x at -1.
    ToolResult r = RunTool({"xdotool", "getwindowgeometry", "--shell", std::to_string(xid)}, kXToolTimeout);
    if (r.exitCode != 0) {
        return g;
    }
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

WindowGeometry XGeometry(GtkWindowHost* host) {
    unsigned long xid = 0;
    host->RunOnMainThread([&] {
        GtkWindow* w = host->Toplevel();
        GdkWindow* g = w != nullptr ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
        if (g != nullptr) {
            xid = GDK_WINDOW_XID(g);
        }
    });
    // With no toplevel or no GdkWindow yet, the default geometry comes back: x = -1 and xid 0.
    if (xid == 0) {
        return {};
    }
    return XGeometryOf(xid);
}

void EndFromDriver(GtkWindowHost* host, int result) {
    host->RunOnMainThread([&] { host->EndDialog(result); });
}

unsigned long WaitForChildWindow(GtkWindowHost* host, GType type, int timeoutMs) {
    unsigned long xid = 0;
    WaitUntil(
        [&] {
            host->RunOnMainThread([&] {
                GList* all = gtk_window_list_toplevels();
                for (GList* it = all; it != nullptr; it = it->next) {
                    auto* w = GTK_WINDOW(it->data);
                    // Only windows transient for the host's toplevel qualify; the null check stops
                    // a window with no transient parent from matching a host that has no toplevel.
                    if (gtk_window_get_transient_for(w) != host->Toplevel() || host->Toplevel() == nullptr) {
                        continue;
                    }
                    if (type != 0 && !G_TYPE_CHECK_INSTANCE_TYPE(w, type)) {
                        continue;
                    }
                    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
                    // Each match overwrites xid, so the last visible match in the list wins.
                    if (g != nullptr && gdk_window_is_viewable(g) && gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL) {
                        xid = GDK_WINDOW_XID(g);
                    }
                }
                // Frees the list only; the windows in it are not owned here.
                g_list_free(all);
            });
            return xid != 0;
        },
        timeoutMs);
    return xid;
}

bool ClickAt(int x, int y) {
    // The click is skipped when the move fails; --sync waits for the pointer to arrive before the
    // click.
    return Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) && Xdo({"click", "1"});
}
