// A skin picture loaded by number from the resource table, with its pixels
// kept in memory for the composers (PixelBuffer layout).
#pragma once

#include "ui/PixelBuffer.h"

class BMData {
public:
    BMData() = default;
    virtual ~BMData() = default;

    // Replaces whatever was loaded; false (and nothing kept) when the resource
    // is missing or is not a picture.
    bool Load(int resourceId);

    int Width() const { return pixels_.width; }
    int Height() const { return pixels_.height; }
    const PixelBuffer& Pixels() const { return pixels_; }

private:
    PixelBuffer pixels_;
};

// A control's picture by resource number: loaded once, kept for the life of the
// process, shared by every control; null when the resource is missing.
const PixelBuffer* LoadControlBitmap(int resourceId);
