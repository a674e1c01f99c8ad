/*
 * Runs the install worker's steps. DoInstall downloads the package when the run has none; on
 * success it stores the path and calls DoInstall again, which then reaches InstallPhase. The
 * install phase unpacks into the chosen folder, creates shortcuts, opens the thank-you page,
 * launches the product and writes the uninstall entry. The downloader's and unpacker's callbacks
 * write shared run state (percent, per-mille, end flags) that this worker polls. Failures switch
 * to the retry or finish page through updateCtrlStatus and eInstall, and each step is reported
 * when a reporter is set.
 */
#include "setup/InstallSequence.h"

#include <unistd.h>

#include "app/AppPaths.h"
#include "app/DeveloperConfig.h"
#include "app/i18n/UITexts.h"
#include "app/log/ILog.h"
#include "app/product/IProductInfo.h"
#include "app/product/ProductConstants.h"
#include "install/ArchiveRunner.h"
#include "install/InstallResult.h"
#include "install/PreviousInstall.h"
#include "install/SetupPackageUnpacker.h"
#include "install/Shortcuts.h"
#include "install/UninstallEntry.h"
#include "setup/DownloadOutcomeBuilder.h"
#include "setup/FailureDiagnosis.h"
#include "setup/InstallPathRules.h"
#include "setup/FinishLaunch.h"
#include "setup/PreInstallChecks.h"
#include "system/FileSystem.h"
#include "system/MachineIdentity.h"
#include "system/SystemFolders.h"

namespace {

constexpr std::uint32_t kDownloadPollMs = 1000;
constexpr std::uint32_t kStatusPauseMs = 2000;
constexpr std::uint32_t kBeforeInstallMs = 1000;
constexpr std::uint32_t kAfterUnpackEventMs = 200;
// Only installer versions longer than 8 characters go into the file name, and they are cut to
// their first 8.
constexpr std::size_t kVersionInFileName = 8;

}  // namespace

std::string DownloadFileName(const std::string& packageName, const std::string& installerVersion) {
    std::string name = packageName;
    if (installerVersion.size() > kVersionInFileName) {
        name += "(" + installerVersion.substr(0, kVersionInFileName) + ")";
    }
    return name + ".exe";
}

InstallSequence::InstallSequence(InstallContext context) : c_(std::move(context)) {}

void InstallSequence::DoInstall() {
    if (c_.reporter != nullptr) {
        c_.reporter->OnInstallRequested();
    }
    // An empty package path means nothing is downloaded yet. After a successful download the path
    // is set and DoInstall runs again, this time taking the install branch.
    if (c_.run->PackagePath().empty()) {
        DownloadPhase();
    } else {
        InstallPhase();
    }
}

void InstallSequence::ShowRetryPage() {
    c_.run->eInstall = InstallPage::RetryPage;
    c_.updateCtrlStatus(3);
}

void InstallSequence::DownloadPhase() {
    SetupRun& run = *c_.run;
    const IProductInfo& profile = *GetProductInfo();
    const std::string path =
        MakeDownloadsPath(product::ProductDataFolder(),
                          DownloadFileName(profile.GetPackageName(), run.InstallerVersionText()), true);

    // Any downloader left from an earlier attempt is disposed of before the new one is made, so
    // the slot only ever holds this attempt's engine.
    c_.downloader->Dispose();
    std::unique_ptr<IDownloader> created = c_.ports->createDownloader();
    if (!created) {
        LogPrintf("SetupDlg::DoInstall pDownload = NULL.\n");
        return;
    }
    // The raw pointer stays valid only while the slot owns the downloader, so it is used only up
    // to the Dispose calls below.
    IDownloader* downloader = created.get();
    c_.downloader->Set(std::move(created));
    if (c_.reporter != nullptr) {
        c_.reporter->OnDownloadStarted();
    }
    // What an earlier attempt's download said belongs to that attempt: a
    // "finished" left set would paint the install picture over this one's ring.
    run.downloadEnded = false;
    run.downloadFinished = false;
    run.alreadyComplete = false;
    run.downloadFailCause = static_cast<int>(FailureCause::Unknown);
    run.render.downloadPercent = 0;
    const std::string source = profile.GetDownloadSource() + (IsTestMode() ? ".test" : "");
    // The callback only sets run flags and the percent, and each call returns 1.
    downloader->SetNotify([this](std::int32_t e, std::int32_t a, std::int32_t b) { return OnDownloadNotify(e, a, b); });

    std::string manifest;
    // A manifest that cannot be loaded, or that is empty, sends the user straight to the retry
    // page and never starts the download.
    if (!c_.ports->loadManifest(profile.IsX64(), manifest) || manifest.empty()) {
        ShowRetryPage();
        return;
    }
    run.downloadStartTick = c_.ports->tickMs();
    downloader->DownloadByCfgData(manifest.data(), manifest.size(), path);
    LogPrintf("Url : %s\n", source.c_str());
    // The end flag was cleared before the start and is not cleared again: a
    // download that fails at once sends its end event before this line, and
    // clearing it here would lose that event and wait forever.

    if (!WaitForDownloadEnd(*downloader)) {
        // The window closed: the download is given up and nothing is installed.
        downloader->StopDownload();
        c_.downloader->Dispose();
        return;
    }
    // Whole seconds from start to end, taken before the status pause: 12 400 ms gives 12.
    run.downloadSeconds = (c_.ports->tickMs() - run.downloadStartTick.load()) / 1000;
    c_.ports->sleepMs(kStatusPauseMs);
    // A file that was already complete before this start counts as a 1-second download.
    if (run.alreadyComplete) {
        run.downloadSeconds = 1;
    }
    const DownloadStatus status = downloader->GetDownloadStatus();
    LogPrintf("Download Finish Result : %s(%d).\n", status == DownloadStatus::Finished ? "succeed" : "failed",
              static_cast<int>(status));
    // Only a Failed status is diagnosed; any other outcome carries Unknown, whose report name is
    // empty.
    const FailureCause cause =
        status == DownloadStatus::Failed ? DiagnoseDownloadFailure(*downloader) : FailureCause::Unknown;
    run.downloadFailCause = static_cast<int>(cause);
    ReportDownload(*downloader, cause);
    // usingFallback is read one last time while the downloader still exists.
    run.usingFallback = downloader->IsUsingFallback();
    // Stop and Dispose come after the status, the diagnosis and the report, since all of them read
    // the downloader.
    downloader->StopDownload();
    c_.downloader->Dispose();
    ::unlink((path + ".cfg").c_str());

    // Both conditions are required: a Finished status with no file on disk falls through to the
    // retry page.
    if (PathExists(path) && status == DownloadStatus::Finished) {
        LogPrintf("Begin install...\n");
        run.SetPackagePath(path);
        c_.updateCtrlStatus(1);
        run.eInstall = InstallPage::ProgressPage;
        run.render.renderPhase = kRenderInstalling;
        c_.ports->sleepMs(kBeforeInstallMs);
        // The repeated DoInstall now finds the package path and takes the install branch.
        DoInstall();
        return;
    }
    // A ConfigRejected status also shows a message box on the window before the retry page.
    if (status == DownloadStatus::ConfigRejected) {
        LogPrintf("Download Failed. App need update.\n");
        if (c_.window != nullptr) {
            c_.window->ShowPlainMessageBox(false, GetUIText(43), "ERROR");
        }
    } else {
        LogPrintf("Download Failed. Show retry.\n");
    }
    ShowRetryPage();
}

bool InstallSequence::WaitForDownloadEnd(IDownloader& downloader) {
    for (;;) {
        // Quitting is checked both before and after each one-second sleep, so a close is noticed
        // within about a second.
        if (c_.run->Quitting()) {
            return false;
        }
        c_.ports->sleepMs(kDownloadPollMs);
        // The wait ends only when the engine says it is no longer downloading and the callback has
        // set downloadEnded.
        if (!downloader.IsDownloading() && c_.run->downloadEnded) {
            return !c_.run->Quitting();
        }
        // Refreshed every second while the download runs, not only once it ends.
        c_.run->usingFallback = downloader.IsUsingFallback();
    }
}

void InstallSequence::ReportDownload(IDownloader& downloader, FailureCause cause) {
    if (c_.reporter == nullptr || c_.run->Quitting()) {
        return;  // a closed window has already sent its result
    }
    DownloadOutcome outcome = BuildDownloadOutcome(downloader);
    outcome.failCause = FailureCauseName(cause);
    c_.reporter->OnDownloadFinished(outcome);
}

void InstallSequence::InstallPhase() {
    // A false result means the window closed first, so nothing in the folder is touched.
    if (!c_.run->BeginInstallPhase()) {
        LogPrintf("The window closed before the installation began: nothing installed.\n");
        return;
    }
    InstallPackage();
    // A true result means a close was asked during the installation, so WM_CLOSE is posted now
    // that the unpacking is over.
    if (c_.run->EndInstallPhase()) {
        LogPrintf("Installation ended, closing the window as asked.\n");
        if (c_.window != nullptr) {
            c_.window->PostMessage(WM_CLOSE, 0, 0);
        }
    }
}

void InstallSequence::InstallPackage() {
    SetupRun& run = *c_.run;
    if (c_.reporter != nullptr) {
        c_.reporter->OnInstallStarted();
    }
    const std::string packagePath = run.PackagePath();
    LogPrintf("Do Install File : %s", packagePath.c_str());
    PackageInfo info = run.GetPackageInfo();
    ReadPackageInfo(packagePath, info);  // on failure the profile's defaults stay
    run.SetPackageInfo(info);
    KillProductProcesses(*c_.ports);

    // When the chosen folder does not exist, GetProgramPath is handed it to rewrite, using the
    // package's folder name and architecture.
    if (!ArchiveRunner::FolderExists(run.InstallFolder())) {
        std::string fallback = run.InstallFolder();
        GetProgramPath(fallback, PackageInfoText(info.folderName), false, info.x64 != 0);
        run.SetInstallFolder(fallback);
    }
    const std::string folder = run.InstallFolder();
    LogPrintf("Install Path : %s", folder.c_str());
    // Read before PrepareInstallFolder can empty the folder, so the answer reflects the folder as
    // it was.
    const bool newInstall = IsNewInstall(folder, c_.uninstallKeyName());
    // Product processes are killed a second time, right before the folder is emptied and unpacked
    // into.
    KillProductProcesses(*c_.ports);
    PrepareInstallFolder();
    MoveToInstallerTemp(folder);

    const HRESULT result = InstallFile();
    // On failure the finish page is shown and the failure is reported with the unpacker's result
    // name; no shortcuts, launch or uninstall entry follow.
    if (FAILED(result)) {
        LogPrintf("Install File FAILED error code = %0X, last error = %d.\n", static_cast<unsigned>(result),
                  run.lastInstallResult.load());
        c_.updateCtrlStatus(2);
        run.eInstall = InstallPage::FinishPage;
        if (c_.reporter != nullptr) {
            c_.reporter->OnInstallFinished(InstallOutcome{
                .succeeded = false, .errorName = InstallResultName(run.lastInstallResult), .showThankYou = false});
        }
        return;
    }
    // Per-mille is set to full here, whatever the last unpack event left.
    run.render.perMille = 1000;
    FinishInstallation(info, newInstall);
}

void InstallSequence::PrepareInstallFolder() {
    const std::string folder = c_.run->InstallFolder();
    LogPrintf("Begin depack file.\n");
    // The location recorded in the uninstall entry is one of the ways a folder counts as an
    // earlier installation, and only such a folder is deleted.
    const std::string recorded = FindOldInstallPath(c_.uninstallKeyName());
    if (HoldsEarlierInstallation(folder, recorded)) {
        LogPrintf("Begin delete file.(%s)", folder.c_str());
        DeleteTree(folder);
        LogPrintf("End delete file.");
    } else {
        // Not an earlier installation of the product: the user's files stay.
        LogPrintf("Keep folder contents, no earlier installation in (%s)", folder.c_str());
    }
}

HRESULT InstallSequence::InstallFile() {
    // The unpack callback updates perMille and installSucceeded while the unpacking runs.
    const HRESULT result = UnpackSetupPackage(
        c_.run->PackagePath(), [this](int kind, int value, int reserved) { OnUnpackNotify(kind, value, reserved); },
        c_.run->InstallFolder(), true, true);
    // The unpacker keeps its facts process-wide; the run keeps its own copy.
    c_.run->lastInstallResult = GetInstallResultCode();
    // FinishInstallation works from this installed path, not from InstallFolder.
    c_.run->SetInstalledPath(GetInstalledPath());
    LogPrintf("Install File Result %0X", static_cast<unsigned>(result));
    return result;
}

void InstallSequence::FinishInstallation(const PackageInfo& info, bool newInstall) {
    SetupRun& run = *c_.run;
    const IProductInfo& profile = *GetProductInfo();
    const std::string installed = run.InstalledPath();
    LogPrintf("Create Icons for %s", info.x64 != 0 ? "x64" : "x86");
    CreateShortcuts(ShortcutRequest{.installFolder = installed,
                                    .programName = product::kMainProgramFileName,
                                    .shortcutName = profile.GetDisplayName(),
                                    .homepageLink = product::HomePageAddress() + PackageInfoText(info.version),
                                    .iconId = product::DesktopAppId(),
                                    .windowClass = product::kDesktopWindowClass,
                                    .categories = product::kDesktopCategories,
                                    .keywords = product::kDesktopKeywords,
                                    .desktop = c_.desktopChecked(),
                                    .startMenu = true,
                                    .commonStartMenu = true});
    for (int i = 0; i < 3; ++i) {
        c_.ports->refreshShellIcons();
    }
    LogPrintf("Refresh Icons Finish.");
    const std::string installId = MakeInstallId();

    // The link decorator adds the reporter's parameter only when a reporter is set; otherwise the
    // link is returned unchanged.
    const bool thankYou = ShowFinishWebPage(newInstall, PackageInfoText(info.version), c_.window,
                                            [this](const std::string& link) {
                                                return c_.reporter != nullptr ? c_.reporter->DecorateLink(link)
                                                                              : link;
                                            });
    // Stored so the run knows whether a thank-you page was opened; the same value goes into the
    // install report.
    run.thankYouShown = thankYou;
    LogPrintf("New : %d\n", newInstall ? 1 : 0);
    c_.ports->runMainExe(installed, product::kMainProgramFileName, newInstall,
                         InstallRunOptions{.joinProgramme = c_.joinChecked(),
                                           .installId = installId,
                                           .optionTag = c_.tags.option,
                                           .sourceTag = c_.tags.source,
                                           .downloadSeconds = run.downloadSeconds.load()});

    LogPrintf("UpdateCtrlStatus(AfterInstall)");
    c_.updateCtrlStatus(2);
    run.eInstall = InstallPage::FinishPage;
    // Written after the finish page is set, using the package info the run holds after
    // ReadPackageInfo.
    WriteUninstallEntry(c_.uninstallKeyName(), run.GetPackageInfo(), installed, run.setupOptions);
    run.render.renderPhase = kRenderInstalled;
    for (int i = 0; i < 3; ++i) {
        c_.updateCtrlStatus(2);
    }
    LogPrintf("Finish(AfterInstall)");
    if (c_.reporter != nullptr) {
        c_.reporter->OnInstallFinished(InstallOutcome{
            .succeeded = true, .errorName = InstallResultName(run.lastInstallResult), .showThankYou = thankYou});
    }
}

int InstallSequence::OnDownloadNotify(std::int32_t event, std::int32_t a, std::int32_t b) {
    SetupRun& run = *c_.run;
    switch (event) {
    case kEventProgress:
        // b is the total and a the amount done, both read as unsigned: a = 3 000 000 of b = 4 000
        // 000 gives 75. A zero total leaves the percent as it was.
        if (b != 0) {
            run.render.downloadPercent = static_cast<int>(static_cast<std::uint32_t>(a) * 100.0 /
                                                   static_cast<double>(static_cast<std::uint32_t>(b)));
        }
        break;
    // A failure only ends the wait; downloadFinished stays false.
    case kEventFailed:
        run.downloadEnded = true;
        break;
    case kEventFinished:
        run.downloadFinished = true;
        run.downloadEnded = true;
        // A Finished event with b of 1 marks a file that was already complete, which is later
        // counted as a 1-second download.
        if (b == 1) {
            run.alreadyComplete = true;
        }
        break;
    default:
        break;
    }
    return 1;
}

int InstallSequence::OnUnpackNotify(int kind, int value, int /*reserved*/) {
    SetupRun& run = *c_.run;
    switch (kind) {
    case kUnpackStarted:
        run.render.perMille = 0;
        break;
    case kUnpackFinished:
        run.render.perMille = 1000;
        run.installSucceeded = true;
        c_.ports->sleepMs(kAfterUnpackEventMs);
        break;
    case kUnpackFailed:
        // Shown by the window's thread; this worker waits for the answer.
        if (c_.window != nullptr) {
            c_.window->ShowPlainMessageBox(true, "Install Failed!", "ERROR");
        }
        run.installSucceeded = false;
        c_.ports->sleepMs(kAfterUnpackEventMs);
        break;
    // Kind 3 carries a per-mille value directly, and values above 1000 are ignored.
    case 3:
        if (value <= 1000) {
            run.render.perMille = value;
        }
        break;
    case kUnpackProgress:
        // The percent is scaled to per-mille with negatives clamped to zero: 45 gives 450, and -2
        // gives 0.
        run.render.perMille = value * 10 < 0 ? 0 : value * 10;
        break;
    default:
        break;
    }
    return 1;
}
