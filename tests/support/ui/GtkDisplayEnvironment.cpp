#include "support/ui/GtkDisplayEnvironment.h"

#include <cstdlib>

#include "ui/gtk/GtkUi.h"

void GtkDisplayEnvironment::SetUp() {
    ASSERT_TRUE(xvfb_.Start()) << "no X display and no Xvfb to start one";
    // No accessibility bus on a private server: GTK would look for one over
    // D-Bus at start-up, wait for it, and keep the connection.
    ::setenv("NO_AT_BRIDGE", "1", 0);
    // The folder browser saves its settings on close; tests keep them in
    // memory rather than in the user's settings store.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(GtkUiInit()) << "GTK cannot open display " << xvfb_.Display();
}

void GtkDisplayEnvironment::TearDown() { xvfb_.Stop(); }
