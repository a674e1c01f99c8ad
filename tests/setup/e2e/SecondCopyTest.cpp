// One installer per user: a second copy started while the installer runs
// brings the running one's window to the front and ends without a window of
// its own; after the running copy was killed, the next one starts normally.
#include <gtest/gtest.h>

#include <thread>

#include "setup/e2e/LoopbackBench.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;

namespace {

TEST(SetupSecondCopy, BringsTheRunningWindowForwardAndAKilledCopyNeverBlocks) {
    LoopbackBench bench("second-copy");
    ASSERT_EQ(bench.Start(), "");
    ASSERT_EQ(bench.StartInstaller(MSS_E2E_SETUP), "");
    const unsigned long first = bench.window();
    const std::string log = bench.InstallLog();

    // Another window covers the installer and has the keyboard.
    const ScreenRect place = bench.x11().Geometry(first);
    const unsigned long cover = bench.x11().CreateCover({place.x - 20, place.y - 20, place.width + 40, place.height + 40});
    ASSERT_NE(cover, 0u);
    bench.x11().Focus(cover);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(bench.x11().IsAbove(cover, first));
    bench.Screenshot("covered", cover);

    TestProcess second;
    ASSERT_EQ(bench.StartAnotherCopy(MSS_E2E_SETUP, second, "second.out"), "");
    const pid_t secondPid = second.pid();
    const auto secondExit = second.WaitExit(20s);
    ASSERT_TRUE(secondExit.has_value()) << "the second copy still runs";
    EXPECT_EQ(*secondExit, 0);
    EXPECT_EQ(bench.x11().FindWindow(secondPid, ""), 0u) << "the second copy opened a window";
    // The running copy's window comes forward.
    bool forward = false;
    for (int i = 0; i < 50 && !forward; ++i) {
        std::this_thread::sleep_for(100ms);
        forward = bench.x11().IsAbove(first, cover) && bench.x11().FocusedWindow() == first;
    }
    EXPECT_TRUE(forward) << "the running installer's window was not brought to the front";
    bench.Screenshot("brought-forward");
    EXPECT_TRUE(bench.installer().Running());
    EXPECT_EQ(bench.InstallLog().substr(0, log.size()), log);
    EXPECT_NE(bench.InstallLog().find("Another installer copy was started"), std::string::npos);
    EXPECT_EQ(bench.InstallLog().find("Setup Init.", log.size()), std::string::npos)
        << "the second copy wrote into the log:\n" << bench.InstallLog();
    bench.x11().DestroyWindow(cover);

    // Killed without a chance to clean up: lock file and pipe stay behind.
    bench.installer().Kill();
    bench.installer().WaitExit(10s);
    TestProcess third;
    ASSERT_EQ(bench.StartAnotherCopy(MSS_E2E_SETUP, third, "third.out"), "");
    EXPECT_TRUE(bench.FindInstallerWindow(third)) << "a killed installer's lock blocked the next one";
    third.Stop();
}

}  // namespace
