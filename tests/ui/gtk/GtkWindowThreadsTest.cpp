// What other threads may ask of a window: frames, repaints, posted messages,
// work on the main thread, and what happens to all of it once the window closed.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ui/gtk/GtkTestSupport.h"
#include "ui/gtk/MainThreadInvoker.h"
#include "ui/gtk/WindowDriver.h"

namespace {

// The hooks below count only this message, so other messages the dialog receives are ignored.
constexpr unsigned kTestMessage = 0x0400;

// In this frame the columns from width / 2 on are right and the rest are left: at width 420, x 0
// to 209 are left and x 210 to 419 are right.
std::shared_ptr<PixelBuffer> SplitFrame(int width, int height, std::uint32_t left, std::uint32_t right) {
    auto frame = std::make_shared<PixelBuffer>(width, height, left);
    for (int y = 0; y < height; ++y) {
        for (int x = width / 2; x < width; ++x) {
            frame->At(x, y) = right;
        }
    }
    return frame;
}

// Reads one pixel of the window as the screen shows it.
std::uint32_t ScreenPixel(GtkWindowHost* host, const WindowGeometry& g, int x, int y) {
    // 0xFFFFFFFF has a nonzero top byte, so it matches no 0x00RRGGBB colour and stays distinct
    // when the screen cannot be read.
    std::uint32_t pixel = 0xFFFFFFFF;
    host->RunOnMainThread([&] {
        PixelBuffer p = ReadScreen(g.x + x, g.y + y, 1, 1);
        if (!p.Empty()) {
            pixel = p.At(0, 0);
        }
    });
    return pixel;
}

TEST(WindowFrames, NewestFrameFromAnotherThreadIsShown) {
    TestDialog dialog(420, 210);
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t expectedLeft = 0;
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        WindowGeometry g = XGeometry(host);
        ASSERT_GE(g.x, 0);
        // A burst: only the newest may end up on screen.
        for (std::uint32_t i = 1; i <= 100; ++i) {
            // Each frame has its own left colour, from 0x00100001 to 0x00100064, so the pixel at
            // (10, 10) tells which frame is on screen.
            host->PresentFrame(SplitFrame(420, 210, 0x00100000u + i, 0x0020D040));
        }
        expectedLeft = 0x00100000u + 100;
        WaitUntil([&] {
            left = ScreenPixel(host, g, 10, 10);
            // (10, 10) lies in the left half and (400, 200) in the right half of the 420 × 210
            // frame.
            right = ScreenPixel(host, g, 400, 200);
            return left == expectedLeft && right == 0x0020D040u;
        });
    });
    EXPECT_FALSE(dialog.WatchdogFired());
    EXPECT_EQ(left, expectedLeft);
    EXPECT_EQ(right, 0x0020D040u);
}

TEST(WindowFrames, RepaintRequestsFromAnotherThreadCoalesce) {
    TestDialog dialog(420, 210);
    int paintsBefore = 0;
    int paintsAfter = 0;
    RunWithDriver(dialog, [&](TestDialog& d) {
        paintsBefore = d.Paints();
        // 2000 requests in a row; if each caused its own paint, the count would rise by far more
        // than 50.
        for (int i = 0; i < 2000; ++i) {
            d.Host()->Invalidate();
        }
        WaitUntil([&] { return d.Paints() > paintsBefore; });
        // Lets any paints still queued from the burst arrive before the count is taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        paintsAfter = d.Paints();
    });
    EXPECT_GT(paintsAfter, paintsBefore);
    EXPECT_LT(paintsAfter - paintsBefore, 50);
}

TEST(WindowMessages, PostedFromManyThreadsArriveOnTheMainThreadInOrder) {
    TestDialog dialog(420, 210);
    const std::thread::id mainThread = std::this_thread::get_id();
    // This vector is touched only on the main thread: the hook appends to it, and the driver reads
    // its size inside RunOnMainThread.
    std::vector<std::pair<WPARAM, LPARAM>> received;  // main thread only
    bool offMainThread = false;
    dialog.SetMessageHook([&](unsigned message, WPARAM w, LPARAM l) {
        if (message == kTestMessage) {
            offMainThread = offMainThread || std::this_thread::get_id() != mainThread;
            received.emplace_back(w, l);
        }
    });
    std::atomic<int> count{0};
    RunWithDriver(dialog, [&](TestDialog& d) {
        std::vector<std::thread> posters;
        for (WPARAM sender = 0; sender < 4; ++sender) {
            // sender is captured by value, so each thread keeps its own value from 0 to 3, which
            // is also its index into next below.
            posters.emplace_back([&, sender] {
                for (LPARAM i = 0; i < 250; ++i) {
                    d.Host()->PostMessage(kTestMessage, sender, i);
                }
            });
        }
        for (auto& t : posters) {
            t.join();
        }
        WaitUntil([&] {
            // The size is read on the main thread and handed back through an atomic; 4 threads ×
            // 250 messages make 1000.
            d.Host()->RunOnMainThread([&] { count.store(static_cast<int>(received.size())); });
            return count.load() == 1000;
        });
    });
    EXPECT_FALSE(offMainThread);
    ASSERT_EQ(received.size(), 1000u);
    LPARAM next[4] = {0, 0, 0, 0};
    // Order is checked per sender only: each sender's i must run 0, 1, 2 and so on up to 249,
    // while messages from different senders may interleave.
    for (auto& [sender, i] : received) {
        EXPECT_EQ(i, next[sender]) << "sender " << sender;
        next[sender] = i + 1;
    }
}

TEST(WindowMessages, TimerFiresUntilKilled) {
    TestDialog dialog(420, 210);
    int ticksAtKill = 0;
    int ticksLater = 0;
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        // Timer id 5 fires every 20 ms. TestDialog counts any timer id other than the watchdog's
        // as a tick.
        host->RunOnMainThread([&] { host->SetTimer(5, 20); });
        ASSERT_TRUE(WaitUntil([&] { return d.Ticks() >= 3; }));
        // Killing the timer and reading the count in one main-thread task leaves no gap for a tick
        // between them.
        host->RunOnMainThread([&] {
            host->KillTimer(5);
            ticksAtKill = d.Ticks();
        });
        // 150 ms leaves room for about seven more 20 ms ticks, and none of them may arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ticksLater = d.Ticks();
    });
    EXPECT_GE(ticksAtKill, 3);
    EXPECT_EQ(ticksLater, ticksAtKill);
}

// A dialog can outlive its window, and its painting threads with it: whatever
// they ask of the closed window is dropped without touching GTK.
TEST(WindowMessages, ClosedWindowDropsEverything) {
    TestDialog dialog(420, 210);
    int delivered = 0;
    dialog.SetMessageHook([&](unsigned message, WPARAM, LPARAM) { delivered += message == kTestMessage ? 1 : 0; });
    // With an empty script, the driver ends the run as soon as the window is shown, so the host is
    // used below after its window closed.
    RunWithDriver(dialog, [](TestDialog&) {});
    GtkWindowHost* host = dialog.Host();
    ASSERT_TRUE(host->IsClosed());
    bool ran = false;
    std::thread late([&] {
        host->PresentFrame(SplitFrame(420, 210, 0, 0));
        host->Invalidate();
        host->PostMessage(kTestMessage, 0, 0);
        host->RunOnMainThread([&] { ran = true; });
    });
    late.join();
    // Runs every pending main-loop event without blocking, so anything the late thread managed to
    // queue would have run before the checks.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(host->Toplevel(), nullptr);
}

TEST(MainThreadWork, RunsOnTheMainThreadAndReturnsAfterIt) {
    TestDialog dialog(420, 210);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    int value = 0;
    RunWithDriver(dialog, [&](TestDialog& d) {
        d.Host()->RunOnMainThread([&] {
            // The pause makes an early return visible, because value is read on the driver thread
            // right after RunOnMainThread returns.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        EXPECT_EQ(value, 42);
    });
    EXPECT_EQ(ranOn, mainThread);
}

// A main thread that does not iterate its loop (here: it waits for the very
// thread that asks) must not hold the caller forever, and the abandoned work
// must not run later on.
TEST(MainThreadWork, CallerGivesUpWhenTheMainThreadNeverPicksUp) {
    MainThreadInvoker invoker;
    std::atomic<bool> ran{false};
    bool result = true;
    auto started = std::chrono::steady_clock::now();
    // The main thread is blocked in join below and never iterates its loop, so only the 100 ms
    // deadline can release the caller.
    std::thread caller([&] { result = invoker.Run([&] { ran = true; }, std::chrono::milliseconds(100)); });
    caller.join();  // the main thread blocks here, not iterating
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result);
    EXPECT_LT(waited, std::chrono::seconds(5));
    // Draining the loop afterwards shows that the abandoned work was dropped, not just delayed.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ran.load());
}

TEST(MainThreadWork, ShutdownReleasesWaitingCallers) {
    MainThreadInvoker invoker;
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    bool result = true;
    std::thread caller([&] {
        result = invoker.Run([&] { ran = true; });
        returned = true;
    });
    // Gives the caller time to start waiting before Shutdown is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    invoker.Shutdown();
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }, 2000));
    caller.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran.load());
    // Refused at once afterwards.
    std::thread again([&] { result = invoker.Run([&] { ran = true; }); });
    again.join();
    EXPECT_FALSE(result);
}

}  // namespace
