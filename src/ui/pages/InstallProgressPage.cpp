#include "ui/pages/InstallProgressPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ui/Canvas.h"
#include "ui/anim/Blend.h"
#include "ui/pages/PageText.h"

namespace {

// The unpack percent sits on a dark disc of its own around the ripple
// centre, whatever the growing circle has reached: a small package unpacks
// long before the circle (one pixel a frame) is wide enough to hold the
// figure, which then straddled the circle's edge, half on the light page;
// and the circle itself runs past the window's bottom edge as it grows.
constexpr int kBadgeMargin = 6;         // between the figure's corners and the disc's edge
constexpr int kBadgeBottomMargin = 6;   // between the disc and the window's bottom edge
constexpr std::uint32_t kBadgeFallback = ColorToPixel(RGB(28, 30, 54));  // without the background picture
constexpr std::uint32_t kBadgeRing = ColorToPixel(RGB(25, 140, 229));
constexpr double kBadgeRingWidth = 1.5;
constexpr std::uint32_t kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

}  // namespace

InstallProgressPage::InstallProgressPage(RenderLoop& renderLoop, const RenderInputs& inputs, const PageFonts& fonts,
                                         const ProgressArt& art, const ProgressGeometry& geometry)
    : renderLoop_(renderLoop), inputs_(inputs), fonts_(fonts), art_(art), geometry_(geometry) {
    PixelBuffer scratch(1, 1);
    CommonRect measured(0, 0, kUnpackTextRect.Width(), kUnpackTextRect.Height());
    Canvas(scratch).DrawText("100%", measured, kFormat | DT_CALCRECT, kUnpackTextColour, &fonts_.title);
    const double halfDiagonal = std::hypot(measured.Width() / 2.0, measured.Height() / 2.0);
    const int fits = static_cast<int>(std::ceil(halfDiagonal)) + kBadgeMargin;
    badgeRadius_ = std::max(1, std::min(fits, geometry_.height - geometry_.cy - kBadgeBottomMargin));
}

void InstallProgressPage::DrawUnpackPercent(PixelBuffer& frame, int perMille) {
    const double r = badgeRadius_;
    const PixelBuffer& dark = art_.finishBackground;
    // One flat colour, the background's own at the centre, with a thin ring
    // of the download blue: a figure of its own, whole inside the window,
    // over whatever the circle has revealed so far.
    const std::uint32_t badge = geometry_.cx < dark.width && geometry_.cy < dark.height
                                    ? dark.At(geometry_.cx, geometry_.cy) & 0xFFFFFFu
                                    : kBadgeFallback;
    // Frame pixels; distances stay in design pixels at every scale.
    const int s = frame.scale;
    const int reach = badgeRadius_ + 1;
    const int top = std::max((geometry_.cy - reach) * s, 0);
    const int bottom = std::min((geometry_.cy + reach) * s, frame.height);
    const int left = std::max((geometry_.cx - reach) * s, 0);
    const int right = std::min((geometry_.cx + reach) * s, frame.width);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const double d = geometry_.Distance(x, y);
            if (d >= r) {
                continue;
            }
            std::uint32_t& pixel = frame.At(x, y);
            // Ring and disc edge are mixed by how much of the pixel they cover.
            const double ringCover = std::clamp(kBadgeRingWidth - std::abs(d - (r - kBadgeRingWidth)), 0.0, 1.0);
            const std::uint32_t inside = Blend(kBadgeRing, badge, ringCover);
            pixel = d > r - 1 ? Blend(inside, pixel, r - d) : inside;
        }
    }
    char percent[16];
    std::snprintf(percent, sizeof percent, "%d%%", perMille / 10);
    CommonRect area = kUnpackTextRect;
    Canvas(frame).DrawText(percent, area, kFormat, kUnpackTextColour, &fonts_.title);
}

std::shared_ptr<PixelBuffer> InstallProgressPage::Paint(const DrawnControls& controls) {
    auto frame = std::make_shared<PixelBuffer>();
    if (!renderLoop_.TakeFrame(*frame)) {
        return nullptr;
    }
    if (inputs_.renderPhase.load() == 1) {
        DrawUnpackPercent(*frame, std::clamp(inputs_.perMille.load(), 0, 1000));
    }
    Canvas canvas(*frame);
    DrawControls(canvas, controls);
    return frame;
}
