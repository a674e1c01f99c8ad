// The setup window's OnPaint: picks the page to paint from the run's page and
// download state, composes it off the window and hands the frame to the
// window host. Owns the progress pictures, the render thread and the page
// painters, all made once for the window's life.
#pragma once

#include <memory>

#include "reporting/UsageReporter.h"
#include "setup/DownloaderSlot.h"
#include "setup/SetupControls.h"
#include "setup/SetupPorts.h"
#include "setup/SetupRun.h"
#include "ui/IWindowHost.h"
#include "ui/anim/ProgressArt.h"
#include "ui/anim/ProgressGeometry.h"
#include "ui/anim/RenderLoop.h"
#include "ui/pages/DownloadPage.h"
#include "ui/pages/FinishPage.h"
#include "ui/pages/InstallProgressPage.h"
#include "ui/pages/PageFonts.h"
#include "ui/pages/RetryPage.h"

struct PainterParts {
    SetupRun* run = nullptr;
    SetupControls* controls = nullptr;
    DownloaderSlot* downloader = nullptr;
    const SetupPorts* ports = nullptr;
    IWindowHost* window = nullptr;
    int dpi = 96;
};

class SetupPainter {
public:
    // Everything in parts is borrowed from the dialog, which outlives this.
    explicit SetupPainter(const PainterParts& parts);

    // The reporter is made after the painter; null until then.
    void SetReporter(UsageReporter* reporter) { reporter_.store(reporter); }

    // Paints the current page; any thread.
    void OnPaint();
    // The refresh thread's paint: the start and finish pages are composed
    // only when something may have changed their looks (see MarkChanged),
    // and at least once a second all the same; the progress pages always.
    void OnRefresh();
    // Something may have changed how the window looks: a message reached the
    // window, a layout was applied. Any thread.
    void MarkChanged() { changes_.fetch_add(1); }
    // Starts the render thread once; window thread.
    void StartRenderThread();
    // Ends the render thread and waits for it.
    void StopRenderThread();

private:
    void PaintProgress();
    void PaintDownload();
    void Present(std::shared_ptr<PixelBuffer> frame);
    // The scale the window wants its frames at.
    int FrameScale() const;

    // Whether a still page has to be composed again; refresh thread only.
    bool StillPageIsCurrent(InstallPage page);

    PainterParts parts_;
    std::atomic<std::uint32_t> changes_{0};
    // What the last still page was composed from; refresh thread only.
    InstallPage composedPage_ = InstallPage::ProgressPage;
    std::uint32_t composedChanges_ = 0;
    std::uint32_t composedAtMs_ = 0;
    std::atomic<UsageReporter*> reporter_{nullptr};
    ProgressArt art_;
    ProgressGeometry geometry_;
    PageFonts fonts_;
    RenderLoop renderLoop_;
    DownloadPage downloadPage_;
    RetryPage retryPage_;
    InstallProgressPage installPage_;
    FinishPage finishPage_;
    // What the retry picture draws over itself, listed once for every paint.
    DrawnControls retryControls_;
};
