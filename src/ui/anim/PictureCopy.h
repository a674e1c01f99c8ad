// Copies between pictures, clipped to both the source and the frame, so a
// skin picture of an unexpected size can never write outside a frame.
#pragma once

#include <cstdint>

#include "ui/PixelBuffer.h"

// Copies the whole of src to (x0, y0), skipping source pixels equal to key
// (low 24 bits compared).
void CopyPictureKeyed(PixelBuffer& frame, const PixelBuffer& src, int x0, int y0, std::uint32_t key);
// Copies the whole of src to (x0, y0), every pixel.
void CopyPicture(PixelBuffer& frame, const PixelBuffer& src, int x0, int y0);
// Copies src's block of columns left..right and rows top..bottom (inclusive)
// to the same place shifted by (x0, y0).
void CopyPictureBlock(PixelBuffer& frame, const PixelBuffer& src, int left, int top, int right, int bottom, int x0,
                      int y0);
// Fills every pixel of frame with pixel.
void FillPicture(PixelBuffer& frame, std::uint32_t pixel);
