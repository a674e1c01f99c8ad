// The finish page: the dark background picture, the footer band and the
// drawn controls (close and minimize in their dark-page looks and, after a
// successful installation, the main button as a "Start ..." link).
#pragma once

#include <memory>

#include "ui/PixelBuffer.h"
#include "ui/anim/ProgressArt.h"
#include "ui/pages/PageLayout.h"

class FinishPage {
public:
    explicit FinishPage(const ProgressArt& art);  // borrowed

    // scale: the frame's (see PixelBuffer).
    std::shared_ptr<PixelBuffer> Paint(const DrawnControls& controls, int scale = 1) const;

private:
    const ProgressArt& art_;
};
