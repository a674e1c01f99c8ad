// The soft drop shadow around the borderless setup window, as an image: the
// window host shows it in a click-through, per-pixel-alpha window placed at
// (window left + OffsetX(), window top + OffsetY()) and recomputes it when the
// window's size changes. Pure image math; no window system here.
//
// The image is W × H = (window width + 2·size) × (window height + 2·size)
// pixels, rows top to bottom, each pixel premultiplied ARGB with alpha in the
// top byte (cairo's ARGB32). It fades from the window's outline outwards and
// is fully transparent over the window's own area.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/Colors.h"

struct ShadowImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied 0xAARRGGBB
};

class CWndShadow {
public:
    // True when the window point (x, y) belongs to the window's shape.
    using ShapeTest = std::function<bool(int x, int y)>;

    // Strength 30, softness 30, size 30, no offset, colour RGB(50, 50, 50).
    CWndShadow() = default;
    virtual ~CWndShadow() = default;

    // The shadow of a window of windowWidth × windowHeight whose shape is its
    // full rectangle; an empty image for an empty window.
    ShadowImage Render(int windowWidth, int windowHeight) const;
    // Computes the shadow into pixels, which must hold width × height zeroed
    // values for the image size of a w × h window. inside tells the shape.
    void RenderShadow(std::uint32_t* pixels, int w, int h, const ShapeTest& inside) const;

    // Where the image's top-left corner lies against the window's top-left.
    int OffsetX() const { return xOffset_ - size_; }
    int OffsetY() const { return yOffset_ - size_; }
    int ImageWidth(int windowWidth) const { return windowWidth + 2 * size_; }
    int ImageHeight(int windowHeight) const { return windowHeight + 2 * size_; }

    // colour's channels times alpha / 255, truncated, as 0x00RRGGBB.
    static std::uint32_t ScaleColor(COLORREF colour, unsigned alpha);

private:
    std::uint8_t strength_ = 30;  // alpha at full strength
    std::uint8_t softness_ = 30;  // length of the fade in pixels
    std::int8_t size_ = 30;       // how far the image reaches past the window
    std::int8_t xOffset_ = 0;
    std::int8_t yOffset_ = 0;
    COLORREF colour_ = RGB(50, 50, 50);
};
