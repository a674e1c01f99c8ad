// The install worker's body: one attempt from a fresh download to the
// installed product. While the run has no package it downloads and, when the
// download succeeded, goes on to install; the next attempt after a failed
// download starts over with a new downloader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/InstallerFileName.h"
#include "download/IDownloader.h"
#include "reporting/UsageReporter.h"
#include "setup/DownloaderSlot.h"
#include "setup/FailureCause.h"
#include "setup/SetupPorts.h"
#include "setup/SetupRun.h"
#include "ui/IWindowHost.h"

// The full installer's file name for an installer version text.
std::string DownloadFileName(const std::string& packageName, const std::string& installerVersion);

// What the sequence works with; everything is borrowed from the dialog.
struct InstallContext {
    const SetupPorts* ports = nullptr;
    SetupRun* run = nullptr;
    IWindowHost* window = nullptr;
    UsageReporter* reporter = nullptr;  // null: no reports
    DownloaderSlot* downloader = nullptr;
    InstallerTags tags;
    std::function<void(int layout)> updateCtrlStatus;
    std::function<std::string()> uninstallKeyName;
    std::function<bool()> desktopChecked;
    std::function<bool()> joinChecked;
};

class InstallSequence {
public:
    explicit InstallSequence(InstallContext context);

    void DoInstall();

    // The downloader's events (on its threads) and the unpacker's (on the worker).
    int OnDownloadNotify(std::int32_t event, std::int32_t a, std::int32_t b);
    int OnUnpackNotify(int kind, int value, int reserved);
    // Unpacks the package into the install folder; negative on failure.
    HRESULT InstallFile();

private:
    void DownloadPhase();
    // Waits until the download has ended; false when the window closed first.
    bool WaitForDownloadEnd(IDownloader& downloader);
    void ReportDownload(IDownloader& downloader, FailureCause cause);
    // The install phase: a close during it waits for its end.
    void InstallPhase();
    void InstallPackage();
    void PrepareInstallFolder();
    void FinishInstallation(const PackageInfo& info, bool newInstall);
    void ShowRetryPage();

    InstallContext c_;
};
