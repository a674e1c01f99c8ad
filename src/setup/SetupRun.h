// The facts of one installer run, shared by the window thread, the painting
// threads and the install worker. Numbers and flags are atomics; texts are
// copied in and out under a lock, so no thread ever reads a half-written one.
// The dialog owns the one object; nothing here is process-wide.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "install/PackageInfo.h"
#include "ui/anim/RenderInputs.h"

// The page the setup window shows.
enum class InstallPage : int {
    StartPage = 0,
    ProgressPage = 1,
    FinishPage = 2,
    RetryPage = 3,
};

// What the install animation shows.
enum RenderPhase : int {
    kRenderDownloading = 0,
    kRenderInstalling = 1,
    kRenderInstalled = 3,
};

inline constexpr int kCountdownStart = 30;

class SetupRun {
public:
    // Pages and progress.
    std::atomic<InstallPage> eInstall{InstallPage::StartPage};
    // The window's client height in design pixels, for the painting threads
    // (the window itself may be asked only on the window's thread).
    std::atomic<int> clientHeight{405};
    // Render phase, download percent and unpack progress (per mille), read by
    // the render thread and the progress paints.
    RenderInputs render;
    std::atomic<bool> downloadFinished{false};
    std::atomic<bool> downloadEnded{false};
    std::atomic<bool> alreadyComplete{false};
    // Why the last download failed (a FailureCause); the retry page says it.
    std::atomic<int> downloadFailCause{0};
    std::atomic<bool> usingFallback{false};
    std::atomic<std::uint32_t> downloadStartTick{0};
    std::atomic<std::uint32_t> downloadSeconds{0};

    // Outcome of the installation.
    std::atomic<bool> installSucceeded{true};
    std::atomic<bool> thankYouShown{false};
    std::atomic<int> lastInstallResult{0};

    // The user's choices and what the reports say about them.
    std::atomic<std::int32_t> setupOptions{-1};
    std::atomic<int> countdown{kCountdownStart};
    std::atomic<bool> autoInstall{false};
    std::atomic<bool> runApp{false};
    std::atomic<bool> changeInstallPath{false};
    std::atomic<bool> addPlan{true};
    std::atomic<bool> createDesktop{true};

    // The window is closing: painting threads stop, the download is given up.
    bool Quitting() const { return quit_.load(); }
    void Quit();

    // The install phase runs from the first change to the install folder to
    // the uninstall entry. A close in the middle of it would leave a
    // half-written folder behind a "cancel", so a close that comes then waits
    // for the phase to end. Both sides decide under one lock: a close either
    // comes before the phase (nothing is installed) or is carried out after it.
    // False when the window is already closing: nothing may be installed.
    bool BeginInstallPhase();
    // True when a close came during the phase and is to be carried out now.
    bool EndInstallPhase();
    // The window asks to close: true when it may (the run quits at once);
    // false while the install phase runs, which then closes it when it ends.
    bool RequestClose();
    bool CloseDeferred() const { return closeDeferred_.load(); }
    // Waits up to ms or until Quit; true when quitting.
    bool WaitForQuit(std::uint32_t ms);

    std::string PackagePath() const { return Get(packagePath_); }
    void SetPackagePath(const std::string& path) { Set(packagePath_, path); }
    std::string InstallFolder() const { return Get(installFolder_); }
    void SetInstallFolder(const std::string& folder) { Set(installFolder_, folder); }
    // The folder the package was unpacked into.
    std::string InstalledPath() const { return Get(installedPath_); }
    void SetInstalledPath(const std::string& path) { Set(installedPath_, path); }
    std::string InstallerVersionText() const { return Get(installerVersion_); }
    void SetInstallerVersionText(const std::string& text) { Set(installerVersion_, text); }
    std::string ProcessUuid() const { return Get(processUuid_); }
    void SetProcessUuid(const std::string& uuid) { Set(processUuid_, uuid); }
    // The package information: the profile's defaults until the downloaded
    // package's own block replaces them.
    PackageInfo GetPackageInfo() const;
    void SetPackageInfo(const PackageInfo& info);

private:
    std::string Get(const std::string& field) const;
    void Set(std::string& field, const std::string& value);

    mutable std::mutex mutex_;  // guards the texts and the quit signal's wait
    std::condition_variable quitSignal_;
    std::atomic<bool> quit_{false};
    bool installing_ = false;  // guarded by mutex_
    std::atomic<bool> closeDeferred_{false};
    std::string packagePath_;
    std::string installFolder_;
    std::string installedPath_;
    std::string installerVersion_;
    std::string processUuid_;
    PackageInfo packageInfo_ = MakeFreshPackageInfo();
};
