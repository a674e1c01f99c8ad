// Every test of this program needs a display: a private Xvfb when the process
// has none, and GTK started once on the test's main thread.
#include <gtest/gtest.h>

#include "support/ui/GtkDisplayEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new GtkDisplayEnvironment);

}  // namespace
