/*
 * Builds the page fonts for one DPI: title height from points, text height from pixels.
 */
#include "ui/pages/PageFonts.h"

PageFonts PageFonts::ForDpi(int dpi) {
    PageFonts fonts;
    fonts.title.face = "微软雅黑";
    fonts.title.height = FontHeightFromPoints(22, dpi);
    fonts.text.face = "ArialMT";
    fonts.text.height = FontHeightFromPixels(14, dpi);
    return fonts;
}
