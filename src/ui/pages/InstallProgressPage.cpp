#include "ui/pages/InstallProgressPage.h"

#include <cstdio>
#include <string>

#include "ui/Canvas.h"
#include "ui/pages/PageText.h"

namespace {

// Where the text lies over the light page the growing circle has not reached
// yet, white would vanish (a small package unpacks long before the circle,
// which grows a pixel a frame, covers the figure). Each pixel of the figure
// is therefore taken from a white drawing over the dark circle and from a
// dark one over the light page.
constexpr COLORREF kUnpackTextOnLight = RGB(55, 55, 55);

bool IsDark(std::uint32_t pixel) {
    const unsigned r = (pixel >> 16) & 0xFFu;
    const unsigned g = (pixel >> 8) & 0xFFu;
    const unsigned b = pixel & 0xFFu;
    return r * 299 + g * 587 + b * 114 < 128 * 1000;
}

void DrawUnpackPercent(PixelBuffer& frame, const std::string& text, const FontSpec& font) {
    const CommonRect& area = kUnpackTextRect;
    PixelBuffer background(area.Width(), area.Height(), 0);
    Canvas(background).CopyImage(frame, area.Left(), area.Top(), area.Width(), area.Height(), 0, 0);
    PixelBuffer onDark = background;
    PixelBuffer onLight = background;
    const std::uint32_t format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    CommonRect local(0, 0, area.Width(), area.Height());
    Canvas(onDark).DrawText(text, local, format, kUnpackTextColour, &font);
    local = CommonRect(0, 0, area.Width(), area.Height());
    Canvas(onLight).DrawText(text, local, format, kUnpackTextOnLight, &font);
    for (std::size_t i = 0; i < background.pixels.size(); ++i) {
        background.pixels[i] = IsDark(background.pixels[i]) ? onDark.pixels[i] : onLight.pixels[i];
    }
    Canvas(frame).CopyImage(background, 0, 0, area.Width(), area.Height(), area.Left(), area.Top());
}

}  // namespace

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
        DrawUnpackPercent(*frame, percent, fonts_.title);
    }
    DrawControls(canvas, controls);
    return frame;
}
