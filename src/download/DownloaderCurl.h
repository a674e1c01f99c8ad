// The engine's door: the IDownloader (DownloaderCurl) the setup
// flow holds. It owns the DownloadEngine that does the work and guards the
// two things an owner must not do from inside the engine's own event
// callback, where the calling thread is one of the engine's: restarting it
// (refused: logged, nothing done) and destroying it (refused there: logged,
// the engine is stopped and released on the EngineReaper's thread, which can
// wait for the engine's threads, this one included).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "download/DownloadConfig.h"
#include "download/IDownloader.h"

class DownloadEngine;

class DownloaderCurl : public IDownloader {
public:
    explicit DownloaderCurl(const DownloadConfig& config = DownloadConfig{});
    ~DownloaderCurl() override;
    DownloaderCurl(const DownloaderCurl&) = delete;
    DownloaderCurl& operator=(const DownloaderCurl&) = delete;

    HRESULT DownloadByCfgData(const char* text, std::size_t length, const std::string& downloadPath) override;
    HRESULT DownloadByCfgUrl(const std::string& manifestUrl, const std::string& downloadPath) override;
    HRESULT LoadCfgFile(const std::string& manifestPath, const std::string& downloadPath) override;
    HRESULT BeginDownload(const DownloadRequest& request) override;
    void StopDownload() override;
    bool IsDownloading() const override;
    HRESULT SetNotify(const DownloadNotify& notify) override;
    HRESULT GetDownloadInfo(DownloadSnapshot& snapshot) const override;
    DownloadStatus GetDownloadStatus() const override;
    void SetProxy(const ProxySetting& proxy) override;
    bool IsUsingFallback() const override;
    std::int32_t GetErrorCode() const override;
    std::string GetErrorName() const override;
    std::string GetLastFailLink() const override;
    std::string GetRepairLink() const override;
    std::int32_t GetCurlError() const override;
    std::vector<UrlCfg> GetAllUrlCfg() const override;
    std::vector<UrlCfg> GetUsedUrlCfg() const override;
    double GetFallbackKilobytes() const override;
    std::vector<MirrorTraffic> GetMirrorTraffic() const override;
    std::vector<FallbackEvent> GetFallbackEvents() const override;
    FailureFacts GetFailureFacts() const override;

private:
    // True (and logged) when operation is asked for from the engine's own callback.
    bool RefusedInCallback(const char* operation) const;

    std::unique_ptr<DownloadEngine> engine_;
};
