// The install phase over the real demo package: which folders are emptied
// first, what the finished installation leaves behind, and the worker's
// message box when the package cannot be unpacked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "app/i18n/UITexts.h"
#include "app/product/ProductConstants.h"
#include "install/PackageInfo.h"
#include "install/UninstallKey.h"
#include "setup/InstallPathRules.h"
#include "setup/InstallSequence.h"
#include "setup/InstantDownloader.h"
#include "setup/SetupFixture.h"
#include "support/TempDir.h"
#include "system/FileSystem.h"

namespace {

// Uses lstat, so a symbolic link counts as present without being followed.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class InstallPhaseTest : public SandboxedRunTest {
protected:
    // Runs the install phase of the package into folder, as the worker does
    // once the download has produced the package.
    void Install(const std::string& package, const std::string& folder) {
        // Sets the package and the folder on the shared run state, then runs DoInstall on the
        // calling thread.
        run_.SetPackagePath(package);
        run_.SetInstallFolder(folder);
        Sequence().DoInstall();
    }

    // Runs the whole install step on a worker from the progress page until
    // the retry page shows (at most 10 s); whether it showed.
    bool InstallUntilRetryPage() {
        // Starts from the progress page, so that reaching RetryPage can only come from this
        // attempt.
        run_.eInstall = InstallPage::ProgressPage;
        std::thread worker([this] { Sequence().DoInstall(); });
        const bool retry = WaitUntil([this] { return run_.eInstall == InstallPage::RetryPage; }, 10000);
        if (!retry) {
            run_.Quit();  // lets a worker stuck in its wait end
        }
        // The worker is joined in both outcomes, so it never outlives the fixture.
        worker.join();
        return retry;
    }

    // Builds a new sequence over the fixture's ports, run state and window host. Its key name
    // matches the one ReadInstallLocation reads, and each layout change is recorded.
    InstallSequence Sequence() {
        return InstallSequence(InstallContext{
            .ports = &ports_,
            .run = &run_,
            .window = &host_,
            .reporter = nullptr,
            .downloader = &downloader_,
            .tags = InstallerTags{.option = "serac_x64_full", .source = "web_ads"},
            .updateCtrlStatus = [this](int layout) { layouts_.push_back(layout); },
            .uninstallKeyName = [] { return std::string("Serac Studio"); },
            .desktopChecked = [] { return true; },
            .joinChecked = [] { return false; }});
    }

    DownloaderSlot downloader_;
    // Filled from the worker thread in InstallUntilRetryPage and read only after that thread is
    // joined. The tests check the last value: 2 after a finished install and 3 on the retry page.
    std::vector<int> layouts_;
};

// A folder holding only the user's file is not emptied: the file survives next to the unpacked
// program and uninstaller.
TEST_F(InstallPhaseTest, AFolderWithoutAnEarlierInstallationKeepsTheUsersFiles) {
    const std::string folder = Home("MyStuff");
    sandbox_.home().dir().WriteFile("MyStuff/thesis.txt", "years of work");
    Install(MSS_DEMO_PACKAGE, folder);

    EXPECT_EQ(TempDir::ReadFile(folder + "/thesis.txt"), "years of work");
    EXPECT_TRUE(Exists(folder + "/" + product::kMainProgramFileName));
    EXPECT_TRUE(Exists(folder + "/uninstall.exe"));
    EXPECT_EQ(run_.eInstall, InstallPage::FinishPage);
    EXPECT_TRUE(run_.installSucceeded);
    EXPECT_EQ(run_.InstalledPath(), folder);
}

// The old uninstaller marks the folder as an earlier installation, so the folder is emptied: the
// stale file is gone and the uninstaller is replaced.
TEST_F(InstallPhaseTest, AnEarlierInstallationIsEmptiedBeforeUnpacking) {
    const std::string folder = Home("opt/Serac Studio");
    sandbox_.home().dir().WriteFile("opt/Serac Studio/uninstall.exe", "old uninstaller");
    sandbox_.home().dir().WriteFile("opt/Serac Studio/stale-plugin.dll", "left from the old version");
    Install(MSS_DEMO_PACKAGE, folder);

    EXPECT_FALSE(Exists(folder + "/stale-plugin.dll"));
    EXPECT_TRUE(Exists(folder + "/" + product::kMainProgramFileName));
    EXPECT_NE(TempDir::ReadFile(folder + "/uninstall.exe"), "old uninstaller");
}

// An earlier installation is recognised by the product's main program, the uninstaller or the
// recorded install location; user files or an empty folder do not count.
TEST_F(InstallPhaseTest, EarlierInstallationIsRecognisedByItsRecordOrItsPrograms) {
    struct Case {
        const char* name;
        std::string file;  // put into the folder; empty: none
        bool recorded;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"a user's folder", "notes.txt", false, false},
        {"an empty folder", "", false, false},
        {"the product's main program", product::kMainProgramFileName, false, true},
        {"the uninstaller", "uninstall.exe", false, true},
        {"the recorded install location", "notes.txt", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, case1 to case5, so the files of one case cannot decide
        // another.
        const std::string folder = Home("case" + std::to_string(++n));
        ASSERT_TRUE(CreateFolderChain(folder + "/"));
        if (!c.file.empty()) {
            sandbox_.home().dir().WriteFile("case" + std::to_string(n) + "/" + c.file, "x");
        }
        // The recorded location is passed with a trailing slash; an empty string means nothing is
        // recorded.
        EXPECT_EQ(HoldsEarlierInstallation(folder, c.recorded ? folder + "/" : ""), c.expected) << c.name;
    }
}

TEST_F(InstallPhaseTest, FinishedInstallationRunsTheProductsSetUpAndWritesItsEntry) {
    const std::string folder = Home("Programs/Serac Studio");
    ASSERT_TRUE(CreateFolderChain(folder + "/"));
    Install(MSS_DEMO_PACKAGE, folder);

    const auto runs = record_.SetupRuns();
    ASSERT_EQ(runs.size(), 1u);
    // A setup run is recorded as folder|program|new followed by the arguments; the second install
    // below records old instead.
    EXPECT_EQ(runs[0].substr(0, runs[0].find("|/install")),
              folder + "|" + product::kMainProgramFileName + "|new");
    EXPECT_NE(runs[0].find(" /option:serac_x64_full"), std::string::npos) << runs[0];
    // A fresh install id, 32 hexadecimal digits.
    const std::size_t id = runs[0].find(" /ID:");
    ASSERT_NE(id, std::string::npos) << runs[0];
    // Reads the hexadecimal digits after /ID: up to the first other character; exactly 32 must
    // follow.
    const std::string installId = runs[0].substr(id + 5, runs[0].find_first_not_of("0123456789abcdefABCDEF", id + 5) - id - 5);
    EXPECT_EQ(installId.size(), 32u) << runs[0];
    EXPECT_EQ(record_.shellRefreshes, 3);
    // The product's programs are ended twice before files are replaced.
    const std::vector<std::string> names = product::SplitList(product::kProductProcessList);
    std::vector<std::string> twice = names;
    twice.insert(twice.end(), names.begin(), names.end());
    {
        // Reads terminated under the record's own mutex.
        std::lock_guard<std::mutex> lock(record_.mutex);
        EXPECT_EQ(record_.terminated, twice);
    }
    // A new installation asks for the thank-you page, with the package's version.
    const auto urls = host_.OpenedUrls();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_NE(urls[0].find("downloadmode=1&v=1.0.1.2"), std::string::npos) << urls[0];
    EXPECT_TRUE(run_.thankYouShown);
    std::string location;
    ASSERT_TRUE(ReadInstallLocation("Serac Studio", location));
    // rfind at position 0 is a prefix test: the stored location starts with the folder, with a
    // trailing slash allowed.
    EXPECT_EQ(location.rfind(folder, 0), 0u) << location;
    EXPECT_EQ(run_.render.renderPhase, kRenderInstalled);
    EXPECT_EQ(layouts_.back(), 2);

    // Installing again over it: no longer new, no thank-you page.
    Install(MSS_DEMO_PACKAGE, folder);
    EXPECT_EQ(host_.OpenedUrls().size(), 1u);
    EXPECT_FALSE(run_.thankYouShown);
    ASSERT_EQ(record_.SetupRuns().size(), 2u);
    EXPECT_NE(record_.SetupRuns()[1].find("|old|"), std::string::npos);
}

TEST_F(InstallPhaseTest, AnUnpackableArchiveShowsThePlainBoxAndAFinishPageWithoutMainButton) {
    // The package's block is intact; its archive is overwritten with junk.
    TempDir work;
    std::string bytes = TempDir::ReadFile(MSS_DEMO_PACKAGE);
    PackageInfo info = MakeFreshPackageInfo();
    // A result of 0 means the info was read; archiveOffset and archiveSize then locate the archive
    // inside the file.
    ASSERT_EQ(ReadPackageInfo(MSS_DEMO_PACKAGE, info), 0);
    for (std::uint64_t i = 0; i < info.archiveSize; ++i) {
        // Overwrites only the archive region with the byte pattern i * 7, so the info block still
        // reads but the archive cannot be unpacked.
        bytes[static_cast<std::size_t>(info.archiveOffset + i)] = static_cast<char>(i * 7);
    }
    const std::string package = work.WriteFile("damaged.exe", bytes);
    const std::string folder = Home("Programs/Serac Studio");
    ASSERT_TRUE(CreateFolderChain(folder + "/"));
    Install(package, folder);

    const auto boxes = host_.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].skinned);
    EXPECT_EQ(boxes[0].message, "Install Failed!");
    EXPECT_EQ(boxes[0].title, "ERROR");
    EXPECT_FALSE(run_.installSucceeded);
    EXPECT_EQ(run_.eInstall, InstallPage::FinishPage);
    EXPECT_TRUE(record_.SetupRuns().empty());
    EXPECT_TRUE(host_.OpenedUrls().empty());
}

TEST_F(InstallPhaseTest, ADownloadThatEndsInsideItsStartStillReachesTheRetryPage) {
    struct Case {
        DownloadStatus status;
        bool outOfDateBox;
    };
    for (const Case& c : {Case{DownloadStatus::Failed, false}, Case{DownloadStatus::ConfigRejected, true}}) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // The host keeps boxes across passes, so the count is compared with the number before this
        // pass.
        const std::size_t boxesBefore = host_.MessageBoxes().size();
        record_.manifest = "<download/>";
        // Captures c by reference; the worker that calls this factory is joined inside
        // InstallUntilRetryPage, before this pass's c goes out of scope. The downloader ends at
        // once with the given status.
        ports_.createDownloader = [&c] { return std::make_unique<InstantDownloader>(c.status); };
        ASSERT_TRUE(InstallUntilRetryPage());
        EXPECT_EQ(layouts_.back(), 3);
        const auto boxes = host_.MessageBoxes();
        // Both statuses reach the retry page with layout 3, but only ConfigRejected adds a box:
        // plain, titled ERROR, with UI text 43.
        ASSERT_EQ(boxes.size(), boxesBefore + (c.outOfDateBox ? 1 : 0));
        if (c.outOfDateBox) {
            EXPECT_FALSE(boxes.back().skinned);
            EXPECT_EQ(boxes.back().title, "ERROR");
            EXPECT_EQ(boxes.back().message, GetUIText(43));
        }
    }
}

TEST_F(InstallPhaseTest, ANewAttemptForgetsWhatTheEarlierAttemptsDownloadSaid) {
    // The earlier attempt finished a download whose file then went missing.
    run_.downloadFinished = true;
    run_.alreadyComplete = true;
    record_.manifest = "<download/>";
    ports_.createDownloader = [] { return std::make_unique<InstantDownloader>(DownloadStatus::Failed); };
    ASSERT_TRUE(InstallUntilRetryPage());
    EXPECT_FALSE(run_.downloadFinished) << "the progress page would show the install picture";
    EXPECT_FALSE(run_.alreadyComplete);
}

}  // namespace

namespace {

// The retry page learns why: a failed attempt leaves its cause for the
// paint, and the next attempt forgets it until it fails in its own way.
TEST_F(InstallPhaseTest, AFailedDownloadLeavesItsCauseForTheRetryPage) {
    record_.manifest = "<download/>";
    FailureFacts missing;
    // A 404 from a single mirror is enough for FileMissing. The second pass has no facts and must
    // give Unknown, overwriting the cause left by the first.
    missing.mirrors = {MirrorFailureFacts{.url = "http://127.0.0.2:18081/download/x.exe", .curlCode = 22,
                                          .httpStatus = 404}};
    for (const auto& [facts, expected] :
         {std::pair{missing, FailureCause::FileMissing}, std::pair{FailureFacts{}, FailureCause::Unknown}}) {
        // Copies the facts into the lambda, which is stored in ports_ and runs later on the worker
        // thread.
        ports_.createDownloader = [facts = facts] {
            auto downloader = std::make_unique<InstantDownloader>(DownloadStatus::Failed);
            downloader->facts = facts;
            return downloader;
        };
        ASSERT_TRUE(InstallUntilRetryPage());
        // The cause is kept as an integer in an atomic, loaded here and cast back for the
        // comparison.
        EXPECT_EQ(static_cast<FailureCause>(run_.downloadFailCause.load()), expected);
    }
}

}  // namespace
