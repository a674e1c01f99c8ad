/*
 * Paints the download, retry, finish and install-progress pages and checks pixels in the frames
 * they return, along with the download page's reported figures. InkIn and PixelsNear count pixels
 * in a layout rect, and IsDarkPixel judges brightness. The fixture supplies synthetic art,
 * geometry and fonts for 96 dpi. The install tests build a RenderLoop, then the page over it, then
 * poll Paint. Paint returns null while the loop has no frame, and each started loop is stopped at
 * the end of its test.
 */
#include <gtest/gtest.h>

#include "ui/PixelProbe.h"
#include "ui/Canvas.h"
#include "ui/anim/DownloadRing.h"
#include "ui/anim/SyntheticArt.h"
#include "ui/pages/DownloadPage.h"
#include "ui/pages/DownloadPageTexts.h"
#include "ui/pages/FinishPage.h"
#include "ui/pages/InstallProgressPage.h"
#include "ui/pages/PageFixture.h"
#include "ui/pages/PageLayout.h"
#include "ui/pages/RetryPage.h"

#include <chrono>
#include <thread>

namespace {

using namespace synthetic;

// Pixels inside rect that differ from background.
int InkIn(const PixelBuffer& frame, const CommonRect& rect, std::uint32_t background) {
    int ink = 0;
    for (int y = rect.Top(); y < rect.Bottom(); ++y) {
        for (int x = rect.Left(); x < rect.Right(); ++x) {
            // The top byte is masked off, so only the colour channels count against background.
            ink += (frame.At(x, y) & 0xFFFFFF) != background ? 1 : 0;
        }
    }
    return ink;
}

// Pixels inside rect close to colour (text is anti-aliased).
int PixelsNear(const PixelBuffer& frame, const CommonRect& rect, std::uint32_t colour) {
    int count = 0;
    for (int y = rect.Top(); y < rect.Bottom(); ++y) {
        for (int x = rect.Left(); x < rect.Right(); ++x) {
            const std::uint32_t p = frame.At(x, y);
            int distance = 0;
            // Sums the absolute difference over the blue, green and red bytes. A pixel 20 off in
            // each channel has distance 60 and is not counted.
            for (int shift : {0, 8, 16}) {
                distance += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF));
            }
            count += distance < 60 ? 1 : 0;
        }
    }
    return count;
}

bool IsDarkPixel(std::uint32_t p) {
    const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Weighted brightness with weights 0.299, 0.587 and 0.114 scaled by 1000, compared with 128
    // out of 255. Grey (128,128,128) gives exactly 128000, so it is not dark. (66,35,126) gives
    // 54643, so it is dark.
    return r * 299 + g * 587 + b * 114 < 128 * 1000;
}

class PagePaintTest : public ::testing::Test {
protected:
    ProgressArt art = Art();
    ProgressGeometry geometry = Geometry();
    PageFonts fonts = PageFonts::ForDpi(96);
};

// Two running items at 300000 and 200000 plus one failed item at 999999. Only the first two may
// reach the reported speed.
DownloadSnapshot Snapshot(std::int64_t written, std::int64_t total) {
    return SnapshotOfItems(written, total,
                           {{ItemState::Runing, 300000}, {ItemState::Runing, 200000}, {ItemState::Fail, 999999}});
}

TEST_F(PagePaintTest, DownloadPageDrawsTheRingAndFiguresAndReturnsTheReportValues) {
    DownloadPage page(art, geometry, fonts);
    const DownloadSnapshot snapshot = Snapshot(400 * 1048576LL, 1000 * 1048576LL);
    // The average is taken over 50000 − 10000 ms: 400 MiB in 40 s is 10485760 bytes a second. The
    // percent follows 400 of 1000 MiB.
    const DownloadPageFrame result = page.Paint({snapshot, 40, 50000, 10000, true});

    ASSERT_TRUE(result.frame);
    EXPECT_EQ(result.progress.percent, 40);
    // 300000 + 200000. The failed item's 999999 must be left out.
    EXPECT_EQ(result.progress.speed, 500000) << "running connections only";
    EXPECT_EQ(result.progress.averageSpeed, 10485760) << "400 MiB over 40 s";
    EXPECT_TRUE(result.progress.usingFallback);

    // Above the line of figures the frame is exactly the ring for 40 %.
    PixelBuffer ring;
    ComposeDownloadRing(ring, 40, art, geometry);
    // Every row above the figures' line, across the full 622-pixel width, must match a ring
    // composed alone for 40 %.
    for (int y = 0; y < kSpeedTextRect.Top(); ++y) {
        for (int x = 0; x < 622; ++x) {
            ASSERT_EQ(result.frame->At(x, y), ring.At(x, y)) << x << "," << y;
        }
    }
    // The three figures are drawn in the download blue, each in its place.
    const std::uint32_t blue = ColorToPixel(kDownloadTextColour);
    EXPECT_GT(PixelsNear(*result.frame, kSpeedTextRect, blue), 10);
    EXPECT_GT(PixelsNear(*result.frame, kPercentTextRect, blue), 10);
    EXPECT_GT(PixelsNear(*result.frame, kDownloadingTextRect, blue), 10);
    // This strip lies between the speed figure and the title and must stay pure white.
    EXPECT_EQ(InkIn(*result.frame, CommonRect(125, 358, 155, 378), kWhite), 0) << "the gap between speed and title";
}

TEST_F(PagePaintTest, DownloadPageWithoutADownloaderWaitsForInformation) {
    DownloadPage page(art, geometry, fonts);
    const DownloadSnapshot empty;
    // With no total size, the layout gives the waiting message alone, so the speed rect below
    // stays blank.
    const DownloadPageFrame result = page.Paint({empty, 0, 1000, 1000, false});
    EXPECT_EQ(result.progress.percent, 0);
    EXPECT_EQ(result.progress.speed, 0);
    EXPECT_EQ(result.progress.averageSpeed, 0);
    EXPECT_GT(PixelsNear(*result.frame, kWaitingTextRect, ColorToPixel(kDownloadTextColour)), 10);
    EXPECT_EQ(InkIn(*result.frame, kSpeedTextRect, kWhite), 0) << "no speed while waiting";
}

TEST_F(PagePaintTest, FinishedDownloadHoldsTheRingFullAndSaysItIsChecking) {
    DownloadPage page(art, geometry, fonts);
    // The downloader is already wound up: its snapshot is empty.
    const DownloadSnapshot empty;
    DownloadPageInputs inputs{empty, 37, 1000, 1000, false};
    // downloadFinished makes the reported percent 100 and the ring full, even though 37 is passed
    // in and the snapshot is empty.
    inputs.downloadFinished = true;
    const DownloadPageFrame result = page.Paint(inputs);
    EXPECT_EQ(result.progress.percent, 100);
    PixelBuffer full;
    ComposeDownloadRing(full, 100, art, geometry);
    for (int y = 0; y < kSpeedTextRect.Top(); ++y) {
        for (int x = 0; x < 622; ++x) {
            ASSERT_EQ(result.frame->At(x, y), full.At(x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(PixelsNear(*result.frame, kWaitingTextRect, ColorToPixel(kDownloadTextColour)), 10);
    // The finished layout's first text must be the checking-data message that the waiting rect
    // shows.
    EXPECT_EQ(LayOutFinishedDownloadTexts().texts.at(0).text, GetUIText(kTextCheckingData));
    EXPECT_EQ(InkIn(*result.frame, kSpeedTextRect, kWhite), 0) << "no speed once the download has ended";
}

TEST_F(PagePaintTest, RetryPageShowsThePictureMessageFooterAndButtons) {
    // 17 by 21 matches the close button's rect (600,0)–(617,21), so (605,10) lands on its green
    // picture.
    const PixelBuffer closeBitmap(17, 21, 0x00FF00);
    RetryButtons buttons(&closeBitmap);
    RetryPage page(art, geometry, fonts);
    const std::shared_ptr<PixelBuffer> frame = page.Paint({buttons.main.get(), buttons.close.get()}, std::string());

    ASSERT_TRUE(frame);
    // The corner of the picture holds kRetry, and the pixel one step left of it is white
    // background.
    EXPECT_EQ(frame->At(geometry.ix, geometry.iy), kRetry) << "all pixels copied, the corner too";
    EXPECT_EQ(frame->At(geometry.ix + 310, geometry.iy + 300), kRetry);
    EXPECT_EQ(frame->At(geometry.ix - 1, geometry.iy), kWhite);
    // Row 400 lies in the footer band and row 337 above it. The finish page test puts the band's
    // first row at 338.
    EXPECT_EQ(frame->At(5, 400), ColorToPixel(kFooterBandColour));
    EXPECT_EQ(frame->At(5, 337), kWhite);
    // The message, dark grey over the picture.
    EXPECT_GT(PixelsNear(*frame, kRetryTextRect, ColorToPixel(kRetryTextColour)), 50);
    // The main button's border and the close button's picture.
    EXPECT_EQ(frame->At(192, 355), ColorToPixel(RGB(71, 71, 167)));
    EXPECT_EQ(frame->At(605, 10), 0x00FF00u);
    // An empty cause string draws nothing in the cause rect.
    EXPECT_EQ(PixelsNear(*frame, kRetryCauseRect, ColorToPixel(kRetryCauseColour)), 0) << "no cause, no line";
}

TEST_F(PagePaintTest, RetryPageSaysTheCauseUnderTheMessage) {
    RetryButtons buttons(nullptr);
    RetryPage page(art, geometry, fonts);
    const std::shared_ptr<PixelBuffer> frame =
        page.Paint({buttons.main.get(), buttons.close.get()}, "The download servers cannot be reached.");
    EXPECT_GT(PixelsNear(*frame, kRetryCauseRect, ColorToPixel(kRetryCauseColour)), 30);
    EXPECT_GT(PixelsNear(*frame, kRetryTextRect, ColorToPixel(kRetryTextColour)), 50) << "the message stays";
}

TEST_F(PagePaintTest, RetryPageHidesInvisibleButtons) {
    RetryButtons buttons(nullptr);
    buttons.main->SetVisible(false);
    RetryPage page(art, geometry, fonts);
    const std::shared_ptr<PixelBuffer> frame = page.Paint({buttons.main.get(), buttons.close.get()}, std::string());
    // The hidden main button leaves its border pixel showing the footer band.
    EXPECT_EQ(frame->At(192, 355), ColorToPixel(kFooterBandColour));
}

TEST_F(PagePaintTest, FinishPageIsTheDarkBackgroundWithTheFooterBand) {
    FinishPage page(art);
    RetryButtons buttons(nullptr);
    const std::shared_ptr<PixelBuffer> frame = page.Paint({buttons.main.get()});
    // Rows 0 to 337 are the dark background, and row 338 begins the band. The main button is drawn
    // over the band.
    EXPECT_EQ(frame->At(0, 0), kDark);
    EXPECT_EQ(frame->At(621, 337), kDark);
    EXPECT_EQ(frame->At(0, 338), ColorToPixel(kFooterBandColour));
    EXPECT_EQ(frame->At(192, 355), ColorToPixel(RGB(71, 71, 167))) << "controls over the band";
}

class InstallProgressPageTest : public PagePaintTest {
protected:
    RenderInputs inputs;
    std::unique_ptr<RenderLoop> loop;

    // Polls every millisecond for up to 5 s, because Paint returns null until the render thread
    // has a new frame. If time runs out, it records a failure and returns null.
    std::shared_ptr<PixelBuffer> PaintWhenReady(InstallProgressPage& page) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::shared_ptr<PixelBuffer> frame = page.Paint({})) {
                return frame;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no frame within 5 s";
        return nullptr;
    }
};

TEST_F(InstallProgressPageTest, NothingBeforeTheRenderThreadHasAFrame) {
    loop = std::make_unique<RenderLoop>(art, geometry, inputs, RenderLoop::Hooks{});
    InstallProgressPage page(*loop, inputs, fonts, art, geometry);
    // The loop was never started, so the page has no frame to give.
    EXPECT_EQ(page.Paint({}), nullptr);
}

TEST_F(InstallProgressPageTest, UnpackPercentIsDrawnWhiteOnlyWhileUnpacking) {
    inputs.renderPhase = 1;
    // At 1000 per mille the figure drawn is "100%". The 80 frames give the circle time to grow
    // under it.
    inputs.perMille = 1000;
    loop = std::make_unique<RenderLoop>(art, geometry, inputs, RenderLoop::Hooks{});
    ASSERT_TRUE(loop->Start());
    InstallProgressPage page(*loop, inputs, fonts, art, geometry);
    // Let the circle grow past the percent's place so the text sits on dark ground.
    std::shared_ptr<PixelBuffer> frame;
    for (int i = 0; i < 80; ++i) {
        frame = PaintWhenReady(page);
        ASSERT_TRUE(frame);
    }
    EXPECT_GT(PixelsNear(*frame, kUnpackTextRect, 0xFFFFFF), 30);

    // Three more frames are taken after phase 2 is set before the figure's absence is checked.
    inputs.renderPhase = 2;
    for (int i = 0; i < 3; ++i) {
        frame = PaintWhenReady(page);
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(PixelsNear(*frame, kUnpackTextRect, 0xFFFFFF), 0) << "phase 2 shows no percent";
    loop->Stop();
}

TEST_F(InstallProgressPageTest, UnpackPercentSitsOnOneDarkDiscInsideTheWindowFromTheFirstFrame) {
    inputs.renderPhase = 1;
    inputs.perMille = 1000;
    loop = std::make_unique<RenderLoop>(art, geometry, inputs, RenderLoop::Hooks{});
    ASSERT_TRUE(loop->Start());
    InstallProgressPage page(*loop, inputs, fonts, art, geometry);
    // The first frame: the growing circle is a few pixels wide, a small
    // package has already unpacked. The figure must still lie on dark ground
    // only, and that ground must not reach the window's edge.
    std::shared_ptr<PixelBuffer> frame = PaintWhenReady(page);
    ASSERT_TRUE(frame);
    EXPECT_GT(PixelsNear(*frame, kUnpackTextRect, 0xFFFFFF), 30) << "the figure is white";
    // Where the figure's ink lies: the same text drawn alone.
    PixelBuffer figure(kUnpackTextRect.Width(), kUnpackTextRect.Height(), 0);
    CommonRect local(0, 0, figure.width, figure.height);
    Canvas(figure).DrawText("100%", local, DT_CENTER | DT_VCENTER | DT_SINGLELINE, RGB(255, 255, 255), &fonts.title);
    const CommonRect ink = InkBox(figure, 0);
    ASSERT_FALSE(ink.Width() == 0);
    // Around the figure's ink, two pixels out on every side: only the dark disc.
    const CommonRect around(kUnpackTextRect.Left() + ink.Left() - 2, kUnpackTextRect.Top() + ink.Top() - 2,
                            kUnpackTextRect.Left() + ink.Right() + 2, kUnpackTextRect.Top() + ink.Bottom() + 2);
    int light = 0;
    for (int y = around.Top(); y < around.Bottom(); ++y) {
        for (int x = around.Left(); x < around.Right(); ++x) {
            // Only the outline two pixels outside the figure's box is tested. One light pixel
            // there means the figure crosses the disc's edge.
            const bool onEdge = y == around.Top() || y == around.Bottom() - 1 || x == around.Left() || x == around.Right() - 1;
            light += onEdge && !IsDarkPixel(frame->At(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(light, 0) << "the figure straddles the disc's edge";
    // The badge radius must cover at least half the figure's larger side. The disc must also end
    // above the window's bottom, which the light pixel two rows from the bottom under the centre
    // confirms.
    const int r = page.BadgeRadius();
    EXPECT_GE(r, std::max(ink.Width(), ink.Height()) / 2);
    EXPECT_LT(geometry.cy + r, geometry.height) << "the disc is cut by the window's bottom edge";
    EXPECT_FALSE(IsDarkPixel(frame->At(geometry.cx, geometry.height - 2))) << "the disc reaches the bottom edge";
    loop->Stop();
}

}  // namespace
