/*
 * Measures a label by a calc-rect draw onto a scratch buffer and widens table widths that are too
 * narrow.
 */
#include "setup/TextFit.h"

#include <algorithm>

#include "ui/Canvas.h"

int MeasureTextWidth(const std::string& text, const FontSpec& font) {
    if (text.empty()) {
        return 0;
    }
    // Measuring draws nothing: a one-pixel target is enough.
    PixelBuffer scratch(1, 1);
    constexpr int kWide = 4096;
    CommonRect rect(0, 0, kWide, kWide);
    // With DT_CALCRECT the call sets rect to the text's extent, so its width is the measurement.
    Canvas(scratch).DrawText(text, rect, DT_LEFT | DT_SINGLELINE | DT_CALCRECT, 0, &font);
    return rect.Width();
}

int FitWidth(int tableWidth, const std::string& text, const FontSpec& font, int padding) {
    // Example: table 80, text 70 plus padding 16 gives 86.
    return std::max(tableWidth, MeasureTextWidth(text, font) + padding);
}
