// The frame slot between the painting threads and the window: a frame equal
// to the one before it never reaches the window, so a still page costs the
// window and the X server nothing.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <thread>

#include "ui/gtk/GtkFrameSlot.h"
#include "ui/gtk/GtkTestSupport.h"

namespace {

std::shared_ptr<PixelBuffer> Frame(std::uint32_t fill, int width = 64, int height = 32) {
    return std::make_shared<PixelBuffer>(width, height, fill);
}

void PumpMainLoop() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(GtkFrameSlot, OnlyFramesThatDifferFromTheLastOneAreShown) {
    int shown = 0;
    struct Step {
        std::shared_ptr<PixelBuffer> frame;
        int shownAfter;
    };
    auto changed = Frame(0x00102030);
    changed->At(63, 31) = 0x00102031;  // one pixel apart
    const Step steps[] = {
        {Frame(0x00102030), 1},
        {Frame(0x00102030), 1},  // the same picture in a new buffer
        {Frame(0x00102030), 1},
        {changed, 2},
        {Frame(0x00102030), 3},
        {Frame(0x00102030, 32, 64), 4},  // same pixels, other shape
    };
    for (const bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread ? "from a painting thread" : "on the main thread");
        shown = 0;
        GtkFrameSlot fresh([&shown] { ++shown; });
        for (const Step& step : steps) {
            if (fromAnotherThread) {
                std::thread([&] { fresh.Present(step.frame); }).join();
            } else {
                fresh.Present(step.frame);
            }
            PumpMainLoop();
            EXPECT_EQ(shown, step.shownAfter);
        }
        EXPECT_EQ(fresh.Current()->width, 32);
    }
}

}  // namespace
