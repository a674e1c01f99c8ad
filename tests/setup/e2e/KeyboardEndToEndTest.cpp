// A whole installation with the keyboard alone: the real installer under
// Xvfb, keys sent through the X server with xdotool, the focus ring checked
// on the screen and kept as screenshots on three pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "setup/e2e/LoopbackBench.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kFooterBand = 0xF7FBFD;
constexpr unsigned kOptionsArea = 0xFCFEFF;

// The top edge of the ring around a control: two rows, four pixels above
// its rectangle, reaching four pixels beyond it on each side.
ScreenRect RingTop(int left, int top, int right) { return ScreenRect{left - 4, top - 4, right - left + 8, 2}; }

const ScreenRect kMainButtonRing = RingTop(191, 354, 431);    // "Click to Install"
const ScreenRect kDesktopBoxRing = RingTop(44, 501, 411);     // "Create a desktop shortcut"
const ScreenRect kLaunchLinkRing = RingTop(91, 354, 531);     // the finish page's "Start ..."

bool WaitForWindowHeight(LoopbackBench& bench, int height) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (bench.x11().Geometry(bench.window()).height != height) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Keys in order, with time for the window to repaint after each.
bool Keys(LoopbackBench& bench, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (!bench.PressKey(key)) return false;
        std::this_thread::sleep_for(250ms);
    }
    return true;
}

// Gives the installer's window the keyboard focus and waits until the X
// server says it has it, so no key goes elsewhere.
bool FocusInstaller(LoopbackBench& bench) {
    bench.x11().Focus(bench.window());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        const ToolResult focused = RunTool({"/usr/bin/xdotool", "getwindowfocus"}, 10s);
        if (focused.exitCode == 0 && std::stoul("0" + focused.output) == bench.window()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
}

int Ring(LoopbackBench& bench, const ScreenRect& area, unsigned background) {
    return bench.x11().CountPixelsOtherThan(bench.window(), area, background);
}

}  // namespace

TEST(KeyboardEndToEnd, AWholeInstallationWithTheKeyboardAloneShowsTheFocusRingOnEveryPage) {
    LoopbackBench bench("keyboard");
    ASSERT_EQ(bench.Start(), "");
    ASSERT_EQ(bench.StartMirrors(MSS_E2E_PACKAGE, 400 * 1024), "");
    ASSERT_EQ(bench.StartInstaller(MSS_E2E_SETUP, /*asDesktopUser=*/true), "");
    ASSERT_TRUE(FocusInstaller(bench));

    // An Enter before any Tab does nothing, and no ring shows.
    ASSERT_TRUE(Keys(bench, {"Return"}));
    EXPECT_EQ(bench.InstallLog().find("OnBtnInstall"), std::string::npos) << "Enter started an installation";
    EXPECT_EQ(Ring(bench, kMainButtonRing, kFooterBand), 0);

    ASSERT_TRUE(Keys(bench, {"Tab"}));
    bench.Screenshot("start-page-ring");
    EXPECT_EQ(Ring(bench, kMainButtonRing, kFooterBand), kMainButtonRing.width * 2)
        << "the ring around the main button";

    // "Custom", its options, and the desktop shortcut left out.
    ASSERT_TRUE(Keys(bench, {"Tab", "space"}));
    ASSERT_TRUE(WaitForWindowHeight(bench, 580)) << "Space on \"Custom\" did not open the options";
    ASSERT_TRUE(Keys(bench, {"Tab", "Tab", "Tab", "Tab", "Tab"}));  // Accept, licence, folder, browse, desktop
    std::this_thread::sleep_for(300ms);
    bench.Screenshot("options-ring");
    EXPECT_EQ(Ring(bench, kDesktopBoxRing, kOptionsArea), kDesktopBoxRing.width * 2)
        << "the ring around the desktop box";
    EXPECT_EQ(Ring(bench, kMainButtonRing, kFooterBand), 0) << "only one ring";
    ASSERT_TRUE(Keys(bench, {"space"}));
    ASSERT_TRUE(Keys(bench, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space"}));
    ASSERT_TRUE(WaitForWindowHeight(bench, 405)) << "Space on \"Custom\" did not close the options";
    ASSERT_TRUE(Keys(bench, {"shift+Tab", "Return"}));
    ASSERT_TRUE(bench.WaitForLog("OnBtnInstall(OnInstall)", 10s)) << bench.InstallLog();
    bench.Screenshot("progress");
    ASSERT_TRUE(bench.WaitForLog("Finish(AfterInstall)", 120s)) << bench.InstallLog() << bench.InstallerOutput();

    // The page change brought the focus to the launch link, ring and all.
    std::this_thread::sleep_for(1500ms);
    bench.Screenshot("finish-page-ring");
    EXPECT_EQ(Ring(bench, kLaunchLinkRing, kFooterBand), kLaunchLinkRing.width * 2)
        << "the ring around the launch link";

    const fs::path folder = bench.FindInstallFolder();
    ASSERT_FALSE(folder.empty()) << "the product's main program was installed nowhere";
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(bench.home() + "/Desktop", error)) << "Space on the desktop box left it checked";

    // The thank-you page opened in a browser meanwhile; the person comes back.
    ASSERT_TRUE(FocusInstaller(bench));
    ASSERT_TRUE(Keys(bench, {"Return"}));
    EXPECT_TRUE(bench.installer().WaitExit(30s).has_value()) << "Enter on the launch link closes the installer";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (TempDir::ReadFile((folder / "launches.log").string()).find("--installmode") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(TempDir::ReadFile((folder / "launches.log").string()).find("--installmode"), std::string::npos)
        << "the product was not started";
}
