#include "ui/anim/RenderLoop.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "app/log/ILog.h"
#include "platform/Tick.h"

namespace {

// The longest the thread sleeps without looking at the quit flag, so a quit
// set without Stop (the window's exit does not wait) still ends it promptly.
constexpr std::chrono::milliseconds kQuitPollSlice{5};

}  // namespace

RenderLoop::RenderLoop(const ProgressArt& art, const ProgressGeometry& geometry, RenderInputs& inputs, Hooks hooks)
    : inputs_(inputs), hooks_(std::move(hooks)), animator_(art, geometry) {
    for (PixelBuffer& buffer : backBuffers_) {
        buffer = PixelBuffer::ForDesign(geometry.width, geometry.height, geometry.scale, 0xFFFFFFFFu);
    }
}

RenderLoop::~RenderLoop() {
    Stop();
}

bool RenderLoop::Start() {
    if (thread_.joinable()) {
        return true;
    }
    try {
        thread_ = std::thread(&RenderLoop::Run, this);
    } catch (const std::system_error& error) {
        LogPrintf("RenderLoop : thread start failed (%s)\n", error.what());
        return false;
    }
    return true;
}

void RenderLoop::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool RenderLoop::Quitting() const {
    return stop_.load() || inputs_.quit.load();
}

std::uint32_t RenderLoop::Now() const {
    return hooks_.clock ? hooks_.clock() : platform::GetTickCount32();
}

void RenderLoop::PauseUnlessQuit(std::uint32_t ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!Quitting()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            return;
        }
        changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(until - now, kQuitPollSlice));
    }
}

void RenderLoop::ComposeOne() {
    const int phase = inputs_.renderPhase.load();
    if (phase == 1 || phase == 2) {
        animator_.ComposeInstallingFrame(composing_, inputs_.perMille.load(), Now());
    } else if (phase == 3) {
        animator_.ComposeInstalledFrame(composing_);
    } else {
        if (hooks_.onDownloadingFrame) {
            hooks_.onDownloadingFrame();
        }
        animator_.ComposeDownloadingFrame(composing_);
        PauseUnlessQuit(kDownloadingFramePauseMs);
        inputs_.perMille.store(0);
    }
}

void RenderLoop::Run() {
    while (!Quitting()) {
        ComposeOne();
        {
            // Wait for the paint to give the next buffer back.
            std::unique_lock<std::mutex> lock(mutex_);
            while (ready_[writeIndex_] && !Quitting()) {
                changed_.wait_for(lock, kQuitPollSlice);
            }
            if (Quitting()) {
                return;
            }
        }
        // The buffer is ours while its ready flag is clear: the paint reads
        // only ready buffers, so the hand-over runs without the lock. Swapped
        // rather than copied: both are frame-sized, and every compose writes
        // all of composing_'s pixels, so what it gets back needs no clearing.
        PixelBuffer& target = backBuffers_[writeIndex_];
        target.pixels.swap(composing_.pixels);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_[writeIndex_] = true;
        }
        writeIndex_ ^= 1;
        framesComposed_.fetch_add(1);
    }
}

bool RenderLoop::TakeFrame(PixelBuffer& out) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_[readIndex_]) {
            return false;
        }
        const PixelBuffer& frame = backBuffers_[readIndex_];
        if (out.width != frame.width || out.height != frame.height) {
            out = frame;
        } else {
            std::copy(frame.pixels.begin(), frame.pixels.end(), out.pixels.begin());
            out.scale = frame.scale;
        }
        ready_[readIndex_] = false;
        readIndex_ ^= 1;
    }
    changed_.notify_all();
    return true;
}
