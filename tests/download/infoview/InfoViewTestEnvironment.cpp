// Every test of this program may open a window: a private Xvfb when the
// process has no display, and GTK started once on the test's main thread.
#include <gtest/gtest.h>

#include "support/ui/XvfbSession.h"
#include "ui/gtk/GtkUi.h"

namespace {

class InfoViewTestEnvironment : public ::testing::Environment {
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
    ::testing::AddGlobalTestEnvironment(new InfoViewTestEnvironment);

}  // namespace
