// Entry points of the GTK window layer: start GTK once, then run dialogs
// modally in real windows. Everything here is called on the main thread, the
// one thread that touches GTK.
#pragma once

#include "ui/CommonDlg.h"
#include "ui/IWindowHost.h"

struct GtkRunOptions {
    // Gives the window a soft drop shadow when the screen composites windows;
    // without composition the window simply has none.
    bool shadow = false;
};

// Connects to the display once; false without a display (then no window can be
// shown). The calling thread becomes the main thread.
bool GtkUiInit();

// True on the thread that initialised GTK.
bool IsGtkMainThread();

// Creates the dialog's borderless, fixed-size window, sends WM_INITDIALOG,
// shows the window (modal over owner when one is given) and runs a nested main
// loop until the dialog ends; then destroys the window and returns the result
// given to EndDialog. -1 when GTK is not initialised or this is not the main
// thread. The dialog's Window() stays valid afterwards: a closed window drops
// whatever is still asked of it.
int GtkRunModal(CommonDlg& dialog, IWindowHost* owner, const GtkRunOptions& options = {});
