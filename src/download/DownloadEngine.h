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
// One lock (labelled "Download_File") guards the item table, the block
// ledger, the counters and every item's position. It is held only for short
// bookkeeping: disk writes, digests, the mirror check and the owner's event
// callback all run outside it, so the getters answer at once at every moment.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "download/BlockLedger.h"
#include "download/BlockVerifier.h"
#include "download/ChunkBuffer.h"
#include "download/DigestWorkers.h"
#include "download/Dispatcher.h"
#include "download/DownloadConfig.h"
#include "download/DownloadFile.h"
#include "download/EventOutbox.h"
#include "download/IDownloader.h"
#include "download/WorkerThreads.h"

class CurlTransfer;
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
    bool IsDownloading() const { return running_.load(); }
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

    // Stops the download and joins every engine thread. Never called on an
    // engine thread (the owner's callback runs on them).
    void Shutdown();
    // True while this thread runs the engine's event callback.
    bool IsInOwnCallback() const { return events_.InCallbackOnThisThread(); }
    // The owner is gone: no further events.
    void Orphan() { events_.Silence(); }

private:
    using Lock = std::unique_lock<std::mutex>;

    // One running transfer. The engine owns it until the transfer has
    // returned; its thread borrows it and releases it as its last act, so its
    // buffers go as soon as the connection ends.
    struct Connection {
        std::int32_t id = 0;
        std::unique_ptr<CurlTransfer> transfer;
        std::atomic<bool> cancelled{false};
        ChunkBuffer pending;  // touched only by the connection's own thread
    };

    // What one start found out; emptied when a start begins.
    struct Outcome {
        DownloadStatus status = DownloadStatus::None;
        std::int32_t error = kNoError;
        std::int32_t curlError = 0;
        std::string lastFailLink;
        std::string repairLink;
        bool repairing = false;  // a block repair was started: later dispatch failures are repair failures
        std::vector<FallbackEvent> fallbackEvents;
    };

    // --- starting (the loader, manifest-copy and caller threads; no lock held)
    // Ends the previous start's threads, then resets for a new start.
    void PrepareStart(const std::string& downloadPath);
    // Ends a start whose manifest step returned a failure.
    void EndStartIfFailed(HRESULT result);
    HRESULT LoadCfgData(const std::string& text);
    HRESULT LoadDocument(const std::function<bool(IXMLParse&)>& load);
    HRESULT LoadConfig(const IXMLParse* document, const std::string& downloadPath);
    HRESULT OnCfgDownloaded();
    void RunManifestCopy(std::int32_t id, const ManifestCopy& copy);
    // What the file at the request's path already holds, block by block.
    DiskScan ScanDisk(const DownloadRequest& request) const;
    // True when the file on disk is already the one the request describes.
    bool IsAlreadyComplete(const DownloadRequest& request, const DiskScan& scan) const;
    HRESULT StartDownload(const DownloadRequest& request, const DiskScan& scan);
    HRESULT CheckDownload(DownloadRequest& request);

    // --- lock held
    HRESULT InitDownloadLocked();
    void BeginDownloadItemLocked(std::int32_t id);
    // Sends the one Failed or Finished event of this start, with the running
    // flag cleared first and every item in a final state; later calls do nothing.
    void EndDownloadLocked(DownloadStatus status, std::int32_t a, std::int32_t b);
    void FailDownloadLocked(DownloadError error);
    // Queues a digest check of each block, or the whole-file check once every
    // byte is in when the manifest's block digests cannot describe the file.
    void CheckBlocksLocked(const std::vector<std::size_t>& complete);
    void RepairBlockLocked(std::size_t block);
    // Ends a download that can no longer make progress: nothing runs, nothing
    // waits to be handed on or checked, and still blocks are missing.
    void CheckStuckLocked();
    void CloseFileLocked();
    void NotifyLocked(std::int32_t event, std::int32_t a, std::int32_t b);

    // --- engine threads
    void RunConnection(Connection* connection);
    std::size_t OnItemData(Connection& connection, const char* data, std::size_t size);
    // Writes the connection's pending bytes that are due (all of them when
    // all is set) and counts them. False when they could not be written.
    bool WritePending(Connection& connection, bool all);
    void CheckBlock(std::size_t block, unsigned char* buffer);
    void CheckWholeFile();
    void RunDispatcher();
    void DispatchPass();
    void WakeDispatcher();

    bool IsFallback(const std::string& url) const;
    ProxySetting Proxy() const;
    // A copy of a field taken under the lock, for the getters.
    template <typename T>
    T Locked(const T& field) const {
        Lock lock(mutex_);
        return field;
    }

    const DownloadConfig config_;
    const Dispatcher dispatcher_;
    EventOutbox events_;

    mutable std::mutex mutex_;  // "Download_File"
    ItemTable items_;
    std::map<std::int32_t, std::unique_ptr<Connection>> connections_;
    DownloadRequest request_;
    std::vector<UrlCfg> usedUrls_;
    std::vector<UrlCfg> allUrls_;
    UrlCfg fallback_;  // usable when a fallback mirror exists
    std::set<std::string> benched_;  // mirrors that failed or stalled and have not served data since
    std::shared_ptr<DownloadFile> file_;
    BlockLedger ledger_;
    bool blockDigests_ = false;      // the manifest's block digests describe the file
    int checksInFlight_ = 0;         // digest checks posted and not yet reported
    std::int64_t total_ = 0;         // the bytes this start fetches
    std::int64_t written_ = 0;       // the bytes fetched so far
    std::size_t connectionCount_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopped_{false};
    bool startOpen_ = false;  // a start has begun and not yet sent its end event
    ProxySetting proxy_;
    bool usingFallback_ = false;  // reset by the mirror check, not by a start
    Outcome outcome_;
    std::string downloadPath_;
    std::string cfgPath_;

    std::mutex wakeMutex_;  // pairs with wake_ and wakeRequested_
    std::condition_variable wake_;
    bool wakeRequested_ = false;
    DigestWorkers digests_;
    WorkerThreads threads_;  // last member: joined before anything above goes
};
