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
    std::shared_ptr<PixelBuffer> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int taken = 0; taken < 5 && std::chrono::steady_clock::now() < deadline;) {
        if (std::shared_ptr<PixelBuffer> next = page.Paint({})) {
            frame = next;
            ++taken;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(frame);
    Save(*frame, "installing_100_early.png");
    loop.Stop();
}

TEST_F(PageScreenshotTest, InstallingAtHalfAndInstalled) {
    RenderInputs inputs;
    inputs.renderPhase = 1;
    inputs.perMille = 500;
    RenderLoop loop(art, geometry, inputs, RenderLoop::Hooks{});
    ASSERT_TRUE(loop.Start());
    InstallProgressPage page(loop, inputs, fonts, art, geometry);
    // 243 frames bring the circle to its target for 50 % (slow under the
    // sanitizers, hence the generous bound).
    std::shared_ptr<PixelBuffer> frame;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (int taken = 0; taken < 250 && std::chrono::steady_clock::now() < deadline;) {
        if (std::shared_ptr<PixelBuffer> next = page.Paint({})) {
            frame = next;
            ++taken;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(frame);
    Save(*frame, "installing_50.png");

    // Frames composed before the change are still queued: take them first.
    inputs.renderPhase = 3;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::uint32_t purple = ColorToPixel(RGB(66, 35, 126));
    while (frame->At(0, 0) != purple && std::chrono::steady_clock::now() < deadline) {
        if (std::shared_ptr<PixelBuffer> next = page.Paint({})) {
            frame = next;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(frame->At(0, 0), purple);
    Save(*frame, "installed.png");
    loop.Stop();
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

}  // namespace
