/*
 * Implements IDownloader as a thin owner of one DownloadEngine, created with the given
 * configuration. Most calls forward to the engine unchanged. The four starts and destruction first
 * check whether the calling thread is inside the engine's own event callback. A start made there
 * fails with E_FAIL. Destruction made there stops the engine and hands it to EngineReaper to shut
 * down and delete on another thread.
 */
#include "download/DownloaderCurl.h"

#include <new>

#include "app/log/ILog.h"
#include "download/DownloadEngine.h"
#include "download/EngineReaper.h"

bool CreateDownloader(IDownloader** downloader) {
    return CreateDownloader(downloader, DownloadConfig{});
}

// Returns false for a null out-pointer or a failed allocation; on true, *downloader points to a
// new DownloaderCurl.
bool CreateDownloader(IDownloader** downloader, const DownloadConfig& config) {
    if (downloader == nullptr) {
        return false;
    }
    *downloader = new (std::nothrow) DownloaderCurl(config);
    return *downloader != nullptr;
}

DownloaderCurl::DownloaderCurl(const DownloadConfig& config) : engine_(std::make_unique<DownloadEngine>(config)) {}

// In the ordinary case Shutdown runs on this thread, and the unique_ptr member then deletes the
// engine.
DownloaderCurl::~DownloaderCurl() {
    if (!RefusedInCallback("destroying the downloader")) {
        engine_->Shutdown();
        return;
    }
    // This thread is one of the engine's and returns into it after the
    // callback: the engine must outlive it, and only another thread can wait
    // for it. The owner is gone, so nothing is reported any more, and the
    // download stops now rather than when the reaper gets to it.
    engine_->Orphan();
    engine_->StopDownload();
    // Releasing ownership keeps the member from deleting the engine when this destructor returns.
    // The posted task becomes the engine's only owner and shuts it down and deletes it on the
    // reaper's thread.
    DownloadEngine* orphan = engine_.release();
    EngineReaper::Post([orphan] {
        orphan->Shutdown();
        delete orphan;
        LogPrintf("DownloaderCurl : the engine destroyed from its callback is released.\n");
    });
}

// Logs the refused operation by name and returns true only while the calling thread is running the
// engine's event callback.
bool DownloaderCurl::RefusedInCallback(const char* operation) const {
    if (!engine_->IsInOwnCallback()) {
        return false;
    }
    LogPrintf("DownloaderCurl : %s from inside its own event callback is refused.\n", operation);
    return true;
}

HRESULT DownloaderCurl::DownloadByCfgData(const char* text, std::size_t length, const std::string& downloadPath) {
    // A refused start returns E_FAIL without reaching the engine, so the running start is
    // untouched.
    return RefusedInCallback("a start") ? E_FAIL : engine_->DownloadByCfgData(text, length, downloadPath);
}

HRESULT DownloaderCurl::DownloadByCfgUrl(const std::string& manifestUrl, const std::string& downloadPath) {
    return RefusedInCallback("a start") ? E_FAIL : engine_->DownloadByCfgUrl(manifestUrl, downloadPath);
}

HRESULT DownloaderCurl::LoadCfgFile(const std::string& manifestPath, const std::string& downloadPath) {
    return RefusedInCallback("a start") ? E_FAIL : engine_->LoadCfgFile(manifestPath, downloadPath);
}

HRESULT DownloaderCurl::BeginDownload(const DownloadRequest& request) {
    return RefusedInCallback("a start") ? E_FAIL : engine_->BeginDownload(request);
}

// Not refused from the callback: the session applies a stop made on the owner's own thread at once
// instead of waiting for it.
void DownloaderCurl::StopDownload() { engine_->StopDownload(); }
bool DownloaderCurl::IsDownloading() const { return engine_->IsDownloading(); }
HRESULT DownloaderCurl::SetNotify(const DownloadNotify& notify) { return engine_->SetNotify(notify); }
HRESULT DownloaderCurl::GetDownloadInfo(DownloadSnapshot& snapshot) const { return engine_->GetDownloadInfo(snapshot); }
DownloadStatus DownloaderCurl::GetDownloadStatus() const { return engine_->GetDownloadStatus(); }
void DownloaderCurl::SetProxy(const ProxySetting& proxy) { engine_->SetProxy(proxy); }
bool DownloaderCurl::IsUsingFallback() const { return engine_->IsUsingFallback(); }
std::int32_t DownloaderCurl::GetErrorCode() const { return engine_->GetErrorCode(); }
// Maps the engine's numeric error code to its report name; a code without a name comes back as its
// decimal text.
std::string DownloaderCurl::GetErrorName() const { return GetDownloadErrorName(GetErrorCode()); }
std::string DownloaderCurl::GetLastFailLink() const { return engine_->GetLastFailLink(); }
std::string DownloaderCurl::GetRepairLink() const { return engine_->GetRepairLink(); }
std::int32_t DownloaderCurl::GetCurlError() const { return engine_->GetCurlError(); }
FailureFacts DownloaderCurl::GetFailureFacts() const { return engine_->GetFailureFacts(); }
std::vector<UrlCfg> DownloaderCurl::GetAllUrlCfg() const { return engine_->GetAllUrlCfg(); }
std::vector<UrlCfg> DownloaderCurl::GetUsedUrlCfg() const { return engine_->GetUsedUrlCfg(); }
double DownloaderCurl::GetFallbackKilobytes() const { return engine_->GetFallbackKilobytes(); }
std::vector<MirrorTraffic> DownloaderCurl::GetMirrorTraffic() const { return engine_->GetMirrorTraffic(); }
std::vector<FallbackEvent> DownloaderCurl::GetFallbackEvents() const { return engine_->GetFallbackEvents(); }
