/*
 * Computes and draws the keyboard focus ring: a frame kFocusRingWidth pixels thick, kFocusRingGap
 * pixels outside the control's rectangle and clipped to the canvas. Its colour depends on how dark
 * the canvas pixel at the frame's top-left corner is.
 */
#include "ui/FocusRing.h"

#include <algorithm>

#include "ui/CommonCtrl.h"

CommonRect FocusRingRect(const CommonRect& control, int canvasWidth, int canvasHeight) {
    // out is 4. A control at (10, 10, 50, 30) on a 100 × 100 canvas gives a frame at (6, 6, 54,
    // 34); a control at (0, 0, …) keeps its frame's left and top at 0.
    const int out = kFocusRingGap + kFocusRingWidth;
    return CommonRect(std::max(0, control.Left() - out), std::max(0, control.Top() - out),
                      std::min(canvasWidth, control.Right() + out), std::min(canvasHeight, control.Bottom() + out));
}

COLORREF FocusRingColourOver(std::uint32_t backgroundPixel) {
    const unsigned r = (backgroundPixel >> 16) & 0xFFu;
    const unsigned g = (backgroundPixel >> 8) & 0xFFu;
    const unsigned b = backgroundPixel & 0xFFu;
    // Rec. 601 luma, in 0..255000.
    const unsigned luma = 299 * r + 587 * g + 114 * b;
    // 128000 is half of the luma's range; a mid grey of 128 in each channel gives exactly 128000,
    // which takes the accent colour.
    return luma < 128000 ? kFocusRingOnDarkColour : kFocusRingColour;
}

void DrawFocusRing(Canvas& canvas, const CommonCtrl& control) {
    if (!control.IsVisible() || !control.HasFocusRing()) {
        return;
    }
    const CommonRect r = FocusRingRect(control.GetRect(), canvas.Width(), canvas.Height());
    // The ring is skipped when clipping leaves no area.
    if (r.Width() <= 0 || r.Height() <= 0) {
        return;
    }
    const int w = kFocusRingWidth;
    // The background where the ring goes, before the ring covers it.
    const COLORREF colour = FocusRingColourOver(canvas.PixelAt(r.Left(), r.Top()));
    // Four strips, w pixels thick, for the top, bottom, left and right sides; the corners are
    // filled twice.
    canvas.FillRect(CommonRect(r.Left(), r.Top(), r.Right(), r.Top() + w), colour);
    canvas.FillRect(CommonRect(r.Left(), r.Bottom() - w, r.Right(), r.Bottom()), colour);
    canvas.FillRect(CommonRect(r.Left(), r.Top(), r.Left() + w, r.Bottom()), colour);
    canvas.FillRect(CommonRect(r.Right() - w, r.Top(), r.Right(), r.Bottom()), colour);
}
