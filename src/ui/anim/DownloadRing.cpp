#include "ui/anim/DownloadRing.h"

#include <algorithm>
#include <cmath>

#include "ui/Canvas.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// The angle of a percent of a full turn, rounded to single precision the way
// the ring's steps were drawn for.
float PercentAngle(int percent) {
    return static_cast<float>(percent * 2 * 3.14159265 / 100);
}

// ⌊c·sin θ⌋ and ⌊c·cos θ⌋ truncated toward zero, in single precision.
int TruncSin(int c, float theta) {
    return static_cast<int>(static_cast<float>(c) * std::sin(theta));
}
int TruncCos(int c, float theta) {
    return static_cast<int>(static_cast<float>(c) * std::cos(theta));
}

// Copies art's block of columns left..right and rows top..bottom (inclusive)
// to the same place in the icon's position on the frame.
void CopyBlock(Canvas& canvas, const PixelBuffer& art, int left, int top, int right, int bottom, int ix, int iy) {
    canvas.CopyImage(art, left, top, right - left + 1, bottom - top + 1, ix + left, iy + top);
}

}  // namespace

void ComposeDownloadRing(PixelBuffer& frame, int percent, const ProgressArt& art, const ProgressGeometry& geometry) {
    if (frame.DesignWidth() != geometry.width || frame.DesignHeight() != geometry.height) {
        frame = PixelBuffer::ForDesign(geometry.width, geometry.height, frame.scale);
    }
    std::fill(frame.pixels.begin(), frame.pixels.end(), kWhite);
    Canvas canvas(frame);

    const PixelBuffer& empty = art.downloadIcon;
    const PixelBuffer& full = art.fullRing;
    const int ix = geometry.ix;
    const int iy = geometry.iy;
    const int quarter = percent >= 0 ? percent / 25 : -1;
    canvas.CopyImageKeyed(quarter >= 0 && quarter < 2 ? empty : full, ix, iy, kWhite);

    // The quarter's centre c is one past half the ring's height; blocks are
    // given as inclusive column and row ranges of the 311 × 311 picture.
    const int c = full.height / 2 + 1;
    switch (quarter) {
        case 0: {  // lower left, growing from six o'clock
            const float theta = PercentAngle(percent);
            const int a = TruncCos(c, theta);
            const int b = TruncSin(c, theta);
            CopyBlock(canvas, full, c - b, c + a - 1, c - 1, 2 * c - 2, ix, iy);
            break;
        }
        case 1: {  // upper left, growing from nine o'clock
            const float theta = PercentAngle(percent - 25);
            const int b = TruncSin(c, theta);
            const int n = c - TruncCos(c, theta);
            CopyBlock(canvas, full, 0, c - b - 1, n - 1, c - 2, ix, iy);
            CopyBlock(canvas, full, 0, c - 1, c - 1, 2 * c - 2, ix, iy);
            break;
        }
        case 2: {  // upper right: the full ring with what is not reached yet put back
            const float theta = PercentAngle(75 - percent);
            const int s = TruncSin(c, theta);
            const int n = c - TruncCos(c, theta);
            CopyBlock(canvas, empty, 2 * c - n, c - s, 2 * c - 1, c - 1, ix, iy);
            CopyBlock(canvas, empty, c, c - 1, 2 * c - 1, 2 * c - 2, ix, iy);
            break;
        }
        case 3: {  // lower right, shrinking towards six o'clock
            const float theta = PercentAngle(100 - percent);
            const int n = c - TruncCos(c, theta);
            const int s = TruncSin(c, theta);
            CopyBlock(canvas, empty, c, 2 * c - n - 1, c + s - 1, 2 * c - 2, ix, iy);
            break;
        }
        default:
            canvas.CopyImageKeyed(full, ix, iy, kWhite);
            break;
    }
}
