// Every test of this program may open a window: a private Xvfb when the
// process has no display, and GTK started once on the test's main thread.
#include <gtest/gtest.h>

#include "support/ui/GtkDisplayEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new GtkDisplayEnvironment);

}  // namespace
