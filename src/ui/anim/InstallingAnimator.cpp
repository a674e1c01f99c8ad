#include "ui/anim/InstallingAnimator.h"

#include <algorithm>

#include "ui/Canvas.h"
#include "ui/Colors.h"
#include "ui/anim/Blend.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kWaveGrey = ColorToPixel(RGB(153, 153, 153));
constexpr std::uint32_t kInstalledPurple = ColorToPixel(RGB(66, 35, 126));
// How far the circle's edge starts, and how far the waves spread per millisecond.
constexpr int kSmallestRadius = 15;
constexpr float kWaveSpeed = 0.178f;
constexpr float kWaveStrength = 0.05f;
constexpr float kFadePerMs = 0.000025f;
// Inside the newest wave the ground darkens by this much more.
constexpr double kInnerShade = 0.95;

void EnsureFrame(PixelBuffer& frame, const ProgressGeometry& geometry) {
    if (frame.scale != geometry.scale || frame.DesignWidth() != geometry.width ||
        frame.DesignHeight() != geometry.height) {
        frame = PixelBuffer::ForDesign(geometry.width, geometry.height, geometry.scale);
    }
}

}  // namespace

InstallingAnimator::InstallingAnimator(const ProgressArt& art, const ProgressGeometry& geometry)
    : art_(art), geometry_(geometry), ringColours_(kRingColourCount, kWhite) {}

int InstallingAnimator::TargetRadius(int perMille) const {
    perMille = std::clamp(perMille, 0, 1000);
    return (geometry_.maxRadius - kSmallestRadius) * perMille / 1000 + kSmallestRadius;
}

void InstallingAnimator::ComposeInstallingFrame(PixelBuffer& frame, int perMille, std::uint32_t nowMs) {
    EnsureFrame(frame, geometry_);
    displayedRadius_ = std::min(displayedRadius_ + 1, TargetRadius(perMille));
    const int r = displayedRadius_;

    AdvanceWaves(nowMs);
    BuildRingColours();

    const std::vector<double>& distance = geometry_.DistanceTable();
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = ringColours_[static_cast<std::size_t>(distance[i])];
    }
    if (r < geometry_.iconReach) {
        Canvas(frame).CopyImageKeyed(art_.installIcon, geometry_.ix, geometry_.iy, kWhite);
    }
    if (r > 0) {
        RevealBackground(frame, r);
    }
}

void InstallingAnimator::AdvanceWaves(std::uint32_t nowMs) {
    // Ages are tick differences in unsigned arithmetic, so the tick's wrap is harmless.
    if (waves_.empty() || nowMs - waves_.back().startMs > kWaveIntervalMs) {
        waves_.push_back(Wave{nowMs, 0, kWaveStrength});
    }
    // Dropped in place: this runs every frame, and the list stays a handful long.
    waves_.erase(std::remove_if(waves_.begin(), waves_.end(),
                                [nowMs](const Wave& wave) { return nowMs - wave.startMs >= kWaveLifetimeMs; }),
                 waves_.end());
    for (Wave& wave : waves_) {
        const std::uint32_t age = nowMs - wave.startMs;
        const std::uint32_t left = kWaveLifetimeMs - age;
        wave.strength = left < kWaveFadeMs ? static_cast<float>(left) * kFadePerMs : kWaveStrength;
        wave.radius = static_cast<int>(static_cast<float>(age) * kWaveSpeed);
    }
}

void InstallingAnimator::BuildRingColours() {
    std::fill(ringColours_.begin(), ringColours_.end(), kWhite);
    // Each wave, oldest (widest) first, shades the band inside the previous
    // wave's edge a little darker than the band outside it.
    std::uint32_t colour = kWhite;
    int edge = 0;
    for (const Wave& wave : waves_) {
        colour = Blend(colour, kWaveGrey, 1.0 - wave.strength);
        const int from = std::clamp(std::min(edge, wave.radius), 0, kRingColourCount);
        const int to = std::clamp(std::max(edge, wave.radius), 0, kRingColourCount);
        std::fill(ringColours_.begin() + from, ringColours_.begin() + to, colour);
        edge = wave.radius;
    }
    colour = Blend(colour, kWaveGrey, kInnerShade);
    std::fill(ringColours_.begin(), ringColours_.begin() + std::clamp(edge, 0, kRingColourCount), colour);
}

void InstallingAnimator::RevealBackground(PixelBuffer& frame, int r) const {
    // The background at the frame's scale: its finer rendering when the frame
    // is finer; without one, each of its pixels covers a block of the frame's.
    const int s = frame.scale;
    const bool fine = s == 2 && art_.finishBackground.twice != nullptr;
    const PixelBuffer& reveal = fine ? *art_.finishBackground.twice : art_.finishBackground;
    const int step = fine ? 1 : s;
    const int left = std::max((geometry_.cx - r) * s, 0);
    const int right = std::min((geometry_.cx + r) * s, std::min(frame.width, reveal.width * step));
    const int top = std::max((geometry_.cy - r) * s, 0);
    const int bottom = std::min((geometry_.cy + r) * s, std::min(frame.height, reveal.height * step));
    for (int y = top; y < bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * frame.width;
        const std::size_t revealRow = static_cast<std::size_t>(y / step) * reveal.width;
        for (int x = left; x < right; ++x) {
            const double d = geometry_.Distance(x, y);
            const int k = static_cast<int>(d);
            if (k >= r) {
                continue;
            }
            std::uint32_t& pixel = frame.pixels[row + x];
            const std::uint32_t source = reveal.pixels[revealRow + x / step];
            // The outermost pixel ring mixes in proportion to how far the
            // pixel reaches past the whole radius, which smooths the edge.
            pixel = k == r - 1 ? Blend(pixel, source, d - k) : source;
        }
    }
}

void InstallingAnimator::ComposeInstalledFrame(PixelBuffer& frame) const {
    EnsureFrame(frame, geometry_);
    std::fill(frame.pixels.begin(), frame.pixels.end(), kInstalledPurple);
    Canvas(frame).CopyImageKeyed(art_.mascot, geometry_.ix + 50, geometry_.iy, kInstalledPurple);
}

void InstallingAnimator::ComposeDownloadingFrame(PixelBuffer& frame) {
    EnsureFrame(frame, geometry_);
    std::fill(frame.pixels.begin(), frame.pixels.end(), kWhite);
    Canvas(frame).CopyImageKeyed(art_.downloadIcon, geometry_.ix, geometry_.iy, kWhite);
    displayedRadius_ = 0;
}
