// One installer per user: a second copy started while the installer runs
// brings the running one's window to the front and ends without a window of
// its own; after the running copy was killed, the next one starts normally.
// When the running copy cannot be reached, the second one says so in the
// skinned message box, in the person's language, and ends once it is closed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "app/InstanceLock.h"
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

TEST(SetupSecondCopy, TellsThePersonWhenTheRunningCopyDoesNotAnswer) {
    LoopbackBench bench("second-copy-no-answer");
    ASSERT_EQ(bench.Start(), "");
    ASSERT_EQ(bench.PrepareSandbox(false), "");
    // This test process holds the lock, as a copy that is still starting or
    // stuck would: without the pipe, nobody answers the raise request.
    const std::string lockFolder = bench.home() + "/.local/share/Mirvak/Serac Studio";
    InstanceLock running;
    ASSERT_EQ(running.Acquire(lockFolder), InstanceLock::Outcome::Acquired);
    unlink((lockFolder + "/setup.raise").c_str());

    bench.AddInstallerEnvironment("LANG=ru_RU.UTF-8");
    TestProcess second;
    ASSERT_EQ(bench.StartAnotherCopy(MSS_E2E_SETUP, second, "second.out"), "");
    // It tries for a few seconds before it gives up on the running copy.
    const unsigned long box = bench.x11().WaitForWindow(second.pid(), "", 20s);
    ASSERT_NE(box, 0u) << "no message box; the copy printed:\n" << TempDir::ReadFile(bench.home() + "/../second.out");
    std::this_thread::sleep_for(800ms);  // its first frames
    const ScreenRect place = bench.x11().Geometry(box);
    EXPECT_EQ(place.width, 420);
    EXPECT_EQ(place.height, 210);
    // Skin, not a plain white window: the title band is coloured.
    EXPECT_GT(bench.x11().CountPixelsOtherThan(box, {0, 0, place.width, 36}, 0xFFFFFF), place.width * 30);
    bench.Screenshot("message", box);
    EXPECT_TRUE(second.Running()) << "the copy ended before the person closed its message";

    bench.x11().Focus(box);
    ASSERT_TRUE(bench.PressKey("Return"));
    const auto exit = second.WaitExit(10s);
    ASSERT_TRUE(exit.has_value()) << "the copy still runs after its message was closed";
    EXPECT_EQ(*exit, 3);
    EXPECT_EQ(bench.InstallLog(), "") << "the second copy wrote the running one's log";
}

}  // namespace
