#include "download/DownloadEngine.h"

#include "download/TrafficCounter.h"

DownloadEngine::DownloadEngine(const DownloadConfig& config)
    : config_(config),
      session_(events_, digests_),
      connections_(config_, session_, events_, digests_, threads_),
      checks_(config_, session_, events_, digests_),
      dispatch_(config_, session_, events_, threads_, connections_, checks_),
      launch_(config_, session_, events_, digests_, threads_, connections_, checks_, dispatch_),
      start_(config_, session_, events_, digests_, threads_, launch_) {}

DownloadEngine::~DownloadEngine() {
    Shutdown();
}

void DownloadEngine::Shutdown() {
    // Every engine thread is bounded (transfers, probes and pings end within
    // a tenth of a second once stopped, digest threads after their block), so
    // waiting for all of them cannot hang, and nothing is released while one
    // of them still runs.
    StopDownload();
    digests_.Close();
    threads_.JoinAll();
}

// ---------------------------------------------------------------- starting

HRESULT DownloadEngine::DownloadByCfgData(const char* text, std::size_t length, const std::string& downloadPath) {
    return start_.DownloadByCfgData(text, length, downloadPath);
}

HRESULT DownloadEngine::DownloadByCfgUrl(const std::string& manifestUrl, const std::string& downloadPath) {
    return start_.DownloadByCfgUrl(manifestUrl, downloadPath);
}

HRESULT DownloadEngine::LoadCfgFile(const std::string& manifestPath, const std::string& downloadPath) {
    return start_.LoadCfgFile(manifestPath, downloadPath);
}

HRESULT DownloadEngine::BeginDownload(const DownloadRequest& request) {
    return start_.BeginDownload(request);
}

void DownloadEngine::StopDownload() {
    session_.StopDownload();
}

// --------------------------------------------------------------- getters

HRESULT DownloadEngine::SetNotify(const DownloadNotify& notify) {
    if (!notify) {
        return E_POINTER;
    }
    events_.SetNotify(notify);
    return S_OK;
}

HRESULT DownloadEngine::GetDownloadInfo(DownloadSnapshot& snapshot) const {
    Lock lock(session_.mutex);
    snapshot.connectionCount = static_cast<std::int32_t>(session_.connectionCount);
    snapshot.totalSize = session_.total;
    snapshot.bytesWritten = session_.written;
    snapshot.items = session_.items;
    return S_OK;
}

DownloadStatus DownloadEngine::GetDownloadStatus() const { return session_.Locked(session_.outcome.status); }
bool DownloadEngine::IsUsingFallback() const { return session_.Locked(session_.usingFallback); }
std::int32_t DownloadEngine::GetErrorCode() const { return session_.Locked(session_.outcome.error); }
std::string DownloadEngine::GetLastFailLink() const { return session_.Locked(session_.outcome.lastFailLink); }
std::string DownloadEngine::GetRepairLink() const { return session_.Locked(session_.outcome.repairLink); }
std::int32_t DownloadEngine::GetCurlError() const { return session_.Locked(session_.outcome.curlError); }

FailureFacts DownloadEngine::GetFailureFacts() const {
    FailureFacts facts = session_.failureFacts.Snapshot();
    DownloadSession::Lock lock(session_.mutex);
    facts.proxySet = session_.proxy.enabled != 0;
    // The mirror check kept what each mirror announced beside what the manifest says.
    for (const UrlCfg& mirror : session_.allUrls) {
        for (MirrorFailureFacts& known : facts.mirrors) {
            if (known.url == mirror.url && mirror.reportedSize >= 0 && mirror.expectedSize > 0) {
                known.sizeMismatch = mirror.reportedSize != mirror.expectedSize;
            }
        }
    }
    return facts;
}
std::vector<UrlCfg> DownloadEngine::GetAllUrlCfg() const { return session_.Locked(session_.allUrls); }
std::vector<UrlCfg> DownloadEngine::GetUsedUrlCfg() const { return session_.Locked(session_.usedUrls); }
std::vector<FallbackEvent> DownloadEngine::GetFallbackEvents() const {
    return session_.Locked(session_.outcome.fallbackEvents);
}

void DownloadEngine::SetProxy(const ProxySetting& proxy) {
    Lock lock(session_.mutex);
    session_.proxy = proxy;
}

double DownloadEngine::GetFallbackKilobytes() const {
    Lock lock(session_.mutex);
    return TrafficCounter::FallbackKilobytes(session_.items, config_);
}

std::vector<MirrorTraffic> DownloadEngine::GetMirrorTraffic() const {
    Lock lock(session_.mutex);
    return TrafficCounter::PerMirror(session_.items, session_.usedUrls, config_);
}
