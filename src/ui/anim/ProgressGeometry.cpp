/*
 * Derives the window layout from the design size and the icon size. It then fills the per-pixel
 * distance table, so installing frames only look distances up.
 */
#include "ui/anim/ProgressGeometry.h"

#include <cmath>

ProgressGeometry::ProgressGeometry(int iconWidth, int iconHeight, int frameScale)
    : scale(frameScale > 1 ? frameScale : 1) {
    cx = width / 2;
    cy = height - 50;
    // With the 622 × 405 design, √(311² + 355²) ≈ 471.96 truncates to 471.
    maxRadius = static_cast<int>(std::sqrt(static_cast<double>(cx) * cx + static_cast<double>(cy) * cy));
    ix = cx - iconWidth / 2;
    iy = (cy - iconHeight) / 2 + 2;
    const double dx = cx - ix;
    const double dy = cy - iy;
    iconReach = static_cast<int>(std::sqrt(dx * dx + dy * dy));

    // A frame pixel's place in design pixels is its centre's: at scale 1
    // exactly the pixel's own coordinates.
    const int frameWidth = width * scale;
    const int frameHeight = height * scale;
    // At scale 2, frame pixels 0 and 1 map to design -0.25 and 0.25, straddling design pixel 0.
    const auto design = [this](int v) { return (v + 0.5) / scale - 0.5; };
    distance_.resize(static_cast<std::size_t>(frameWidth) * frameHeight);
    for (int y = 0; y < frameHeight; ++y) {
        for (int x = 0; x < frameWidth; ++x) {
            const double ddx = design(x) - cx;
            const double ddy = design(y) - cy;
            distance_[static_cast<std::size_t>(y) * frameWidth + x] = std::sqrt(ddx * ddx + ddy * ddy);
        }
    }
}
