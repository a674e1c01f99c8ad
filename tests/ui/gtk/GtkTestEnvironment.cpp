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
        ASSERT_TRUE(GtkUiInit()) << "GTK cannot open display " << xvfb_.Display();
    }
    void TearDown() override { xvfb_.Stop(); }

private:
    XvfbSession xvfb_;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new GtkTestEnvironment);

}  // namespace
