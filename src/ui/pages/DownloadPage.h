// The download page: the download ring, composed into a frame of the page's
// own, with the speed, the percent and the state of the download below it.
// The figures the page computes are returned for the usage report, which the
// window feeds with them (OnProgress); the page itself reports nothing.
//
// The window's OnPaint shows this page on the progress page before the
// download has finished; when the main button is visible (the retry layout)
// it shows RetryPage instead.
#pragma once

#include <cstdint>
#include <memory>

#include "download/DownloadTypes.h"
#include "ui/PixelBuffer.h"
#include "ui/anim/ProgressArt.h"
#include "ui/anim/ProgressGeometry.h"
#include "ui/pages/DownloadSpeedSampler.h"
#include "ui/pages/PageFonts.h"

struct DownloadPageInputs {
    const DownloadSnapshot& snapshot;  // from the downloader's GetDownloadInfo; empty without one
    int downloadPercent = 0;           // the window's download percent, for the ring
    std::uint32_t nowMs = 0;           // the millisecond tick of this paint
    std::uint32_t downloadStartMs = 0;  // the tick the download started
    bool usingFallback = false;
    // The download has finished and the installation has not begun yet (the
    // file is checked, the downloader wound up): the ring stays full and the
    // page says it is checking instead of falling back to an empty ring.
    bool downloadFinished = false;
    int scale = 1;  // the frame's (see PixelBuffer)
};

// What OnProgress takes: percent, summed connection speed, average speed, fallback.
struct DownloadProgress {
    std::int32_t percent = 0;
    std::int32_t speed = 0;
    std::int32_t averageSpeed = 0;
    bool usingFallback = false;
    // The download has finished and the installation has not begun yet (the
    // file is checked, the downloader wound up): the ring stays full and the
    // page says it is checking instead of falling back to an empty ring.
    bool downloadFinished = false;
};

struct DownloadPageFrame {
    std::shared_ptr<PixelBuffer> frame;  // 622 × 405 design pixels, ready for IWindowHost::PresentFrame
    DownloadProgress progress;
};

class DownloadPage {
public:
    // All borrowed; they live as long as the window.
    DownloadPage(const ProgressArt& art, const ProgressGeometry& geometry, const PageFonts& fonts);

    DownloadPageFrame Paint(const DownloadPageInputs& inputs);

private:
    const ProgressArt& art_;
    const ProgressGeometry& geometry_;
    PageFonts fonts_;
    DownloadSpeedSampler sampler_;
};
