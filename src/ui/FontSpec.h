// A font as the windows ask for it: a face name as the skin names it
// ("微软雅黑", "ArialMT") and a height; a negative height is a size in pixels.
// The canvas maps the face to an installed font (FontFaces.h).
#pragma once

#include <string>

struct FontSpec {
    std::string face;
    int height = -14;
    int weight = 400;
    bool underline = false;
};

// −MulDiv(points, dpi, 72) and −MulDiv(pixels, dpi, 96) as the windows write them.
int FontHeightFromPoints(int points, int dpi);
int FontHeightFromPixels(int pixels, int dpi);
