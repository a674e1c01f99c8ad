/*
 * Runs each start of the download engine: it ends the previous start's threads, empties the shared
 * session, reads a manifest from text, a file or a fetched copy, and passes the resulting request
 * to the launch part. The constructor wires the parts together, each borrowing the session, the
 * event outbox, the digest workers and the thread set. Start ownership moves with HandOver before
 * a thread is started and Own on that thread. When Start returns 0, the calling thread takes the
 * start back and ends it. Events queued under the lock are sent afterwards with events_.Deliver,
 * outside it.
 */
#include "download/DownloadEngine.h"

#include <memory>

#include "app/log/ILog.h"
#include "download/Dispatcher.h"
#include "download/DownloadManifest.h"
#include "download/ManifestCopy.h"
#include "download/MirrorProbe.h"
#include "download/TrafficCounter.h"
#include "platform/Tick.h"
#include "util/IXMLParse.h"

// The parts receive the member config_, not the argument, so the configuration they refer to lives
// as long as the engine.
DownloadEngine::DownloadEngine(const DownloadConfig& config)
    : config_(config),
      session_(events_, digests_),
      connections_(config_, session_, digests_, threads_),
      checks_(config_, session_, digests_),
      dispatch_(config_, session_, events_, threads_, connections_, checks_),
      launch_(config_, session_, events_, digests_, threads_, dispatch_) {}

DownloadEngine::~DownloadEngine() {
    Shutdown();
}

void DownloadEngine::Shutdown() {
    // Every engine thread is bounded (transfers, probes and pings end within
    // a tenth of a second once stopped, digest threads after their block), so
    // waiting for all of them cannot hang, and nothing is released while one
    // of them still runs.
    StopDownload();
    // The digest workers are closed after the stop and before the join, so the join waits only on
    // threads that were already told to end.
    digests_.Close();
    threads_.JoinAll();
}

void DownloadEngine::StopDownload() {
    session_.StopDownload();
}

// ---------------------------------------------------------------- starting

void DownloadEngine::PrepareStart(const std::string& downloadPath) {
    // A start on an engine that ran before: end the old start's threads first,
    // so none of them touches the new one.
    session_.StopDownload();
    digests_.Close();
    threads_.JoinAll();
    // Events still queued from the old start are dropped, so the new start's end event does not
    // follow a stale one.
    events_.Clear();
    Lock lock(session_.mutex);
    // The reset waits until JoinAll has returned, so no old thread sees a half-emptied session;
    // downloadPath is stored here and read back by LoadDocument.
    session_.ResetLocked(downloadPath);
}

void DownloadEngine::EndStartIfFailed(HRESULT result) {
    // A success leaves the start running; its end then comes from whichever thread owns it.
    if (SUCCEEDED(result)) {
        return;
    }
    {
        Lock lock(session_.mutex);
        if (!session_.ApplyStopRequestLocked()) {  // a stop asked for meanwhile ends it as a stop
            // ConfigRejected, set by LoadConfig for a rejected manifest, is kept; any other
            // failure ends as Failed, with zero for both counts.
            const bool rejected = session_.outcome.status == DownloadStatus::ConfigRejected;
            session_.EndDownloadLocked(rejected ? DownloadStatus::ConfigRejected : DownloadStatus::Failed, 0, 0);
        }
    }
    // Sent after the lock scope closes, so the callback runs without the session lock.
    events_.Deliver();
}

// Always returns S_OK at once: the manifest is read and the download launched on a loader thread,
// and the outcome arrives as the end event or through the getters.
HRESULT DownloadEngine::DownloadByCfgData(const char* text, std::size_t length, const std::string& downloadPath) {
    PrepareStart(downloadPath);
    const bool hasText = text != nullptr;
    // The text is copied into the lambda so the loader never reads the caller's buffer; a null
    // text still starts the thread, which then fails with E_FAIL.
    std::string copy = hasText ? std::string(text, length) : std::string();
    // Handed over before the thread exists, so the loader can take the start with Own as its first
    // step.
    HandOver();
    const int thread = threads_.Start([this, hasText, copy = std::move(copy)] {
        Own();  // the loader thread makes the start from here on
        const HRESULT result = hasText ? LoadCfgData(copy) : E_FAIL;
        EndStartIfFailed(result);
        if (result == S_OK) {
            LogPrintf("Download_Thread_Download_Cfg : succeed.\n");
        } else {
            LogPrintf("Download_Thread_Download_Cfg : failed.\n");
            LogPrintf("Download_Thread_Download_Cfg : error.\n");
        }
    });
    // No loader thread runs, so this thread takes the start back and ends it as Failed.
    if (thread == 0) {
        Own();
        EndStartIfFailed(E_FAIL);
    }
    return S_OK;
}

void DownloadEngine::Own() {
    Lock lock(session_.mutex);
    session_.OwnLocked();
}

void DownloadEngine::HandOver() {
    Lock lock(session_.mutex);
    session_.HandOverLocked();
}

HRESULT DownloadEngine::LoadCfgData(const std::string& text) {
    return LoadDocument([&text](IXMLParse& document) { return document.LoadFromMemory(text.data(), text.size()); });
}

// Runs wholly on the calling thread, which stays the owner; it both ends a failed start and
// returns the failure to the caller.
HRESULT DownloadEngine::LoadCfgFile(const std::string& manifestPath, const std::string& downloadPath) {
    PrepareStart(downloadPath);
    const HRESULT result =
        LoadDocument([&manifestPath](IXMLParse& document) { return document.LoadFile(manifestPath); });
    EndStartIfFailed(result);
    return result;
}

// A fresh parser per call; when load returns false the error becomes kConfigLoadError and
// E_INVALIDARG goes back, so the caller's EndStartIfFailed ends the start as Failed.
HRESULT DownloadEngine::LoadDocument(const std::function<bool(IXMLParse&)>& load) {
    const std::shared_ptr<IXMLParse> document = CreateXMLParse();
    if (!load(*document)) {
        Lock lock(session_.mutex);
        session_.outcome.error = kConfigLoadError;
        return E_INVALIDARG;
    }
    return LoadConfig(document.get(), session_.Locked(session_.downloadPath));
}

// A failed read records the manifest's error, and ConfigRejected when the manifest was rejected,
// which EndStartIfFailed then keeps; a good read goes straight to the launch.
HRESULT DownloadEngine::LoadConfig(const IXMLParse* document, const std::string& downloadPath) {
    const ManifestReadResult manifest = DownloadManifest::Read(document, downloadPath);
    if (FAILED(manifest.result)) {
        Lock lock(session_.mutex);
        session_.outcome.error = manifest.error;
        if (manifest.rejected) {
            session_.outcome.status = DownloadStatus::ConfigRejected;
        }
        return manifest.result;
    }
    return launch_.Launch(manifest.request);
}

// Starts from a ready request on the calling thread, with no manifest step.
HRESULT DownloadEngine::BeginDownload(const DownloadRequest& request) {
    PrepareStart(request.path);
    const HRESULT result = launch_.Launch(request);
    EndStartIfFailed(result);
    return result;
}

// Asks the manifest's length on this thread, so the call waits for that probe, then records one
// item for the copy and fetches it on a thread of its own; returns E_INVALIDARG only when the
// local copy cannot be created.
HRESULT DownloadEngine::DownloadByCfgUrl(const std::string& manifestUrl, const std::string& downloadPath) {
    PrepareStart(downloadPath);
    // The probe is given a check of session_.stopped, so a StopDownload from another thread can
    // cut the size request short.
    const std::int64_t length =
        MirrorProbe(config_, session_.Proxy(), [this] { return session_.stopped.load(); }).FileLength(manifestUrl);
    HRESULT result = S_OK;
    {
        Lock lock(session_.mutex);
        if (session_.ApplyStopRequestLocked()) {
            lock.unlock();
            events_.Deliver();
            return S_OK;  // stopped while the copy's size was asked for
        }
        // The copy's one item: this thread owns it until it hands the start
        // to the copy's thread, which then owns it alone.
        const std::int32_t id =
            Dispatcher::AddItem(session_.items, DownloadItem{}, 0, length, manifestUrl, platform::GetTickCount32());
        session_.PublishLocked();
        // The copy lies beside the download: a downloadPath of /data/game.pak gives
        // /data/game.pak.cfg, which OnCfgDownloaded later reads back from cfgPath.
        session_.cfgPath = downloadPath + ".cfg";
        auto copy = std::make_shared<ManifestCopy>(config_, manifestUrl, session_.cfgPath);
        // A copy that cannot be created ends the start here as Failed with kConfigDownloadError.
        if (!copy->CanCreateFile()) {
            LogPrintf("Download_Thread_Download_Cfg : cannot create (%s).\n", session_.cfgPath.c_str());
            session_.outcome.error = kConfigDownloadError;
            session_.EndDownloadLocked(DownloadStatus::Failed, 0, 0);
            result = E_INVALIDARG;
        } else {
            session_.HandOverLocked();
            const int thread = threads_.Start([this, id, copy] { RunManifestCopy(id, *copy); });
            LogPrintf("Download_BeginDownload : Download link id(%d) thread(%d).\n", id, thread);
            // No copy thread runs: this thread takes the start back and ends it as Failed while
            // still holding the lock.
            if (thread == 0) {
                session_.OwnLocked();
                session_.EndDownloadLocked(DownloadStatus::Failed, 0, 0);
            }
        }
    }
    // Sends any end event queued above, once the lock scope has closed.
    events_.Deliver();
    return result;
}

// Tries the copy up to ManifestCopy::kAttempts times; each attempt marks the item running, fetches
// outside the lock, then records the result, the byte count and the end tick on the item for the
// getters.
void DownloadEngine::RunManifestCopy(std::int32_t id, const ManifestCopy& copy) {
    Own();  // this thread makes the start from here on
    for (int attempt = 1; attempt <= ManifestCopy::kAttempts && !session_.stopped; ++attempt) {
        {
            Lock lock(session_.mutex);
            const auto found = session_.items.find(id);
            // A stop asked for meanwhile is applied here and ends the start as a stop, and a
            // missing item means the table was reset, so in either case the loop just leaves.
            if (session_.ApplyStopRequestLocked() || found == session_.items.end()) {
                break;
            }
            found->second.state = ItemState::Runing;
            session_.PublishLocked();
        }
        std::int64_t stored = 0;
        // The fetch runs without the lock; stored receives the number of bytes the copy wrote.
        const CURLcode result = copy.Fetch(session_.Proxy(), [this] { return session_.stopped.load(); }, stored);
        {
            Lock lock(session_.mutex);
            const auto found = session_.items.find(id);
            if (session_.ApplyStopRequestLocked() || found == session_.items.end()) {
                if (result != CURLE_OK) {
                    LogPrintf("Download_Thread_Download_Cfg : failed.\n");
                }
                break;
            }
            DownloadItem& item = found->second;
            item.endTick = platform::GetTickCount32();
            item.result = result;
            item.current = stored;
            item.state = result == CURLE_OK ? ItemState::Succeed : ItemState::Fail;
            session_.PublishLocked();
        }
        if (result == CURLE_OK) {
            // The copy arrived: its content decides the start, another attempt would not change it.
            LogPrintf(OnCfgDownloaded() == S_OK ? "Download_Thread_Download_Cfg : succeed.\n"
                                                : "Download_Thread_Download_Cfg : failed.\n");
            return;
        }
        // A failed attempt only logs; the next attempt sets the item from Fail back to Runing.
        LogPrintf("Download_Thread_Download_Cfg : failed.\n");
    }
    {
        // Reached after every attempt failed or after a break: a pending stop ends the start as a
        // stop, otherwise it ends as Failed, with kConfigDownloadError only when the stop flag is
        // not set.
        Lock lock(session_.mutex);
        if (!session_.ApplyStopRequestLocked()) {
            if (!session_.stopped) {
                session_.outcome.error = kConfigDownloadError;
                LogPrintf("Download_Thread_Download_Cfg : error.\n");
            }
            session_.EndDownloadLocked(DownloadStatus::Failed, 0, 0);
        }
    }
    events_.Deliver();
}

HRESULT DownloadEngine::OnCfgDownloaded() {
    // FileSize gives -1 for a missing or non-regular copy, which fails with E_FAIL before any
    // parsing.
    const std::string path = session_.Locked(session_.cfgPath);
    const HRESULT result =
        DownloadLaunch::FileSize(path) >= 0
            ? LoadDocument([&path](IXMLParse& document) { return document.LoadFile(path); })
            : E_FAIL;
    // Ends a failed start on this thread, which owns it since RunManifestCopy called Own.
    EndStartIfFailed(result);
    return result;
}


// --------------------------------------------------------------- getters

HRESULT DownloadEngine::SetNotify(const DownloadNotify& notify) {
    // An empty notify is refused and leaves the current one in place.
    if (!notify) {
        return E_POINTER;
    }
    events_.SetNotify(notify);
    return S_OK;
}

HRESULT DownloadEngine::GetDownloadInfo(DownloadSnapshot& snapshot) const {
    // Copies from the last published view, so no lock is taken.
    snapshot = session_.View()->info;
    return S_OK;
}

DownloadStatus DownloadEngine::GetDownloadStatus() const { return session_.View()->outcome.status; }
bool DownloadEngine::IsUsingFallback() const { return session_.View()->usingFallback; }
std::int32_t DownloadEngine::GetErrorCode() const { return session_.View()->outcome.error; }
std::string DownloadEngine::GetLastFailLink() const { return session_.View()->outcome.lastFailLink; }
std::string DownloadEngine::GetRepairLink() const { return session_.View()->outcome.repairLink; }
std::int32_t DownloadEngine::GetCurlError() const { return session_.View()->outcome.curlError; }

// Starts from the session's recorded facts, adds whether a proxy is set, then marks each mirror
// whose announced size differs from the manifest's.
FailureFacts DownloadEngine::GetFailureFacts() const {
    FailureFacts facts = session_.failureFacts.Snapshot();
    facts.proxySet = proxySet_.load();
    // The mirror check kept what each mirror announced beside what the manifest says.
    const std::shared_ptr<const EngineView> view = session_.View();  // held: the loop below reads into it
    for (const UrlCfg& mirror : view->allUrls) {
        for (MirrorFailureFacts& known : facts.mirrors) {
            // Both sizes must be known: a reportedSize of -1 or an expectedSize of 0 leaves
            // sizeMismatch as recorded, while 1000 reported against 1024 expected sets it true.
            if (known.url == mirror.url && mirror.reportedSize >= 0 && mirror.expectedSize > 0) {
                known.sizeMismatch = mirror.reportedSize != mirror.expectedSize;
            }
        }
    }
    return facts;
}
std::vector<UrlCfg> DownloadEngine::GetAllUrlCfg() const { return session_.View()->allUrls; }
std::vector<UrlCfg> DownloadEngine::GetUsedUrlCfg() const { return session_.View()->usedUrls; }
std::vector<FallbackEvent> DownloadEngine::GetFallbackEvents() const { return session_.View()->outcome.fallbackEvents; }

void DownloadEngine::SetProxy(const ProxySetting& proxy) {
    // The proxy is written under the lock; proxySet_ copies its enabled flag so GetFailureFacts
    // can read it without the lock.
    Lock lock(session_.mutex);
    session_.proxy = proxy;
    proxySet_ = proxy.enabled != 0;
}

double DownloadEngine::GetFallbackKilobytes() const {
    // Computed from the published items and config_, without the lock.
    return TrafficCounter::FallbackKilobytes(session_.View()->info.items, config_);
}

std::vector<MirrorTraffic> DownloadEngine::GetMirrorTraffic() const {
    // The view is taken once so the items and usedUrls come from the same publication.
    const std::shared_ptr<const EngineView> view = session_.View();
    return TrafficCounter::PerMirror(view->info.items, view->usedUrls, config_);
}
