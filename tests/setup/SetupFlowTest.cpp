// Whole runs of the setup window, told as the user's story: a real download
// of the demo package from a local mirror, the installation into the
// sandboxed home, the finish page and the product's launch, and the reports
// the real statistics service receives.
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "../reporting/StoredReports.h"
#include "app/i18n/UITexts.h"
#include "app/product/ProductConstants.h"
#include "install/UninstallKey.h"
#include "setup/SetupFixture.h"
#include "support/LogCapture.h"
#include "support/MirrorServer.h"
#include "support/StatsService.h"
#include "support/TempDir.h"

namespace {

// Bounds each wait for a whole download and installation from the local mirror.
constexpr int kFlowTimeoutMs = 90000;

std::string MemberText(const JsonNode& report, const char* key) {
    const JsonNode* member = FindJsonMember(report, key);
    // A missing member yields a marker text instead of a null dereference, so a failing EXPECT_EQ
    // shows what was absent.
    return member != nullptr ? member->text : "<missing>";
}

class SetupFlowTest : public SetupTest {
protected:
    void SetUp() override {
        // Asserting in SetUp stops the test before Open if the statistics service failed to start.
        ASSERT_TRUE(stats_.ok()) << stats_.error();
        logFile_ = logFolder_.WriteFile("install.log", "00:00:00 : Init Log OK.\n");
        // The factory copies the per-run inputs the dialog supplies (uuid, option, source,
        // version) and fixes the identity fields, so stored reports differ only in what the run
        // decides. It points the transport at the service's certificate, and the 10 ms retry
        // spacing keeps retries quick.
        record_.createReporter = [this](const ReporterInputs& in) {
            UsageReporterSettings settings;
            settings.jsonEndpoint = stats_.JsonEndpoint();
            settings.uploadEndpoint = stats_.UploadEndpoint();
            settings.identity.uuid = in.uuid;
            settings.identity.adapterAddresses = {"00-1a-2b-3c-4d-5e"};
            settings.identity.systemLanguage = "English";
            settings.identity.linkAddressText = "00-1a-2b-3c-4d-5e";
            settings.appId = product::kDisplayName;
            settings.option = in.option;
            settings.source = in.source;
            settings.appVersion = in.appVersion;
            settings.productIs64 = true;
            settings.systemIs64 = true;
            settings.logPath = logFile_;
            settings.interfaceLanguage = "English";
            settings.transport.caBundle = stats_.certificatePath();
            settings.retrySpacing = std::chrono::milliseconds(10);
            return std::make_unique<UsageReporter>(settings);
        };
    }

    // Serves the demo package on a loopback mirror (on port, when given) and
    // points the manifest at it.
    void StartMirror(std::uint16_t port = 0, std::uint64_t bytesPerSecond = 0) {
        MirrorServerOptions options;
        options.file = MSS_DEMO_PACKAGE;
        options.port = port;
        options.faults.bytesPerSecond = bytesPerSecond;
        std::string error;
        ASSERT_TRUE(mirror_.Start(options, &error)) << error;
        const std::regex url(R"(http://[^"]+)");
        record_.manifest = std::regex_replace(TempDir::ReadFile(MSS_DEMO_MANIFEST), url, mirror_.Url());
    }

    bool WaitForPage(InstallPage page) {
        if (WaitUntil([&] { return run().eInstall == page; }, kFlowTimeoutMs)) {
            return true;
        }
        // On timeout the captured log is printed to stderr to show where the flow stopped.
        for (const std::string& line : log_.lines()) {
            std::cerr << "log: " << line << "\n";
        }
        return false;
    }

    // The reports the service stored, by install_status.
    std::vector<StoredRow> Reports() const { return ReadStoredReports(stats_.databasePath()); }
    // Returns the first row with that status in the order ReadStoredReports gives, or null when
    // none was stored. Tests use the pointer directly as a boolean.
    std::unique_ptr<JsonNode> LastReport(const std::string& status) const {
        for (const StoredRow& row : Reports()) {
            if (row.installStatus == status) {
                return ParseReportJson(row.json);
            }
        }
        return nullptr;
    }

    LogCapture log_;
    StatsService stats_;
    MirrorServer mirror_;
    TempDir logFolder_;
    std::string logFile_;
};

// The installer tags become the option and source arguments of the launch at the end.
TEST_F(SetupFlowTest, MainButtonDownloadsInstallsAndTheFinishPageStartsTheProduct) {
    StartMirror();
    record_.tags = InstallerTags{.option = "serac_x64_full", .source = "web_ads"};
    Open();
    Press(controls().mainButton());
    // The press switches to the progress page at once, before the worker has done any work.
    EXPECT_EQ(run().eInstall, InstallPage::ProgressPage);
    EXPECT_FALSE(controls().mainButton().IsVisible());

    ASSERT_TRUE(WaitForPage(InstallPage::FinishPage));
    ASSERT_TRUE(dialog().WaitForInstallWorker(kFlowTimeoutMs));
    EXPECT_TRUE(run().installSucceeded);
    const std::string folder = run().InstalledPath();
    // The installed path must equal the folder chosen on the start page, and the uninstall entry
    // must hold an install location.
    EXPECT_EQ(folder, run().InstallFolder());
    EXPECT_FALSE(TempDir::ReadFile(folder + "/" + product::kMainProgramFileName).empty());
    std::string location;
    EXPECT_TRUE(ReadInstallLocation("Serac Studio", location));
    ASSERT_TRUE(controls().mainButton().IsVisible());
    EXPECT_EQ(controls().mainButton().GetText(), "Start Mirvak Serac Studio");
    EXPECT_TRUE(controls().closeButton().IsVisible());

    Press(controls().mainButton());
    // The finish page's main button launches the product exactly once through runAsDesktopUser and
    // then ends the window.
    ASSERT_EQ(record_.Launches().size(), 1u);
    EXPECT_EQ(record_.Launches()[0], folder + "/" + product::kMainProgramFileName +
                                         "| --installmode --option serac_x64_full --installsource web_ads");
    EXPECT_TRUE(host_.ended());

    ASSERT_TRUE(LastReport("start"));
    const auto result = LastReport("success");
    ASSERT_TRUE(result) << "stored: " << Reports().size();
    // The success report must show the product was started, the install was not automatic, and the
    // desktop option kept its default.
    EXPECT_EQ(MemberText(*result, "run_app"), "true");
    EXPECT_EQ(MemberText(*result, "auto_install"), "false");
    EXPECT_EQ(MemberText(*result, "create_desktop"), "true");
}

TEST_F(SetupFlowTest, FailedDownloadShowsTheRetryPageAndTryAgainSucceedsOnceTheMirrorIsBack) {
    StartMirror();
    // The mirror is started only to reserve a port and is then stopped, so the manifest's URLs
    // point at a closed port.
    const std::uint16_t port = mirror_.Port();
    ASSERT_TRUE(mirror_.Stop());  // every mirror of the manifest is down
    Open();
    Press(controls().mainButton());
    ASSERT_TRUE(WaitForPage(InstallPage::RetryPage));
    ASSERT_TRUE(dialog().WaitForInstallWorker(kFlowTimeoutMs));
    EXPECT_TRUE(controls().mainButton().IsVisible());
    EXPECT_EQ(controls().mainButton().GetText(), GetUIText(14));
    EXPECT_TRUE(run().PackagePath().empty());

    // Restarting on the same port makes the URLs already rewritten into the manifest valid again,
    // so Try again can succeed.
    StartMirror(port);
    Press(controls().mainButton());
    ASSERT_TRUE(WaitForPage(InstallPage::FinishPage));
    ASSERT_TRUE(dialog().WaitForInstallWorker(kFlowTimeoutMs));
    EXPECT_TRUE(run().installSucceeded);
    EXPECT_FALSE(run().PackagePath().empty());
    Press(controls().closeButton());
    EXPECT_TRUE(host_.ended());
    EXPECT_TRUE(LastReport("success"));
    // Closing the finish page instead of pressing its main button must not launch the product.
    EXPECT_TRUE(record_.Launches().empty());
}

TEST_F(SetupFlowTest, CountdownInstallReportsAutoInstall) {
    StartMirror();
    Open();
    // 31 ticks run the countdown out and start the install, as in the start page countdown test.
    for (int tick = 0; tick < 31; ++tick) {
        host_.FireTimer(kCountdownTimerId);
    }
    ASSERT_TRUE(WaitForPage(InstallPage::FinishPage));
    ASSERT_TRUE(dialog().WaitForInstallWorker(kFlowTimeoutMs));
    host_.Send(WM_CLOSE);
    const auto result = LastReport("success");
    ASSERT_TRUE(result);
    EXPECT_EQ(MemberText(*result, "auto_install"), "true");
    EXPECT_EQ(MemberText(*result, "run_app"), "false");
}

// The 64 KiB per second limit keeps the download running long enough for the close to land in the
// middle of it.
TEST_F(SetupFlowTest, ClosingDuringTheDownloadReportsTheCancelAndEndsTheWorker) {
    // Slow enough that the download is still running when the window closes.
    StartMirror(0, 64 * 1024);
    Open();
    Press(controls().mainButton());
    // A non-zero percent shows bytes are arriving before the window is closed.
    ASSERT_TRUE(WaitUntil([&] { return run().render.downloadPercent > 0; }, kFlowTimeoutMs));
    host_.Send(WM_CLOSE);
    EXPECT_TRUE(host_.hidden());
    EXPECT_TRUE(host_.ended());
    // The worker gives the download up instead of waiting for its end.
    EXPECT_TRUE(dialog().WaitForInstallWorker(10000));
    // The cancel report is looked up under the exact status string the reporter stores for a
    // cancelled download.
    EXPECT_TRUE(LastReport("donwload_cancel"));
    EXPECT_NE(run().eInstall, InstallPage::FinishPage);
}

// The hook parks the worker inside the product's set-up run until the test releases it. The close
// arrives while files exist but the uninstall entry is not yet written.
TEST_F(SetupFlowTest, ClosingDuringTheInstallationClosesTheWindowWhenItHasEndedAndReportsSuccess) {
    StartMirror();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inSetupRun{false};
    // The product's first run is the installation's last long step: the
    // files are there, the uninstall entry is not yet.
    record_.duringSetupRun = [&] {
        inSetupRun = true;
        // The 60-second bound keeps a failing test from blocking the worker forever.
        released.wait_for(std::chrono::seconds(60));
    };
    Open();
    Press(controls().mainButton());
    ASSERT_TRUE(WaitUntil([&] { return inSetupRun.load(); }, kFlowTimeoutMs));

    // During the install phase the close is deferred: the window stays shown and open, and the run
    // does not enter its quitting state.
    host_.Send(WM_CLOSE);
    EXPECT_FALSE(host_.hidden());
    EXPECT_FALSE(host_.ended());
    EXPECT_FALSE(run().Quitting());
    release.set_value();
    // The worker asks the window to close once the installation has ended.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The worker's close request is posted, so posted messages are pumped on each poll for
            // it to take effect.
            host_.PumpPosted();
            return host_.ended();
        },
        kFlowTimeoutMs));
    ASSERT_TRUE(dialog().WaitForInstallWorker(kFlowTimeoutMs));
    EXPECT_TRUE(run().installSucceeded);
    std::string location;
    EXPECT_TRUE(ReadInstallLocation("Serac Studio", location)) << "no uninstall entry";
    EXPECT_FALSE(TempDir::ReadFile(run().InstalledPath() + "/" + product::kMainProgramFileName).empty());
    EXPECT_TRUE(LastReport("success"));
    // The deferred close must not turn a finished installation into a cancelled one.
    EXPECT_FALSE(LastReport("install_cancel"));
}

// The gate between the window's close and the install phase, case by case.
TEST(SetupRunInstallPhase, CloseBeforeDuringAndAfterThePhase) {
    {
        // A close before the phase returns true and puts the run into its quitting state, after
        // which BeginInstallPhase refuses.
        SetupRun run;  // closed before: nothing may be installed
        EXPECT_TRUE(run.RequestClose());
        EXPECT_TRUE(run.Quitting());
        EXPECT_FALSE(run.BeginInstallPhase());
    }
    {
        // A close during the phase returns false on every call and only records the request.
        // EndInstallPhase then returns true to show a close is pending, and a later RequestClose
        // succeeds.
        SetupRun run;  // closed during: carried out when the phase ends
        ASSERT_TRUE(run.BeginInstallPhase());
        EXPECT_FALSE(run.RequestClose());
        EXPECT_FALSE(run.RequestClose());
        EXPECT_FALSE(run.Quitting());
        EXPECT_TRUE(run.EndInstallPhase());
        EXPECT_TRUE(run.RequestClose());
    }
    {
        // Without a close request, EndInstallPhase returns false and the run does not enter its
        // quitting state.
        SetupRun run;  // no close: nothing to carry out, the window stays
        ASSERT_TRUE(run.BeginInstallPhase());
        EXPECT_FALSE(run.EndInstallPhase());
        EXPECT_FALSE(run.Quitting());
    }
}

}  // namespace
