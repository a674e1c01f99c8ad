// The progress page once the download has finished: the render thread's
// newest frame, the unpack percent over it while the files are unpacked, and
// the drawn controls (the progress layout hides them all).
#pragma once

#include <memory>

#include "ui/PixelBuffer.h"
#include "ui/anim/ProgressArt.h"
#include "ui/anim/ProgressGeometry.h"
#include "ui/anim/RenderInputs.h"
#include "ui/anim/RenderLoop.h"
#include "ui/pages/PageFonts.h"
#include "ui/pages/PageLayout.h"

class InstallProgressPage {
public:
    // All borrowed; they live as long as the window.
    InstallProgressPage(RenderLoop& renderLoop, const RenderInputs& inputs, const PageFonts& fonts,
                        const ProgressArt& art, const ProgressGeometry& geometry);

    // The next frame to show, or null when the render thread has none ready
    // (the window then keeps showing the previous one).
    std::shared_ptr<PixelBuffer> Paint(const DrawnControls& controls);

    // The radius of the dark disc the unpack percent sits on: it holds the
    // widest figure, "100%", and stays inside the window.
    int BadgeRadius() const { return badgeRadius_; }

private:
    void DrawUnpackPercent(PixelBuffer& frame, int perMille);

    RenderLoop& renderLoop_;
    const RenderInputs& inputs_;
    PageFonts fonts_;
    const ProgressArt& art_;
    const ProgressGeometry& geometry_;
    int badgeRadius_ = 0;
};
