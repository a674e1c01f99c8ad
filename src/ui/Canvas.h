// A display context over a pixel buffer: solid fills, image copies and text.
// Everything is clipped to the buffer. Only painting code of one thread uses a
// canvas at a time; each paint makes its own.
//
// Every position and size is in design pixels. Over a buffer of scale 2 each
// design pixel is two by two of the buffer's: fills cover them all, pictures
// come from their renderings at twice the size (or are stretched when they
// have none), and text is laid out with a font twice as large, so it is as
// sharp as the screen allows. Over a buffer of scale 1 the canvas draws
// exactly as it always has.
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
    // The target's size in design pixels.
    int Width() const { return target_.width / scale_; }
    int Height() const { return target_.height / scale_; }
    int Scale() const { return scale_; }
    // The colour at a design point (its top-left pixel); 0 outside the target.
    std::uint32_t PixelAt(int x, int y) const;

    void FillRect(const CommonRect& rect, COLORREF colour);

    // Copies width × height design pixels of src from (srcX, srcY) to (dstX, dstY).
    void CopyImage(const PixelBuffer& src, int srcX, int srcY, int width, int height, int dstX, int dstY);
    // Copies the whole of src to (dstX, dstY), skipping source pixels whose
    // low 24 bits equal keyPixel (0x00RRGGBB).
    void CopyImageKeyed(const PixelBuffer& src, int dstX, int dstY, std::uint32_t keyPixel);

    // Draws UTF-8 text into rect with the DT_* flags, in colour, with font (the
    // system font when null). Returns the height of the laid-out text. With
    // DT_CALCRECT nothing is drawn and rect's bottom (and right, for one line)
    // is set to the measured extent, measured at scale 1 whatever the target's,
    // so that layouts are the same at every scale.
    int DrawText(const std::string& text, CommonRect& rect, std::uint32_t format, COLORREF colour,
                 const FontSpec* font);

private:
    // The picture to copy from for this target, and how many target pixels
    // each of its pixels becomes each way.
    struct Source {
        const PixelBuffer* picture;
        int stretch;
    };
    Source SourceFor(const PixelBuffer& src) const;
    // Copies a width × height block of target pixels at (dstX, dstY) from the
    // source's pixel (srcX, srcY) on, each source pixel stretched; with keyed,
    // source pixels of the key colour are skipped.
    void Blit(const Source& source, int srcX, int srcY, int width, int height, int dstX, int dstY, bool keyed,
              std::uint32_t keyPixel);

    PixelBuffer& target_;
    int scale_;
};
