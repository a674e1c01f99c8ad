// Runs a dialog modally on the test's main thread while a script plays the
// user on a driver thread, the way a person would meet the window: through
// the X server (xdotool) and through what the screen shows.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "ui/gtk/GtkUi.h"
#include "ui/gtk/GtkWindowHost.h"
#include "ui/gtk/TestDialog.h"

struct WindowGeometry {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
    unsigned long xid = 0;
};

// The result a run gets when the driver ended it.
inline constexpr int kEndedByDriver = 1000;

// Runs dialog modally; script runs on a driver thread once the window is
// shown and painted, and the run is ended (kEndedByDriver) when the script
// returns, unless something ended it already. The modal result.
int RunWithDriver(TestDialog& dialog, const std::function<void(TestDialog&)>& script,
                  const GtkRunOptions& options = {}, IWindowHost* owner = nullptr);

// Driver thread: the window's X id and its geometry as the X server reports
// it (xdotool), or x = -1 when unknown.
WindowGeometry XGeometry(GtkWindowHost* host);
WindowGeometry XGeometryOf(unsigned long xid);
// Driver thread: ends the host's modal run with result.
void EndFromDriver(GtkWindowHost* host, int result);
// Driver thread: the visible toplevel window that is transient for host's
// window and of the given GTK type (0: any), as its X id; 0 when none within
// the deadline.
unsigned long WaitForChildWindow(GtkWindowHost* host, GType type, int timeoutMs = 5000);
// Driver thread: xdotool moves the pointer to a root point and clicks.
bool ClickAt(int x, int y);
