#include "ui/FontSpec.h"

#include <cstdint>

namespace {

// a × b / c rounded half away from zero, as the windows' font heights are made.
int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = (c < 0 ? -c : c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace

int FontHeightFromPoints(int points, int dpi) { return -MulDiv(points, dpi, 72); }

int FontHeightFromPixels(int pixels, int dpi) { return -MulDiv(pixels, dpi, 96); }
