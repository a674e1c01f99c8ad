#include "app/main/RaiseRequests.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "app/log/ILog.h"

namespace {

// Presents every shown top-level window, owners before the windows modal over
// them, so a message box or folder chooser stays above the setup window.
// Presenting raises the window and gives it the focus, through the window
// manager when there is one and directly on a bare X server.
void PresentShownWindows() {
    GList* windows = gtk_window_list_toplevels();
    for (const bool transient : {false, true}) {
        for (GList* item = windows; item != nullptr; item = item->next) {
            GtkWindow* window = GTK_WINDOW(item->data);
            if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
                !gtk_widget_get_visible(GTK_WIDGET(window)) ||
                (gtk_window_get_transient_for(window) != nullptr) != transient) {
                continue;
            }
            gtk_window_present(window);
        }
    }
    g_list_free(windows);
}

gboolean OnRaiseRequest(gint, GIOCondition, gpointer data) {
    if (static_cast<InstanceLock*>(data)->TakeRaiseRequests() > 0) {
        LogPrintf("Another installer copy was started: bringing this window to the front.");
        PresentShownWindows();
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

void WatchRaiseRequests(InstanceLock& lock) {
    if (lock.RaiseRequestFd() >= 0) {
        g_unix_fd_add(lock.RaiseRequestFd(), G_IO_IN, OnRaiseRequest, &lock);
    }
}
