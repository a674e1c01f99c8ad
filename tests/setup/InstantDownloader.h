// A downloader whose download ends inside the start call, on the caller's
// thread, with the status the test chooses: the earliest an end event can
// come. The real engine ends that early only by chance, which a test cannot
// arrange.
#pragma once

#include "download/IDownloader.h"

class InstantDownloader : public IDownloader {
public:
    explicit InstantDownloader(DownloadStatus status) : status_(status) {}

    HRESULT DownloadByCfgData(const char*, std::size_t, const std::string&) override {
        notify_(status_ == DownloadStatus::Finished ? kEventFinished : kEventFailed, 0, 0);
        return 0;
    }
    HRESULT DownloadByCfgUrl(const std::string&, const std::string&) override { return E_FAIL; }
    HRESULT LoadCfgFile(const std::string&, const std::string&) override { return E_FAIL; }
    HRESULT BeginDownload(const DownloadRequest&) override { return E_FAIL; }
    void StopDownload() override {}
    bool IsDownloading() const override { return false; }
    HRESULT SetNotify(const DownloadNotify& notify) override {
        notify_ = notify;
        return 0;
    }
    HRESULT GetDownloadInfo(DownloadSnapshot&) const override { return 0; }
    DownloadStatus GetDownloadStatus() const override { return status_; }
    void SetProxy(const ProxySetting&) override {}
    bool IsUsingFallback() const override { return false; }
    std::int32_t GetErrorCode() const override { return 0; }
    std::string GetErrorName() const override { return "ConfigLoadVersionError"; }
    std::string GetLastFailLink() const override { return {}; }
    std::string GetRepairLink() const override { return {}; }
    std::int32_t GetCurlError() const override { return 0; }
    std::vector<UrlCfg> GetAllUrlCfg() const override { return {}; }
    std::vector<UrlCfg> GetUsedUrlCfg() const override { return {}; }
    double GetFallbackKilobytes() const override { return 0; }
    std::vector<MirrorTraffic> GetMirrorTraffic() const override { return {}; }
    std::vector<FallbackEvent> GetFallbackEvents() const override { return {}; }
    FailureFacts GetFailureFacts() const override { return facts; }

    // What GetFailureFacts tells.
    FailureFacts facts;

private:
    DownloadStatus status_;
    DownloadNotify notify_;
};
