/*
 * Composes the start page into a new shared frame sized from the client height and scale.
 */
#include "setup/StartPagePaint.h"

#include "setup/SetupControls.h"
#include "ui/Canvas.h"

std::shared_ptr<PixelBuffer> PaintStartPage(const DrawnControls& controls, bool optionsOpen, int clientHeight,
                                            int scale) {
    // A height of zero or less falls back to kWindowHeight.
    const int height = clientHeight > 0 ? clientHeight : kWindowHeight;
    auto frame = std::make_shared<PixelBuffer>(PixelBuffer::ForDesign(kWindowWidth, height, scale));
    Canvas canvas(*frame);
    // With the panel open, only rows above kWindowHeight get the page background; the rows from
    // there down to height take the options tint.
    if (optionsOpen) {
        canvas.FillRect(CommonRect(0, 0, kWindowWidth, kWindowHeight), kPageBackground);
        canvas.FillRect(CommonRect(0, kWindowHeight, kWindowWidth, height), kOptionsAreaColour);
    } else {
        canvas.FillRect(CommonRect(0, 0, kWindowWidth, height), kPageBackground);
    }
    // Drawn after the fills so the band and controls sit over both.
    canvas.FillRect(kFooterBand, kFooterBandColour);
    DrawControls(canvas, controls);
    return frame;
}
