// The setup flow's doors to the world outside its window: the clock, the
// download engine, the disk and system facts the checks ask about, the steps
// whose effects reach beyond the install folder (ending processes by name,
// the product's own set-up run, the shell refresh, the product's launch), the
// embedded texts and the usage reporter. The system ports call the real
// code; tests replace the few that cannot run inside a sandbox.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/InstallerFileName.h"
#include "download/IDownloader.h"
#include "install/PostInstallRun.h"
#include "reporting/UsageReporter.h"

// What the usage reporter is made from when the window opens.
struct ReporterInputs {
    std::string uuid;
    std::string option;
    std::string source;
    std::string appVersion;
    std::string logPath;
};

struct SetupPorts {
    // Milliseconds of a monotonic clock.
    std::function<std::uint32_t()> tickMs;
    // The flow's own waits (download polls, the pause before the status is
    // read, the exit wait).
    std::function<void(std::uint32_t ms)> sleepMs;

    // A fresh downloader; null when none can be made.
    std::function<std::unique_ptr<IDownloader>()> createDownloader;
    // The embedded download manifest of the 64-bit or the 32-bit product.
    std::function<bool(bool x64, std::string& text)> loadManifest;
    // The installer's version text resource; false when the build has none.
    std::function<bool(bool x64, std::string& text)> loadVersionText;

    std::function<std::uint64_t(const std::string& folder)> freeSpaceMB;
    std::function<bool()> systemIs64;
    std::function<void(int& major, int& minor)> windowsVersion;
    std::function<InstallerTags()> installerTags;

    std::function<bool(const std::string& fileName)> terminateProcessByName;
    std::function<bool(const std::string& installFolder, const std::string& programFileName, bool newInstall,
                       const InstallRunOptions& options)>
        runMainExe;
    std::function<void()> refreshShellIcons;
    std::function<bool(const std::string& programPath, const std::string& arguments)> runAsDesktopUser;

    std::function<std::unique_ptr<UsageReporter>(const ReporterInputs& inputs)> createReporter;

    // Sees every connection snapshot the download page paints (the developer's
    // info view); may be empty. Called on the painting thread: must not block.
    std::function<void(const DownloadSnapshot& snapshot)> downloadSnapshotSeen;
};

// The ports of the real installer.
SetupPorts MakeSystemSetupPorts();
