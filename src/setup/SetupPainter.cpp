#include "setup/SetupPainter.h"

#include "app/i18n/UITexts.h"
#include "setup/FailureCause.h"
#include "setup/StartPagePaint.h"

namespace {

// A still page is composed again at least this often, whatever MarkChanged
// said, so a change made without a window message shows within this time.
constexpr std::uint32_t kStillPageRecomposeMs = 1000;

}  // namespace

SetupPainter::SetupPainter(const PainterParts& parts)
    : parts_(parts),
      art_(ProgressArt::Load()),
      // The install animation is composed at the window's scale too.
      geometry_(art_.downloadIcon.width, art_.downloadIcon.height,
                parts.window != nullptr ? parts.window->DeviceScale() : 1),
      fonts_(PageFonts::ForDpi(parts.dpi)),
      // No layout hook on downloading frames: the main button puts the
      // progress layout in place before the thread starts, and a frame
      // composed after a quick failure would hide the retry page's buttons.
      renderLoop_(art_, geometry_, parts.run->render,
                  RenderLoop::Hooks{.onDownloadingFrame = {}, .clock = parts.ports->tickMs}),
      downloadPage_(art_, geometry_, fonts_),
      retryPage_(art_, geometry_, fonts_),
      installPage_(renderLoop_, parts.run->render, fonts_, art_, geometry_),
      finishPage_(art_),
      retryControls_{&parts.controls->mainButton(), &parts.controls->closeButton()} {}

void SetupPainter::StartRenderThread() { renderLoop_.Start(); }

int SetupPainter::FrameScale() const { return parts_.window != nullptr ? parts_.window->DeviceScale() : 1; }

void SetupPainter::StopRenderThread() { renderLoop_.Stop(); }

void SetupPainter::Present(std::shared_ptr<PixelBuffer> frame) {
    if (frame && parts_.window != nullptr) {
        parts_.window->PresentFrame(std::move(frame));
    }
}

bool SetupPainter::StillPageIsCurrent(InstallPage page) {
    const std::uint32_t changes = changes_.load();
    const std::uint32_t now = parts_.ports->tickMs();
    if (page == composedPage_ && changes == composedChanges_ && now - composedAtMs_ < kStillPageRecomposeMs) {
        return true;
    }
    composedPage_ = page;
    composedChanges_ = changes;
    composedAtMs_ = now;
    return false;
}

void SetupPainter::OnRefresh() {
    // Composing the start page with its texts costs a few million
    // instructions; twenty times a second that kept a still window busy.
    const InstallPage page = parts_.run->eInstall.load();
    if ((page == InstallPage::StartPage || page == InstallPage::FinishPage) && StillPageIsCurrent(page)) {
        return;
    }
    if (page != InstallPage::StartPage && page != InstallPage::FinishPage) {
        composedPage_ = page;
    }
    OnPaint();
}

void SetupPainter::OnPaint() {
    SetupControls& controls = *parts_.controls;
    switch (parts_.run->eInstall.load()) {
    case InstallPage::StartPage:
        Present(PaintStartPage(controls.drawnList(), controls.customToggle().GetChecked(),
                               parts_.run->clientHeight, FrameScale()));
        break;
    case InstallPage::ProgressPage:
        controls.countdownLabel().SetVisible(false);
        PaintProgress();
        break;
    case InstallPage::RetryPage:
        PaintDownload();
        break;
    case InstallPage::FinishPage:
        Present(finishPage_.Paint(controls.drawnList(), FrameScale()));
        break;
    default:
        break;
    }
}

void SetupPainter::PaintProgress() {
    // Between the download's end and the install animation the file is
    // checked and the downloader wound up; the download page stays, full.
    if (parts_.run->downloadFinished && parts_.run->render.renderPhase != kRenderDownloading) {
        Present(installPage_.Paint(parts_.controls->drawnList()));
    } else {
        PaintDownload();
    }
}

void SetupPainter::PaintDownload() {
    SetupControls& controls = *parts_.controls;
    if (controls.mainButton().IsVisible()) {
        // The retry layout shows the main button: the failure picture instead of the ring.
        const int causeText = FailureCauseTextId(static_cast<FailureCause>(parts_.run->downloadFailCause.load()));
        Present(retryPage_.Paint(retryControls_, causeText >= 0 ? GetUIText(causeText) : std::string(),
                                 FrameScale()));
        return;
    }
    DownloadSnapshot snapshot;
    parts_.downloader->With([&snapshot](IDownloader& d) { d.GetDownloadInfo(snapshot); });
    if (parts_.ports->downloadSnapshotSeen) {
        parts_.ports->downloadSnapshotSeen(snapshot);
    }
    SetupRun& run = *parts_.run;
    DownloadPageFrame page = downloadPage_.Paint(DownloadPageInputs{.snapshot = snapshot,
                                                                    .downloadPercent = run.render.downloadPercent,
                                                                    .nowMs = parts_.ports->tickMs(),
                                                                    .downloadStartMs = run.downloadStartTick,
                                                                    .usingFallback = run.usingFallback,
                                                                    .downloadFinished = run.downloadFinished,
                                                                    .scale = FrameScale()});
    if (UsageReporter* reporter = reporter_.load()) {
        reporter->OnProgress(page.progress.percent, page.progress.speed, page.progress.averageSpeed,
                             page.progress.usingFallback);
    }
    Present(std::move(page.frame));
}
