// The start page as the user meets it: the countdown, the options panel, the
// licence box, the keyboard and the folder browser.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/i18n/UITexts.h"
#include "app/product/ProductConstants.h"
#include "install/UninstallKey.h"
#include "setup/SetupFixture.h"
#include "support/LogCapture.h"
#include "ui/anim/DownloadRing.h"
#include "ui/anim/RenderLoop.h"

namespace {

// Adds nothing to SetupTest. Each test calls Open for its own dialog, and TearDown destroys it.
class StartPageTest : public SetupTest {};

// With record_.manifest left empty, the manifest read fails, so the attempt started by the
// countdown ends on the retry page without any network.
TEST_F(StartPageTest, CountdownReadsThirtyToZeroAndInstallsOnTheThirtyFirstTick) {
    // No manifest: the attempt ends on the retry page without any network.
    Open();
    ASSERT_TRUE(host_.TimerRunning(kCountdownTimerId));
    // The first tick shows 30, so the tick numbered n shows 31 minus n. The page must stay on the
    // start page through tick 30.
    for (int expected = 30; expected >= 1; --expected) {
        host_.FireTimer(kCountdownTimerId);
        EXPECT_EQ(controls().countdownLabel().GetText(),
                  "Installation will start automatically in " + std::to_string(expected) + " seconds.");
        EXPECT_EQ(run().eInstall, InstallPage::StartPage) << "after the tick showing " << expected;
    }
    host_.FireTimer(kCountdownTimerId);  // the 31st tick: shows 0 and starts
    EXPECT_EQ(controls().countdownLabel().GetText(), "Installation will start automatically in 0 seconds.");
    // Only leaving the start page is checked here, because the worker runs alongside. The wait
    // below settles the final page.
    EXPECT_NE(run().eInstall, InstallPage::StartPage);
    EXPECT_TRUE(run().autoInstall);
    EXPECT_FALSE(host_.TimerRunning(kCountdownTimerId));
    ASSERT_TRUE(dialog().WaitForInstallWorker(10000));
    EXPECT_EQ(run().eInstall, InstallPage::RetryPage);
}

// One tick is fired first, so the counter ends at kCountdownStart - 1. That shows it neither kept
// running nor was reset by either press.
TEST_F(StartPageTest, OpeningCustomStopsTheCountdownForGood) {
    Open();
    host_.FireTimer(kCountdownTimerId);
    Press(controls().customToggle());
    EXPECT_TRUE(controls().customToggle().GetChecked());
    EXPECT_FALSE(host_.TimerRunning(kCountdownTimerId));
    EXPECT_FALSE(controls().countdownLabel().IsVisible());
    EXPECT_EQ(host_.height(), kWindowExpandedHeight);
    EXPECT_TRUE(host_.entryVisible());
    EXPECT_TRUE(controls().acceptBox().IsVisible());

    // The window returns to kWindowHeight and the panel's controls hide, but the timer is not
    // started again and the run is not marked as an automatic install.
    Press(controls().customToggle());  // closing the panel does not restart it
    EXPECT_FALSE(controls().customToggle().GetChecked());
    EXPECT_FALSE(host_.TimerRunning(kCountdownTimerId));
    EXPECT_EQ(host_.height(), kWindowHeight);
    EXPECT_FALSE(host_.entryVisible());
    EXPECT_FALSE(controls().acceptBox().IsVisible());
    EXPECT_EQ(run().countdown, kCountdownStart - 1);
    EXPECT_FALSE(run().autoInstall);
}

// The accept box starts checked when the panel opens. Unchecking it disables the main button, and
// a click on the disabled button leaves the page where it was.
TEST_F(StartPageTest, AcceptEnablesTheMainButtonExactlyWhenChecked) {
    Open();
    Press(controls().customToggle());
    ASSERT_TRUE(controls().acceptBox().GetChecked());
    Press(controls().acceptBox());
    EXPECT_FALSE(controls().acceptBox().GetChecked());
    EXPECT_FALSE(controls().mainButton().IsEnabled());
    Press(controls().mainButton());  // a disabled button sends nothing
    EXPECT_EQ(run().eInstall, InstallPage::StartPage);
    Press(controls().acceptBox());
    EXPECT_TRUE(controls().acceptBox().GetChecked());
    EXPECT_TRUE(controls().mainButton().IsEnabled());
}

TEST_F(StartPageTest, MainButtonOnTheProgressPageOnlyLogs) {
    LogCapture log;
    Open();
    // Forces the page to the progress page and calls the handler directly, so only that branch of
    // OnBtnInstall runs.
    run().eInstall = InstallPage::ProgressPage;
    dialog().OnBtnInstall();
    // The question marks are escaped so the literal cannot form a trigraph.
    EXPECT_TRUE(log.Contains("OnBtnInstall(what \?\?\?)"));
    // A zero-millisecond wait must already succeed, so no install worker is running. No message
    // box and no launch may follow either.
    EXPECT_TRUE(dialog().WaitForInstallWorker(0));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(record_.Launches().empty());
}

// Checks that frames drawn after the worker has reached the retry page do not hide the retry
// page's buttons.
TEST_F(StartPageTest, AnAttemptThatFailsAtOnceKeepsTryAgainAndCloseOnTheRetryPage) {
    // No manifest: the worker reaches the retry page before the render
    // thread's first downloading frames are done.
    Open();
    Press(controls().mainButton());
    ASSERT_TRUE(dialog().WaitForInstallWorker(10000));
    ASSERT_EQ(run().eInstall, InstallPage::RetryPage);
    // Longer than the render thread takes for both of its back buffers.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kDownloadingFramePauseMs));
    EXPECT_TRUE(controls().mainButton().IsVisible());
    EXPECT_EQ(controls().mainButton().GetText(), GetUIText(14));
    EXPECT_TRUE(controls().closeButton().IsVisible());
}

// Recreates the state after the download and before the install animation by hand. The expected
// picture is the download ring composed at 100 percent from the same art and geometry the render
// thread uses.
TEST_F(StartPageTest, BetweenTheDownloadsEndAndTheInstallPictureTheRingStaysFull) {
    Open();
    // The download has finished; the worker checks the file and winds the
    // downloader up before the install animation begins.
    dialog().UpdateCtrlStatus(kLayoutProgress);
    run().render.renderPhase = kRenderDownloading;
    run().downloadFinished = true;
    run().eInstall = InstallPage::ProgressPage;
    const ProgressArt art = ProgressArt::Load();
    const ProgressGeometry geometry(art.downloadIcon.width, art.downloadIcon.height);
    PixelBuffer full;
    ComposeDownloadRing(full, 100, art, geometry);
    auto showsFullRing = [&] {
        const auto frame = host_.LastFrame();
        // No presented frame yet, or a frame of another width, counts as not matching. The width
        // check also keeps the loop below from indexing past the frame.
        if (!frame || frame->width != full.width) return false;
        // Compares only the top 300 rows and only the low 24 bits of each pixel, ignoring the top
        // byte.
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < full.width; ++x) {
                if ((frame->At(x, y) & 0xFFFFFF) != (full.At(x, y) & 0xFFFFFF)) return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(WaitUntil(showsFullRing, 5000)) << "no full ring while the file is checked";
}

TEST_F(StartPageTest, AStillPageIsComposedOnlyWhenSomethingChanged) {
    Open();
    // The first 300 ms are left for the initial frames. Only frames composed after that count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first frames
    const int settled = host_.FrameCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // Fourteen refreshes: at most the once-a-second frame, none for nothing.
    EXPECT_LE(host_.FrameCount() - settled, 1) << "a still page is composed again and again";

    // The pointer comes over "Custom": its look changes and a frame follows.
    const int beforeMove = host_.FrameCount();
    const CommonRect r = controls().customToggle().GetRect();
    // Moves the pointer to the same centre point that Press would click. MakePointParam packs the
    // coordinates into the message's parameter.
    host_.Send(WM_MOUSEMOVE, 0, MakePointParam((r.Left() + r.Right()) / 2, (r.Top() + r.Bottom()) / 2));
    EXPECT_TRUE(WaitUntil([&] { return host_.FrameCount() > beforeMove; }, 500)) << "no frame after a change";
}

TEST_F(StartPageTest, EnterAndEscapeDoNothing) {
    Open();
    // IDOK and IDCANCEL are the commands a dialog receives for Enter and Escape. Neither may end
    // the window or leave the start page.
    host_.Send(WM_COMMAND, IDOK, 0);
    host_.Send(WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(host_.ended());
    EXPECT_EQ(run().eInstall, InstallPage::StartPage);
}

TEST_F(StartPageTest, CheckBoxesStartFromTheStoredOptionsAndTheReportFlagsFromTheUser) {
    // The stored option value is written before Open because the boxes read it when the window
    // opens.
    ASSERT_TRUE(WriteUninstallDword("Serac Studio", "cfg_flag", 2));
    Open();
    EXPECT_FALSE(controls().desktopBox().GetChecked());
    EXPECT_TRUE(controls().joinBox().GetChecked());
    // The run's desktop flag keeps its default even though the box starts unchecked. Only a toggle
    // writes the box's state into the run, as the next presses show.
    EXPECT_TRUE(run().createDesktop);  // not the box: only a toggle rewrites it
    Press(controls().customToggle());
    Press(controls().desktopBox());
    EXPECT_TRUE(controls().desktopBox().GetChecked());
    Press(controls().joinBox());
    EXPECT_FALSE(run().addPlan);
}

TEST_F(StartPageTest, TheOptionsLinksOpenTheirPagesForThePackagesVersion) {
    Open();
    Press(controls().customToggle());
    Press(controls().licenceLink());
    Press(controls().experienceLink());
    const std::string version = PackageInfoText(run().GetPackageInfo().version);
    // A non-empty version keeps the comparison from passing on the bare base addresses.
    ASSERT_FALSE(version.empty());
    // Both URLs are the base address with the version text appended, in the order the links were
    // pressed.
    EXPECT_EQ(host_.OpenedUrls(), (std::vector<std::string>{product::LicenceAgreementAddress() + version,
                                                            product::ExperienceProgrammeAddress() + version}));
}

// The folder the queued chooser returns, and the install folder expected after the browse.
struct BrowseCase {
    std::string chosen;
    std::string expected;
};

TEST_F(StartPageTest, BrowsingAppendsTheFolderNameUnlessThePathHoldsIt) {
    const std::string apps = sandbox_.home().dir().Path("Apps");
    // The cases are a bare parent folder, the same folder with a trailing slash (no doubled slash
    // may appear), a path already ending in the product folder, and a path holding the name inside
    // a longer folder name, which is kept as it is.
    const std::vector<BrowseCase> cases = {
        {apps, apps + "/Serac Studio"},
        {apps + "/", apps + "/Serac Studio"},
        {apps + "/Serac Studio", apps + "/Serac Studio"},
        {apps + "/Old Serac Studio Copy", apps + "/Old Serac Studio Copy"},
    };
    Open();
    for (const BrowseCase& c : cases) {
        host_.QueueFolderChoice(c.chosen);
        // The panel is opened before each browse and closed after it, so the browse button is
        // visible and the next press of the toggle opens the panel again.
        Press(controls().customToggle());
        Press(controls().browseButton());
        EXPECT_EQ(run().InstallFolder(), c.expected) << c.chosen;
        EXPECT_EQ(host_.GetTextEntryText(), c.expected) << c.chosen;
        Press(controls().customToggle());
    }
    const std::string before = run().InstallFolder();
    Press(controls().customToggle());
    // With no choice queued, the browse returns nothing, and both the run's folder and the entry
    // must stay as they were.
    Press(controls().browseButton());  // cancelled: nothing changes
    EXPECT_EQ(run().InstallFolder(), before);
    const auto titles = host_.BrowseTitles();
    ASSERT_FALSE(titles.empty());
    // Only the first browse's title is checked, against UI text 17.
    EXPECT_EQ(titles.front(), GetUIText(17));
}

// No reporter factory is set, so the run gets no reporter. The close must still hide the window,
// end it, put the run into its quitting state and log the user close.
TEST_F(StartPageTest, ClosingSendsNoReportWithoutReporterAndEndsTheRun) {
    LogCapture log;
    Open();
    Press(controls().closeButton());
    EXPECT_TRUE(host_.hidden());
    EXPECT_TRUE(host_.ended());
    EXPECT_TRUE(run().Quitting());
    EXPECT_TRUE(log.Contains("OnBtnClose(user close)"));
}

}  // namespace
