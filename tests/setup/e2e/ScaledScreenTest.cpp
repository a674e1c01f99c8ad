// The installer on a screen with scale factor 2 (GDK_SCALE=2) of 1280 × 1024
// device pixels: the options panel would make the window 1160 pixels tall;
// the window is shown smaller and stays on the screen, and the person can
// still open and use the panel. The window is drawn for the screen's pixels
// (the screenshots show it sharp, not the design-size frames stretched).
#include <gtest/gtest.h>

#include <thread>

#include "setup/e2e/LoopbackBench.h"

using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

TEST(SetupScaledScreen, OptionsPanelKeepsTheWindowOnTheScreen) {
    LoopbackBench bench("scale-2");
    ASSERT_EQ(bench.Start(), "");
    bench.AddInstallerEnvironment("GDK_SCALE=2");
    ASSERT_EQ(bench.StartInstaller(MSS_E2E_SETUP), "");
    bench.Screenshot("start-page");
    ASSERT_TRUE(bench.Click(kCustomToggle));
    ScreenRect grown;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(100ms);
        grown = bench.x11().Geometry(bench.window());
        if (grown.height * 622 > grown.width * 570) break;  // 580 design lines of 622
    }
    std::this_thread::sleep_for(500ms);
    bench.Screenshot("options-open");
    EXPECT_GT(grown.height * 622, grown.width * 570) << "the options panel did not open";
    EXPECT_GE(grown.y, 0);
    EXPECT_LE(grown.y + grown.height, kScreenHeight) << "the window runs past the screen's bottom edge";
    EXPECT_LE(grown.x + grown.width, kScreenWidth);
    EXPECT_NE(bench.InstallLog().find("to fit the screen's work area"), std::string::npos);
    EXPECT_NE(bench.InstallLog().find("Screen scale factor 2: the window is drawn at that scale."), std::string::npos);
}

}  // namespace
