// The render thread of the progress page: it composes the downloading,
// installing and installed frames into one of two back buffers and hands
// them to the install progress paint, which copies the ready one out and
// gives it back. The thread composes only while a back buffer is free, so it
// runs at the pace of the paint and never ahead of it; the paint never reads
// a buffer the thread is writing, and the frame the thread composes into is
// never the frame the window shows.
//
// Threads: Start, Stop and the destructor on the window's thread; TakeFrame
// on any painting thread (calls are serialised inside).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "ui/PixelBuffer.h"
#include "ui/anim/InstallingAnimator.h"
#include "ui/anim/RenderInputs.h"

// How long a downloading frame stays before the next is composed: the icon
// does not move, so three frames a second are plenty.
inline constexpr std::uint32_t kDownloadingFramePauseMs = 300;

class RenderLoop {
public:
    struct Hooks {
        // Runs on the render thread with every downloading frame: the window
        // puts its progress layout in place (UpdateCtrlStatus(1)).
        std::function<void()> onDownloadingFrame;
        // The millisecond tick; the platform's monotonic tick when empty.
        std::function<std::uint32_t()> clock;
    };

    // art, geometry and inputs are borrowed and must outlive the loop.
    RenderLoop(const ProgressArt& art, const ProgressGeometry& geometry, RenderInputs& inputs, Hooks hooks);
    ~RenderLoop();  // stops and joins the thread
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // Starts the thread once; later calls do nothing. False when the thread
    // could not be started.
    bool Start();
    bool Running() const { return thread_.joinable(); }
    // Ends the thread and waits for it (it ends within one frame). Setting
    // inputs.quit alone also ends it, within a few milliseconds more.
    void Stop();

    // When the back buffer at the read index is ready: copies it into out
    // (sized as needed), gives the buffer back, switches the read index and
    // returns true. Otherwise leaves out alone and returns false.
    bool TakeFrame(PixelBuffer& out);

    // Frames handed over so far (for tests and the benchmark).
    std::uint64_t FramesComposed() const { return framesComposed_.load(); }

private:
    void Run();
    void ComposeOne();
    // Sleeps up to ms, in short slices, returning early when quitting.
    void PauseUnlessQuit(std::uint32_t ms);
    bool Quitting() const;
    std::uint32_t Now() const;

    RenderInputs& inputs_;
    Hooks hooks_;
    InstallingAnimator animator_;  // render thread only
    PixelBuffer composing_;         // render thread only

    std::mutex mutex_;  // guards the indices and ready flags; TakeFrame copies under it
    std::condition_variable changed_;
    std::array<PixelBuffer, 2> backBuffers_;
    std::array<bool, 2> ready_{false, false};
    int writeIndex_ = 0;  // render thread only
    int readIndex_ = 0;   // guarded
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> framesComposed_{0};
    std::thread thread_;
};
