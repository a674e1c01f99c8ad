#include "ui/pages/InstallProgressPage.h"

#include <cstdio>

#include "ui/Canvas.h"
#include "ui/pages/PageText.h"

InstallProgressPage::InstallProgressPage(RenderLoop& renderLoop, const RenderInputs& inputs, const PageFonts& fonts)
    : renderLoop_(renderLoop), inputs_(inputs), fonts_(fonts) {}

std::shared_ptr<PixelBuffer> InstallProgressPage::Paint(const DrawnControls& controls) {
    auto frame = std::make_shared<PixelBuffer>();
    if (!renderLoop_.TakeFrame(*frame)) {
        return nullptr;
    }
    Canvas canvas(*frame);
    if (inputs_.renderPhase.load() == 1) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%d%%", inputs_.perMille.load() / 10);
        PageText unpack;
        unpack.text = percent;
        unpack.rect = kUnpackTextRect;
        unpack.format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        unpack.colour = kUnpackTextColour;
        unpack.font = PageText::Font::Title;
        DrawPageTexts(canvas, {unpack}, fonts_);
    }
    DrawControls(canvas, controls);
    return frame;
}
