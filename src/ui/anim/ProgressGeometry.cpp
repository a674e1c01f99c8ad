#include "ui/anim/ProgressGeometry.h"

#include <cmath>

ProgressGeometry::ProgressGeometry(int iconWidth, int iconHeight) {
    cx = width / 2;
    cy = height - 50;
    maxRadius = static_cast<int>(std::sqrt(static_cast<double>(cx) * cx + static_cast<double>(cy) * cy));
    ix = cx - iconWidth / 2;
    iy = (cy - iconHeight) / 2 + 2;
    const double dx = cx - ix;
    const double dy = cy - iy;
    iconReach = static_cast<int>(std::sqrt(dx * dx + dy * dy));

    distance_.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double ddx = x - cx;
            const double ddy = y - cy;
            distance_[static_cast<std::size_t>(y) * width + x] = std::sqrt(ddx * ddx + ddy * ddy);
        }
    }
}
