// Where the progress pictures sit in the 622 × 405 window: the ripple centre
// near the bottom, the largest radius that still reaches a corner, the icon's
// place and how far the growing circle must get before it covers the icon.
// The distance of every pixel from the centre is computed once, because every
// installing frame looks it up for all of its pixels. Positions and radii are
// design pixels; the distance table is for frames of the geometry's scale
// (see PixelBuffer), one entry per frame pixel, measured in design pixels.
#pragma once

#include <vector>

inline constexpr int kDesignWidth = 622;
inline constexpr int kDesignHeight = 405;

class ProgressGeometry {
public:
    // iconWidth × iconHeight is the size of the download icon picture (311 × 311
    // in the shipped skin; 0 × 0 when it is missing, which only moves the icon).
    ProgressGeometry(int iconWidth, int iconHeight, int frameScale = 1);

    int width = kDesignWidth;  // design pixels
    int height = kDesignHeight;
    int scale = 1;             // of the frames the distances are for
    int cx = 0;  // ripple centre (311, 355)
    int cy = 0;
    int maxRadius = 0;  // R: 471
    int ix = 0;         // icon position (156, 24)
    int iy = 0;
    int iconReach = 0;  // Ri: 365

    // Distance of the frame pixel (x, y) from the ripple centre.
    double Distance(int x, int y) const {
        return distance_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width * scale) + x];
    }
    const std::vector<double>& DistanceTable() const { return distance_; }

private:
    std::vector<double> distance_;
};
