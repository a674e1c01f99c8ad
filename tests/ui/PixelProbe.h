// Helpers for pixel tests: where the ink of a drawing landed.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ui/CommonRect.h"
#include "ui/PixelBuffer.h"

// The smallest rectangle (right and bottom exclusive) holding every pixel
// whose low 24 bits differ from background; empty (0,0,0,0) when none does.
inline CommonRect InkBox(const PixelBuffer& b, std::uint32_t background) {
    int left = b.width, top = b.height, right = 0, bottom = 0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            if ((b.At(x, y) & 0xFFFFFFu) != (background & 0xFFFFFFu)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    return left < right ? CommonRect(left, top, right, bottom) : CommonRect();
}

// How many pixels equal value exactly (low 24 bits).
inline int CountPixels(const PixelBuffer& b, std::uint32_t value) {
    return static_cast<int>(std::count_if(b.pixels.begin(), b.pixels.end(), [value](std::uint32_t p) {
        return (p & 0xFFFFFFu) == (value & 0xFFFFFFu);
    }));
}

inline bool SamePixels(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width != b.width || a.height != b.height) {
        return false;
    }
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if ((a.pixels[i] & 0xFFFFFFu) != (b.pixels[i] & 0xFFFFFFu)) {
            return false;
        }
    }
    return true;
}

// A picture of one colour, for telling bitmaps apart in a drawing.
inline PixelBuffer SolidPicture(int w, int h, std::uint32_t pixel) { return PixelBuffer(w, h, pixel); }
