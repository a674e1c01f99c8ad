// The picture shown after a failed download: the failure picture at the
// icon's place, the footer band, the "Download failed..." message, and the
// window's main ("Try Again") and close buttons over it.
#pragma once

#include <memory>
#include <string>

#include "ui/PixelBuffer.h"
#include "ui/anim/ProgressArt.h"
#include "ui/anim/ProgressGeometry.h"
#include "ui/pages/PageFonts.h"
#include "ui/pages/PageLayout.h"

class RetryPage {
public:
    // All borrowed; they live as long as the window.
    RetryPage(const ProgressArt& art, const ProgressGeometry& geometry, const PageFonts& fonts);

    // buttons: the main button and the close button, in that order.
    // causeLine: why the download failed, one short line under the message;
    // empty: none. scale: the frame's (see PixelBuffer).
    std::shared_ptr<PixelBuffer> Paint(const DrawnControls& buttons, const std::string& causeLine,
                                       int scale = 1) const;

private:
    const ProgressArt& art_;
    const ProgressGeometry& geometry_;
    PageFonts fonts_;
};
