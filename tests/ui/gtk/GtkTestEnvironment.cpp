// Every test of this program needs a display: a private Xvfb when the process
// has none, and GTK started once on the test's main thread.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ui/XvfbSession.h"
#include "ui/gtk/GtkUi.h"

namespace {

class GtkTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.Start()) << "no X display and no Xvfb to start one";
        // No accessibility bus on a private server: GTK would look for one
        // over D-Bus at start-up, wait for it, and keep the connection.
        ::setenv("NO_AT_BRIDGE", "1", 0);
        // The folder browser saves its settings on close; tests keep them in
        // memory rather than in the user's settings store.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ASSERT_TRUE(GtkUiInit()) << "GTK cannot open display " << xvfb_.Display();
    }
    void TearDown() override { xvfb_.Stop(); }

private:
    XvfbSession xvfb_;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new GtkTestEnvironment);

}  // namespace

// Leak checking (address sanitizer builds): fontconfig keeps the font caches
// Pango builds for the whole process, by design; nothing of ours is allocated
// inside it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
