/*
 * Builds one frame of the download page. It makes a buffer at design size and scale, draws the
 * ring, then draws texts laid out from the snapshot. The returned frame carries a progress report
 * taken from the same snapshot.
 */
#include "ui/pages/DownloadPage.h"

#include <algorithm>
#include <limits>

#include "ui/Canvas.h"
#include "ui/anim/DownloadRing.h"
#include "ui/pages/DownloadPageTexts.h"

namespace {

// The usage report keeps 32-bit figures; a larger sum saturates.
std::int32_t ToReportFigure(std::uint64_t value) {
    // For example, a sum of 5,000,000,000 bytes per second is reported as 2147483647.
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

DownloadPage::DownloadPage(const ProgressArt& art, const ProgressGeometry& geometry, const PageFonts& fonts)
    : art_(art), geometry_(geometry), fonts_(fonts) {}

DownloadPageFrame DownloadPage::Paint(const DownloadPageInputs& inputs) {
    DownloadPageFrame page;
    page.frame = std::make_shared<PixelBuffer>(PixelBuffer::ForDesign(geometry_.width, geometry_.height, inputs.scale));
    // Once finished, the ring is drawn full whatever percent was last reported.
    ComposeDownloadRing(*page.frame, inputs.downloadFinished ? 100 : inputs.downloadPercent, art_, geometry_);

    const DownloadSnapshot& snapshot = inputs.snapshot;
    const std::uint64_t summedSpeed = SumRunningSpeeds(snapshot);
    const std::uint32_t sampledSpeed = sampler_.Sample(snapshot.bytesWritten, inputs.nowMs);
    const std::uint32_t averageSpeed = AverageDownloadSpeed(snapshot.bytesWritten, inputs.nowMs, inputs.downloadStartMs);

    // The texts show the sampled speed. The report instead carries the summed running speeds and
    // the average since downloadStartMs, so the two can differ.
    const DownloadPageTexts texts = inputs.downloadFinished
                                        ? LayOutFinishedDownloadTexts()
                                        : LayOutDownloadTexts(snapshot.bytesWritten, snapshot.totalSize, sampledSpeed);
    Canvas canvas(*page.frame);
    DrawPageTexts(canvas, texts.texts, fonts_);

    page.progress.percent = texts.progressPercent;
    page.progress.speed = ToReportFigure(summedSpeed);
    page.progress.averageSpeed = ToReportFigure(averageSpeed);
    page.progress.usingFallback = inputs.usingFallback;
    return page;
}
