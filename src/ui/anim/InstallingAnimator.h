// The pictures the render thread composes while the product is installed:
// grey ripples spreading from a point near the bottom of the window while a
// circle of the dark background grows with the unpack progress, and the
// installed picture afterwards. The animator keeps what must survive between
// frames (the waves, the displayed radius); it belongs to the render thread
// alone. Time is passed in so that tests can step it.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/PixelBuffer.h"
#include "ui/anim/ProgressArt.h"
#include "ui/anim/ProgressGeometry.h"

// A new wave starts when the newest one is older than this.
inline constexpr std::uint32_t kWaveIntervalMs = 699;
// A wave is dropped when it reaches this age; it fades over its last kWaveFadeMs.
inline constexpr std::uint32_t kWaveLifetimeMs = 5000;
inline constexpr std::uint32_t kWaveFadeMs = 2000;
// The ring colour table covers every whole distance a wave or pixel can have.
inline constexpr int kRingColourCount = 1024;

struct Wave {
    std::uint32_t startMs = 0;
    int radius = 0;
    float strength = 0.0f;
};

class InstallingAnimator {
public:
    // Both are borrowed and must outlive the animator.
    InstallingAnimator(const ProgressArt& art, const ProgressGeometry& geometry);

    // One frame of the installing animation at nowMs (the millisecond tick) for
    // unpack progress perMille (0 to 1000). frame is made 622 × 405 if needed.
    void ComposeInstallingFrame(PixelBuffer& frame, int perMille, std::uint32_t nowMs);
    // The mascot on purple, shown once the installation is complete.
    void ComposeInstalledFrame(PixelBuffer& frame) const;
    // The icon on white, shown while the download runs; the next installing
    // frame starts its circle from nothing again.
    void ComposeDownloadingFrame(PixelBuffer& frame);

    // The circle's radius the last installing frame used.
    int DisplayedRadius() const { return displayedRadius_; }
    // (R − 15) × perMille / 1000 + 15: where the circle is heading.
    int TargetRadius(int perMille) const;
    const std::vector<Wave>& Waves() const { return waves_; }
    // The grey of each whole distance in the last installing frame.
    const std::vector<std::uint32_t>& RingColours() const { return ringColours_; }

private:
    void AdvanceWaves(std::uint32_t nowMs);
    void BuildRingColours();
    void RevealBackground(PixelBuffer& frame, int radius) const;

    const ProgressArt& art_;
    const ProgressGeometry& geometry_;
    std::vector<Wave> waves_;  // oldest first
    std::vector<std::uint32_t> ringColours_;
    int displayedRadius_ = 0;
};
