// A display for a whole test program: a private Xvfb when the process has
// none, and GTK started once on the test's main thread. A program registers
// it with ::testing::AddGlobalTestEnvironment(new GtkDisplayEnvironment).
#pragma once

#include <gtest/gtest.h>

#include "support/ui/XvfbSession.h"

class GtkDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    XvfbSession xvfb_;
};
