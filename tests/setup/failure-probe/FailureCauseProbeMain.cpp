// Runs one download with the real engine and writes why it failed, for the
// failure-cause tests that need a machine of their own (a full disk, no
// network, no name service): they start this program inside private mount
// and network namespaces, which a test process with threads cannot enter.
//
// usage: failure-cause-probe <manifest file> <download path> <result file>
// The result file gets the cause's report value ("unknown" when none, or
// "not-failed" when the download did not fail).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "download/DownloaderCurl.h"
#include "setup/FailureDiagnosis.h"
#include "util/JFile.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <manifest file> <download path> <result file>\n", argv[0]);
        return 2;
    }
    std::string manifest;
    if (!JFile::ReadAll(argv[1], manifest)) {
        std::fprintf(stderr, "failure-cause-probe: cannot read %s\n", argv[1]);
        return 2;
    }
    DownloadConfig config;
    config.pingTimeLimitMs = 1000;
    config.probeConnectTimeoutMs = 2000;
    config.probeTimeoutMs = 3000;
    DownloaderCurl downloader(config);
    std::atomic<bool> ended{false};
    downloader.SetNotify([&ended](std::int32_t event, std::int32_t, std::int32_t) {
        if (event == kEventFailed || event == kEventFinished) ended = true;
        return 1;
    });
    downloader.DownloadByCfgData(manifest.data(), manifest.size(), argv[2]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!ended || downloader.IsDownloading()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string result = "not-failed";
    if (downloader.GetDownloadStatus() == DownloadStatus::Failed) {
        result = FailureCauseName(DiagnoseDownloadFailure(downloader));
        if (result.empty()) result = "unknown";
    }
    downloader.StopDownload();
    std::FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) {
        return 2;
    }
    std::fprintf(out, "%s", result.c_str());
    return std::fclose(out) == 0 ? 0 : 2;
}
