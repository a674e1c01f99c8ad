// Pictures of the progress pages with the shipped skin, written under the
// build folder for people to look at (screenshots/*.png). Each test also
// checks that the skin's pictures arrived, since a missing picture would
// otherwise only show as a blank page.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "app/i18n/FailureCauseTexts.h"
#include "app/i18n/UITexts.h"
#include "ui/PngImage.h"
#include "ui/anim/InstallingAnimator.h"
#include "ui/pages/DownloadPage.h"
#include "ui/pages/FinishPage.h"
#include "ui/pages/InstallProgressPage.h"
#include "ui/pages/PageFixture.h"
#include "ui/pages/RetryPage.h"

namespace {

// The last of count frames the page gives (it gives none while the render
// thread has nothing new), or of as many as came before the time was up.
std::shared_ptr<PixelBuffer> TakeFrames(InstallProgressPage& page, int count, std::chrono::seconds within) {
    std::shared_ptr<PixelBuffer> frame;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (int taken = 0; taken < count && std::chrono::steady_clock::now() < deadline;) {
        if (std::shared_ptr<PixelBuffer> next = page.Paint({})) {
            frame = next;
            ++taken;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return frame;
}

class PageScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const PixelBuffer* picture : {&art.downloadIcon, &art.installIcon, &art.mascot, &art.fullRing,
                                           &art.retryPicture, &art.finishBackground}) {
            ASSERT_FALSE(picture->Empty()) << "a progress picture is missing from the skin";
        }
    }

    void Save(const PixelBuffer& frame, const std::string& name) {
        const std::string path = ScreenshotDir() + "/" + name;
        EXPECT_TRUE(WritePng(frame, path)) << path;
    }

    ProgressArt art = ProgressArt::Load();
    ProgressGeometry geometry{art.downloadIcon.width, art.downloadIcon.height};
    PageFonts fonts = PageFonts::ForDpi(96);
};

TEST_F(PageScreenshotTest, DownloadPageAtFortyPercent) {
    DownloadPage page(art, geometry, fonts);
    DownloadSnapshot snapshot;
    snapshot.totalSize = 1342177280;
    snapshot.bytesWritten = 536870912;
    page.Paint({snapshot, 40, 100000, 40000, false});
    snapshot.bytesWritten += 1572864;  // 1.5 MiB in the next second
    const DownloadPageFrame result = page.Paint({snapshot, 40, 101001, 40000, false});
    EXPECT_EQ(result.progress.percent, 40);
    Save(*result.frame, "download_page_40.png");
}

TEST_F(PageScreenshotTest, DownloadFinishedAndCheckingAndTheFirstInstallFrameAtFullPercent) {
    DownloadPage download(art, geometry, fonts);
    const DownloadSnapshot wound;  // the downloader is gone
    DownloadPageInputs checking{wound, 100, 200000, 100000, false};
    checking.downloadFinished = true;
    Save(*download.Paint(checking).frame, "download_finished_checking.png");

    // A small package: unpacked at once, while the circle is still a dot.
    RenderInputs inputs;
    inputs.renderPhase = 1;
    inputs.perMille = 1000;
    RenderLoop loop(art, geometry, inputs, RenderLoop::Hooks{});
    ASSERT_TRUE(loop.Start());
    InstallProgressPage page(loop, inputs, fonts, art, geometry);
    const std::shared_ptr<PixelBuffer> frame = TakeFrames(page, 5, std::chrono::seconds(20));
    ASSERT_TRUE(frame);
    Save(*frame, "installing_100_early.png");
    loop.Stop();
}

TEST_F(PageScreenshotTest, InstallingAtHalfAndInstalled) {
    // Also for a screen with a scale factor of 2, where the animation is
    // composed for twice the pixels each way.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::string suffix = scale == 1 ? ".png" : "_scale2.png";
        const ProgressGeometry scaled(art.downloadIcon.width, art.downloadIcon.height, scale);
        RenderInputs inputs;
        inputs.renderPhase = 1;
        inputs.perMille = 500;
        RenderLoop loop(art, scaled, inputs, RenderLoop::Hooks{});
        ASSERT_TRUE(loop.Start());
        InstallProgressPage page(loop, inputs, fonts, art, scaled);
        // 243 frames bring the circle to its target for 50 % (slow under the
        // sanitizers, hence the generous bound).
        std::shared_ptr<PixelBuffer> frame = TakeFrames(page, 250, std::chrono::seconds(90));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->scale, scale);
        EXPECT_EQ(frame->width, 622 * scale);
        // The dark circle has grown to the same design radius at either
        // scale: its edge crosses the centre's row 243 design pixels out.
        const auto green = [&](int designX) { return (frame->At(designX * scale, scaled.cy * scale) >> 8) & 0xFFu; };
        EXPECT_LT(green(scaled.cx - 236), 100u) << "inside the circle";
        EXPECT_GT(green(scaled.cx - 250), 150u) << "outside the circle";
        Save(*frame, "installing_50" + suffix);

        // Frames composed before the change are still queued: take them first.
        inputs.renderPhase = 3;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const std::uint32_t purple = ColorToPixel(RGB(66, 35, 126));
        while (frame->At(0, 0) != purple && std::chrono::steady_clock::now() < deadline) {
            if (std::shared_ptr<PixelBuffer> next = page.Paint({})) {
                frame = next;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_EQ(frame->At(0, 0), purple);
        Save(*frame, "installed" + suffix);
        loop.Stop();
    }
}

TEST_F(PageScreenshotTest, RetryAndFinishPages) {
    RetryButtons buttons(LoadControlBitmap(140));
    RetryPage retry(art, geometry, fonts);
    Save(*retry.Paint({buttons.main.get(), buttons.close.get()}, std::string()), "retry_page.png");
    // With the line that says why, in English and in a CJK language; the
    // buttons are made after the language is chosen, as the window makes
    // its controls, so "Try Again" is in that language too.
    for (const auto& [language, file, tryAgain] :
         {std::tuple<std::uint16_t, const char*, const char*>{0x0409, "retry_page_cause_en.png", "Try Again"},
          std::tuple<std::uint16_t, const char*, const char*>{0x0411, "retry_page_cause_ja.png", "再試行"}}) {
        SelectLanguage(std::string("Mirvak Serac Studio"), language);
        RetryButtons translated(LoadControlBitmap(140));
        EXPECT_EQ(translated.main->GetText(), tryAgain);
        Save(*retry.Paint({translated.main.get(), translated.close.get()}, GetUIText(kTextCauseProxy)), file);
    }
    SelectLanguage(std::string("Mirvak Serac Studio"), 0x0409);

    FinishPage finish(art);
    FontSpec linkFont{"微软雅黑", FontHeightFromPoints(20, 96)};
    ButtonColorCtrlEx start(nullptr, 91, 354, 531, 394);
    start.SetText(GetUIText(9));
    start.SetFont(&linkFont);
    start.SetTextFormat(0x25);
    start.SetStateColors(RGB(0, 83, 191), RGB(223, 0, 147), RGB(0, 83, 191), RGB(215, 215, 215));
    ButtonCtrlEx close(nullptr, 600, 0, 617, 21);
    close.SetStateBitmaps(LoadControlBitmap(148), LoadControlBitmap(143), LoadControlBitmap(142), nullptr);
    close.SetUseBitmap(1);
    Save(*finish.Paint({&start, &close}), "finish_page.png");
}

// For a screen with a scale factor of 2: every page composed from the
// pictures at twice the size, with its texts drawn for the finer pixels.
// Each is the plain page at twice the size: shrunk back by averaging it stays
// close to it, so nothing moved, and it is finer than the plain page
// stretched, which is what such a screen showed before.
TEST_F(PageScreenshotTest, PagesAtScaleTwoAreThePlainPagesDrawnFiner) {
    RetryButtons buttons(LoadControlBitmap(140));
    RetryPage retry(art, geometry, fonts);
    FinishPage finish(art);
    ButtonCtrlEx close(nullptr, 600, 0, 617, 21);
    close.SetStateBitmaps(LoadControlBitmap(148), LoadControlBitmap(143), LoadControlBitmap(142), nullptr);
    close.SetUseBitmap(1);
    DownloadPage download(art, geometry, fonts);
    DownloadSnapshot snapshot;
    snapshot.totalSize = 1342177280;
    snapshot.bytesWritten = 536870912;

    struct Pair {
        const char* name;
        std::shared_ptr<PixelBuffer> plain;
        std::shared_ptr<PixelBuffer> fine;
    };
    download.Paint({snapshot, 40, 100000, 40000, false});
    snapshot.bytesWritten += 1572864;  // 1.5 MiB in the next second: a speed to show
    DownloadPageInputs plainInputs{snapshot, 40, 101001, 40000, false};
    DownloadPageInputs fineInputs{snapshot, 40, 101001, 40000, false};
    fineInputs.scale = 2;
    const Pair pairs[] = {
        {"retry_page", retry.Paint({buttons.main.get(), buttons.close.get()}, std::string()),
         retry.Paint({buttons.main.get(), buttons.close.get()}, std::string(), 2)},
        {"finish_page", finish.Paint({&close}), finish.Paint({&close}, 2)},
        {"download_page_40", download.Paint(plainInputs).frame, download.Paint(fineInputs).frame},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        ASSERT_TRUE(pair.plain && pair.fine);
        ASSERT_EQ(pair.fine->scale, 2);
        ASSERT_EQ(pair.fine->width, 2 * pair.plain->width);
        ASSERT_EQ(pair.fine->height, 2 * pair.plain->height);
        Save(*pair.fine, std::string(pair.name) + "_scale2.png");
        double difference = 0;
        int mixedBlocks = 0;
        for (int y = 0; y < pair.plain->height; ++y) {
            for (int x = 0; x < pair.plain->width; ++x) {
                const std::uint32_t corner = pair.fine->At(2 * x, 2 * y);
                bool mixed = false;
                for (int shift = 0; shift <= 16; shift += 8) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy) {
                        for (int dx = 0; dx < 2; ++dx) {
                            const std::uint32_t p = pair.fine->At(2 * x + dx, 2 * y + dy);
                            sum += static_cast<int>((p >> shift) & 0xFF);
                            mixed = mixed || ((p ^ corner) & 0xFFFFFFu) != 0;
                        }
                    }
                    difference += std::abs(sum / 4.0 - static_cast<double>((pair.plain->At(x, y) >> shift) & 0xFF));
                }
                mixedBlocks += mixed ? 1 : 0;
            }
        }
        const double pixels = static_cast<double>(pair.plain->width) * pair.plain->height;
        EXPECT_LT(difference / (3.0 * pixels), 4.0) << "mean channel difference";
        EXPECT_GT(mixedBlocks, 2000) << "no finer than the plain page stretched";
    }
}

}  // namespace
