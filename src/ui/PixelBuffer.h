// A picture in memory: one 32-bit value per pixel, rows top to bottom, read as
// 0x00RRGGBB (cairo's RGB24 layout). The top byte is ignored when a buffer is
// shown; composers compare and copy only the low 24 bits.
//
// Windows are laid out in design pixels. A buffer of scale s holds s × s
// pixels for each design pixel: frames for a screen with a scale factor of 2
// are composed at scale 2, so that text and artwork are drawn for the
// screen's own pixels instead of being stretched. A skin picture loaded at
// scale 1 may carry its rendering at twice the size, which such frames use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct PixelBuffer {
    int width = 0;   // in pixels of this buffer
    int height = 0;
    int scale = 1;   // pixels per design pixel, each way
    std::vector<std::uint32_t> pixels;
    // The same picture at scale 2, when one was rendered; shared by copies.
    std::shared_ptr<const PixelBuffer> twice;

    PixelBuffer() = default;
    PixelBuffer(int w, int h, std::uint32_t fill = 0xFFFFFFFFu)
        : width(w), height(h), pixels(static_cast<std::size_t>(w > 0 && h > 0 ? w * h : 0), fill) {}

    // A buffer of designWidth × designHeight design pixels at scale s (at least 1).
    static PixelBuffer ForDesign(int designWidth, int designHeight, int s, std::uint32_t fill = 0xFFFFFFFFu) {
        s = s > 1 ? s : 1;
        PixelBuffer buffer(designWidth * s, designHeight * s, fill);
        buffer.scale = s;
        return buffer;
    }

    bool Empty() const { return pixels.empty(); }
    int DesignWidth() const { return width / scale; }
    int DesignHeight() const { return height / scale; }
    std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};
