// PNG pictures to and from pixel buffers, over cairo.
#pragma once

#include <cstddef>
#include <string>

#include "ui/PixelBuffer.h"

// Decodes PNG bytes into out (0x00RRGGBB). A picture with transparency is
// composited onto white first, the background every skin picture is drawn
// for. False, and out left empty, when the bytes are not a PNG.
bool DecodePng(const unsigned char* data, std::size_t size, PixelBuffer& out);

// Writes the buffer as an opaque PNG; false when it cannot be written.
bool WritePng(const PixelBuffer& buffer, const std::string& path);
