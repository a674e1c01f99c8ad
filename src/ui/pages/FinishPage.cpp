#include "ui/pages/FinishPage.h"

#include "ui/Canvas.h"
#include "ui/anim/PictureCopy.h"
#include "ui/anim/ProgressGeometry.h"

FinishPage::FinishPage(const ProgressArt& art) : art_(art) {}

std::shared_ptr<PixelBuffer> FinishPage::Paint(const DrawnControls& controls) const {
    auto frame = std::make_shared<PixelBuffer>(kDesignWidth, kDesignHeight, 0xFFFFFFFFu);
    CopyPicture(*frame, art_.finishBackground, 0, 0);
    Canvas canvas(*frame);
    canvas.FillRect(kFooterBand, kFooterBandColour);
    DrawControls(canvas, controls);
    return frame;
}
