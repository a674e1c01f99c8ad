// The download engine behind DownloaderCurl: fetches one large file from
// several mirrors at once. The file is cut into ranges, each fetched by its
// own libcurl transfer on its own connection thread and written straight into
// the final file at its offset. A dispatcher thread moves failed and stalled
// ranges, splits large ones and takes over slow tails. Every 1 MiB block is
// checked against its digest by the digest threads as soon as it is complete
// on disk, while the other transfers go on; a bad block is fetched again at
// once, and the download is finished when the last block verifies. A file
// already on disk keeps the blocks that match: only the others are fetched.
//
// The engine makes the starts itself: the previous start's threads ended,
// the state emptied, and the manifest read (from text, from a file, or from
// a copy fetched from a URL) into a request that DownloadLaunch starts. A
// start that fails still sends its one end event. The other parts each live
// in a file of their own:
//   DownloadSession  the state one start shares between threads, behind the
//                    one lock, who owns the start, how it ends, and the view
//                    the owner publishes for the getters;
//   DownloadLaunch   from a request to running transfers: resume scan, mirror
//                    check, file open, ranges cut and handed to the dispatcher;
//   ConnectionPool   one libcurl transfer per range on its connection thread;
//   BlockChecks      block digests while the transfers go on: the digest
//                    threads compute them, the dispatcher thread acts on them;
//   DispatchLoop     the dispatcher thread: settles the items whose transfer
//                    returned, sends complete blocks to their checks, applies
//                    the checks' answers (ledger, blame, bench, the end of the
//                    download), adds and starts block repairs, and runs the
//                    Dispatcher's passes;
//   EventOutbox      events queued under the lock, delivered outside it.
//
// One lock (labelled "Download_File") guards the item table, the block
// ledger, the counters and every item's position. It is held only for short
// bookkeeping: disk writes, digests, the mirror check and the owner's event
// callback all run outside it. A start has one owner at a time (the thread
// that makes it, then the dispatcher thread): only the owner ends it, and it
// publishes the view the getters read, so no getter takes the lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "download/BlockChecks.h"
#include "download/ConnectionPool.h"
#include "download/DigestWorkers.h"
#include "download/DispatchLoop.h"
#include "download/DownloadConfig.h"
#include "download/DownloadLaunch.h"
#include "download/DownloadSession.h"
#include "download/EventOutbox.h"
#include "download/IDownloader.h"
#include "download/WorkerThreads.h"

class IXMLParse;
class ManifestCopy;

class DownloadEngine {
public:
    explicit DownloadEngine(const DownloadConfig& config);
    // Shuts down (see Shutdown).
    ~DownloadEngine();
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // The IDownloader operations (see there and DownloaderCurl).
    HRESULT DownloadByCfgData(const char* text, std::size_t length, const std::string& downloadPath);
    HRESULT DownloadByCfgUrl(const std::string& manifestUrl, const std::string& downloadPath);
    HRESULT LoadCfgFile(const std::string& manifestPath, const std::string& downloadPath);
    HRESULT BeginDownload(const DownloadRequest& request);
    void StopDownload();
    bool IsDownloading() const { return session_.running.load(); }
    HRESULT SetNotify(const DownloadNotify& notify);
    HRESULT GetDownloadInfo(DownloadSnapshot& snapshot) const;
    DownloadStatus GetDownloadStatus() const;
    void SetProxy(const ProxySetting& proxy);
    bool IsUsingFallback() const;
    std::int32_t GetErrorCode() const;
    std::string GetLastFailLink() const;
    std::string GetRepairLink() const;
    std::int32_t GetCurlError() const;
    std::vector<UrlCfg> GetAllUrlCfg() const;
    std::vector<UrlCfg> GetUsedUrlCfg() const;
    double GetFallbackKilobytes() const;
    std::vector<MirrorTraffic> GetMirrorTraffic() const;
    std::vector<FallbackEvent> GetFallbackEvents() const;
    FailureFacts GetFailureFacts() const;

    // Stops the download and joins every engine thread. Never called on an
    // engine thread (the owner's callback runs on them).
    void Shutdown();
    // True while this thread runs the engine's event callback.
    bool IsInOwnCallback() const { return events_.InCallbackOnThisThread(); }
    // The owner is gone: no further events.
    void Orphan() { events_.Silence(); }

private:
    using Lock = DownloadSession::Lock;

    // Ends the previous start's threads, then resets for a new start.
    void PrepareStart(const std::string& downloadPath);
    // Ends a start whose manifest step returned a failure (as a stop, when
    // one was asked for meanwhile). Called by the start's owner.
    void EndStartIfFailed(HRESULT result);
    // The calling thread becomes the start's owner / hands it to a thread
    // about to start (see DownloadSession).
    void Own();
    void HandOver();
    HRESULT LoadCfgData(const std::string& text);
    HRESULT LoadDocument(const std::function<bool(IXMLParse&)>& load);
    HRESULT LoadConfig(const IXMLParse* document, const std::string& downloadPath);
    HRESULT OnCfgDownloaded();
    void RunManifestCopy(std::int32_t id, const ManifestCopy& copy);

    // The parts borrow each other and the threads. A part may hold a
    // reference to one built after it: none is called before the engine is
    // complete, and every part outlives the threads that run it.
    const DownloadConfig config_;
    EventOutbox events_;
    DigestWorkers digests_;
    DownloadSession session_;
    ConnectionPool connections_;
    BlockChecks checks_;
    DispatchLoop dispatch_;
    DownloadLaunch launch_;
    std::atomic<bool> proxySet_{false};  // for the failure facts, read without the lock
    WorkerThreads threads_;  // last member: joined before anything above goes
};
