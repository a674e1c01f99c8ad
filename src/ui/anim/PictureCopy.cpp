/*
 * Copies rectangles of pixels between PixelBuffers a row at a time with std::copy. CopyPicture is
 * CopyPictureBlock over the whole source. CopyPictureKeyed clips the same way but tests each pixel
 * against the key.
 */
#include "ui/anim/PictureCopy.h"

#include <algorithm>

void CopyPictureBlock(PixelBuffer& frame, const PixelBuffer& src, int left, int top, int right, int bottom, int x0,
                      int y0) {
    // Clip the block to the source, then its destination to the frame.
    left = std::max({left, 0, -x0});
    // With left raised to -x0 above and top to -y0 here, an offset of x0 = -10 starts copying at
    // source column 10, which lands on frame column 0.
    top = std::max({top, 0, -y0});
    // frame.width - 1 - x0 is the last source column whose destination still lies inside the
    // frame.
    right = std::min({right, src.width - 1, frame.width - 1 - x0});
    bottom = std::min({bottom, src.height - 1, frame.height - 1 - y0});
    // An empty source (width 0 makes right -1) or a block wholly outside either picture copies
    // nothing.
    if (left > right || top > bottom) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(right - left + 1);
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* from = &src.pixels[static_cast<std::size_t>(y) * src.width + left];
        std::uint32_t* to = &frame.pixels[static_cast<std::size_t>(y + y0) * frame.width + left + x0];
        std::copy(from, from + count, to);
    }
}

void CopyPicture(PixelBuffer& frame, const PixelBuffer& src, int x0, int y0) {
    CopyPictureBlock(frame, src, 0, 0, src.width - 1, src.height - 1, x0, y0);
}

void CopyPictureKeyed(PixelBuffer& frame, const PixelBuffer& src, int x0, int y0, std::uint32_t key) {
    // Only the low 24 bits of key and of each source pixel take part, so the top byte never
    // affects the match.
    key &= 0xFFFFFFu;
    const int left = std::max(0, -x0);
    const int top = std::max(0, -y0);
    const int right = std::min(src.width - 1, frame.width - 1 - x0);
    const int bottom = std::min(src.height - 1, frame.height - 1 - y0);
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* from = &src.pixels[static_cast<std::size_t>(y) * src.width];
        const std::size_t row = static_cast<std::size_t>(y + y0) * frame.width;
        for (int x = left; x <= right; ++x) {
            if ((from[x] & 0xFFFFFFu) != key) {
                frame.pixels[row + static_cast<std::size_t>(x + x0)] = from[x];
            }
        }
    }
}

void FillPicture(PixelBuffer& frame, std::uint32_t pixel) {
    std::fill(frame.pixels.begin(), frame.pixels.end(), pixel);
}
