// What the setup window tells the render thread and the progress paints. The
// window owns one of these and passes it by reference; each value has one
// writer (the window or the install worker) and is read by the painting
// threads, so single atomics are enough and no lock is needed.
#pragma once

#include <atomic>

struct RenderInputs {
    // 0 downloading, 1 and 2 installing, 3 installed; other values count as 0.
    std::atomic<int> renderPhase{0};
    // Unpack progress, 0 to 1000. The render thread resets it to 0 with every
    // downloading frame, so a retried installation's circle starts small.
    std::atomic<int> perMille{0};
    // Download percent, 0 to 100, for the download ring.
    std::atomic<int> downloadPercent{0};
    // Set once when the window closes; the render thread ends within one frame.
    std::atomic<bool> quit{false};
};
