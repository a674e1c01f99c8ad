/*
 * Paints the finish frame in layers: the background picture at the origin at its own size, the
 * footer band over it, then the controls on top.
 */
#include "ui/pages/FinishPage.h"

#include "ui/Canvas.h"
#include "ui/anim/ProgressGeometry.h"

FinishPage::FinishPage(const ProgressArt& art) : art_(art) {}

std::shared_ptr<PixelBuffer> FinishPage::Paint(const DrawnControls& controls, int scale) const {
    auto frame = std::make_shared<PixelBuffer>(PixelBuffer::ForDesign(kDesignWidth, kDesignHeight, scale));
    Canvas canvas(*frame);
    canvas.CopyImage(art_.finishBackground, 0, 0, art_.finishBackground.width, art_.finishBackground.height, 0, 0);
    canvas.FillRect(kFooterBand, kFooterBandColour);
    DrawControls(canvas, controls);
    return frame;
}
