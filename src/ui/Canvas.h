// A display context over a pixel buffer: solid fills, image copies and text.
// Everything is clipped to the buffer. Only painting code of one thread uses a
// canvas at a time; each paint makes its own.
#pragma once

#include <cstdint>
#include <string>

#include "ui/Colors.h"
#include "ui/CommonRect.h"
#include "ui/FontSpec.h"
#include "ui/PixelBuffer.h"

// Text layout flags, with the values the windows' layouts are written in.
inline constexpr std::uint32_t DT_LEFT = 0x0;
inline constexpr std::uint32_t DT_CENTER = 0x1;
inline constexpr std::uint32_t DT_RIGHT = 0x2;
inline constexpr std::uint32_t DT_VCENTER = 0x4;
inline constexpr std::uint32_t DT_BOTTOM = 0x8;
inline constexpr std::uint32_t DT_WORDBREAK = 0x10;
inline constexpr std::uint32_t DT_SINGLELINE = 0x20;
inline constexpr std::uint32_t DT_CALCRECT = 0x400;
inline constexpr std::uint32_t DT_EDITCONTROL = 0x2000;

class Canvas {
public:
    explicit Canvas(PixelBuffer& target);  // borrowed; must outlive the canvas

    PixelBuffer& Target() { return target_; }
    int Width() const { return target_.width; }
    int Height() const { return target_.height; }

    void FillRect(const CommonRect& rect, COLORREF colour);

    // Copies width × height pixels of src from (srcX, srcY) to (dstX, dstY).
    void CopyImage(const PixelBuffer& src, int srcX, int srcY, int width, int height, int dstX, int dstY);
    // Copies the whole of src to (dstX, dstY), skipping source pixels whose
    // low 24 bits equal keyPixel (0x00RRGGBB).
    void CopyImageKeyed(const PixelBuffer& src, int dstX, int dstY, std::uint32_t keyPixel);

    // Draws UTF-8 text into rect with the DT_* flags, in colour, with font (the
    // system font when null). Returns the height of the laid-out text. With
    // DT_CALCRECT nothing is drawn and rect's bottom (and right, for one line)
    // is set to the measured extent.
    int DrawText(const std::string& text, CommonRect& rect, std::uint32_t format, COLORREF colour,
                 const FontSpec* font);

private:
    PixelBuffer& target_;
};
