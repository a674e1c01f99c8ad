// One piece of text a page draws: what, where, how aligned and in which of the
// page fonts. Pages lay their texts out as data first, so the choice of text
// can be checked without rendering glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/Colors.h"
#include "ui/CommonRect.h"
#include "ui/pages/PageFonts.h"

class Canvas;

struct PageText {
    enum class Font { Title, Text };

    std::string text;
    CommonRect rect;
    std::uint32_t format = 0;  // DT_* flags
    COLORREF colour = 0;
    Font font = Font::Text;
};

void DrawPageTexts(Canvas& canvas, const std::vector<PageText>& texts, const PageFonts& fonts);
