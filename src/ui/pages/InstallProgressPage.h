// The progress page once the download has finished: the render thread's
// newest frame, the unpack percent over it while the files are unpacked, and
// the drawn controls (the progress layout hides them all).
#pragma once

#include <memory>

#include "ui/PixelBuffer.h"
#include "ui/anim/RenderInputs.h"
#include "ui/anim/RenderLoop.h"
#include "ui/pages/PageFonts.h"
#include "ui/pages/PageLayout.h"

class InstallProgressPage {
public:
    // Both borrowed; they live as long as the window.
    InstallProgressPage(RenderLoop& renderLoop, const RenderInputs& inputs, const PageFonts& fonts);

    // The next frame to show, or null when the render thread has none ready
    // (the window then keeps showing the previous one).
    std::shared_ptr<PixelBuffer> Paint(const DrawnControls& controls);

private:
    RenderLoop& renderLoop_;
    const RenderInputs& inputs_;
    PageFonts fonts_;
};
