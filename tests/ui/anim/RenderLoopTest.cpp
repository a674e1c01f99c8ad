#include "ui/anim/RenderLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ui/anim/SyntheticArt.h"

namespace {

using namespace synthetic;
using namespace std::chrono_literals;

class RenderLoopTest : public ::testing::Test {
protected:
    ProgressArt art = Art();
    ProgressGeometry geometry = Geometry();
    RenderInputs inputs;
    std::atomic<int> layoutCalls{0};
    std::unique_ptr<RenderLoop> loop;

    void StartLoop(int phase, int perMille) {
        inputs.renderPhase = phase;
        inputs.perMille = perMille;
        RenderLoop::Hooks hooks;
        hooks.onDownloadingFrame = [this] { ++layoutCalls; };
        loop = std::make_unique<RenderLoop>(art, geometry, inputs, hooks);
        ASSERT_TRUE(loop->Start());
    }

    // The next ready frame, polling as the refresh thread does; fails after 5 s.
    PixelBuffer NextFrame() {
        PixelBuffer frame;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!loop->TakeFrame(frame)) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "no frame within 5 s";
                return frame;
            }
            std::this_thread::sleep_for(1ms);
        }
        return frame;
    }

    // The revealed circle's radius in a frame: dark pixels straight up from
    // the ripple centre (whole distances there, so the edge pixel is dark too).
    int RevealedRadius(const PixelBuffer& frame) const {
        int r = 0;
        while (geometry.cy - r >= 0 && frame.At(geometry.cx, geometry.cy - r) == kDark) {
            ++r;
        }
        return r;
    }
};

TEST_F(RenderLoopTest, FramesReachThePaintInOrderWithoutGapsAndStayUnshared) {
    StartLoop(1, 1000);
    // The circle grows one pixel per composed frame, so the frames a paint
    // takes must show consecutive radii: none skipped, none shown twice.
    PixelBuffer first = NextFrame();
    const int firstRadius = RevealedRadius(first);
    const PixelBuffer kept = first;
    int expected = firstRadius;
    for (int i = 0; i < 40; ++i) {
        const PixelBuffer frame = NextFrame();
        ASSERT_EQ(RevealedRadius(frame), ++expected);
    }
    // The frame handed out earlier is the paint's own: composing went on
    // without touching it.
    EXPECT_EQ(first.pixels, kept.pixels);
    EXPECT_GE(loop->FramesComposed(), 41u);
}

TEST_F(RenderLoopTest, ComposesNoMoreThanTheTwoBuffersWhileNobodyPaints) {
    StartLoop(1, 500);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (loop->FramesComposed() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(loop->FramesComposed(), 2u);
    NextFrame();
    const auto later = std::chrono::steady_clock::now() + 5s;
    while (loop->FramesComposed() < 3 && std::chrono::steady_clock::now() < later) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(loop->FramesComposed(), 3u);
}

TEST_F(RenderLoopTest, PhaseChoosesThePicture) {
    StartLoop(3, 0);
    PixelBuffer frame = NextFrame();
    EXPECT_EQ(frame.At(0, 0), kPurple);
    EXPECT_EQ(frame.At(geometry.ix + 50, geometry.iy), kMascot);
    EXPECT_EQ(layoutCalls.load(), 0);
}

TEST_F(RenderLoopTest, DownloadingFramesApplyTheLayoutAndResetTheUnpackProgress) {
    StartLoop(0, 700);
    PixelBuffer frame = NextFrame();
    EXPECT_EQ(frame.At(geometry.ix + 150, geometry.iy + 150), kEmptyRing);
    EXPECT_EQ(frame.At(0, 0), kWhite);
    EXPECT_GE(layoutCalls.load(), 1);
    EXPECT_EQ(inputs.perMille.load(), 0);

    // The installation after it grows its circle from nothing.
    inputs.renderPhase = 1;
    inputs.perMille = 1000;
    int radius = 0;
    for (int i = 0; i < 6 && radius == 0; ++i) {
        radius = RevealedRadius(NextFrame());
    }
    EXPECT_GE(radius, 1);
    EXPECT_LE(radius, 3);
}

// Waits at most 5 s for the loop's thread to end; the loop is then destroyed
// on a thread of its own so that a hang fails the test instead of blocking it.
bool EndsWithin5s(std::unique_ptr<RenderLoop> loop, bool callStop) {
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([loop = std::move(loop), ended, callStop]() mutable {
        if (callStop) {
            loop->Stop();
        }
        loop.reset();
        ended->set_value();
    }).detach();
    return done.wait_for(5s) == std::future_status::ready;
}

TEST_F(RenderLoopTest, StopEndsTheThreadWhileItWaitsForTheDownloadingPause) {
    StartLoop(0, 0);
    NextFrame();
    EXPECT_TRUE(EndsWithin5s(std::move(loop), true));
}

TEST_F(RenderLoopTest, QuitFlagAloneEndsTheThreadWhileItWaitsForABuffer) {
    StartLoop(1, 500);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (loop->FramesComposed() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    inputs.quit = true;
    // Without Stop the thread must still notice the flag; the destructor then
    // only joins.
    std::this_thread::sleep_for(50ms);
    const std::uint64_t composed = loop->FramesComposed();
    PixelBuffer frame;
    loop->TakeFrame(frame);
    loop->TakeFrame(frame);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(loop->FramesComposed(), composed) << "no frame composed after quit";
    EXPECT_TRUE(EndsWithin5s(std::move(loop), false));
}

}  // namespace
