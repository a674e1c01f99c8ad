// What one start of the download engine shares between its threads: the
// item table, the block ledger, the counters, the running connections and
// the outcome, all behind the one lock labelled "Download_File", and the
// ways a start ends (finished, failed, stuck, stopped). The engine's
// parts (DownloadEngine's starts, DownloadLaunch, ConnectionPool,
// BlockChecks, DispatchLoop) each work on this state from their own threads.
//
// Each start has one owner at a time: the thread that makes the start (it
// reads the manifest, checks the mirrors, opens the file and cuts the first
// ranges) until it hands over to the dispatcher thread, which owns the start
// from its first act to its end. Only the owner ends a start: it writes the
// items' final states and the outcome and sends the one end event. A
// StopDownload from another thread posts a stop request, which the owner
// applies at its next step (a failed disk write is counted, and ends the
// start, by the owner itself). The owner also publishes what the getters
// show (EngineView) after every step that changes it, so the getters never
// take the lock.
//
// The lock is held only for short bookkeeping: disk writes, digests, the
// mirror check and the owner's event callback all run outside it. Events are
// posted while the lock is held (so they queue in the order things happened)
// and delivered by the caller after letting go of it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download/BlockBlame.h"
#include "download/BlockLedger.h"
#include "download/ChunkBuffer.h"
#include "download/DownloadFile.h"
#include "download/DownloadTypes.h"
#include "download/EngineView.h"
#include "download/FailureFactsLog.h"
#include "download/MirrorBench.h"
#include "download/RangeCursor.h"

class CurlTransfer;
class DigestWorkers;
class EventOutbox;

// Events carry the low 32 bits of byte counts.
inline std::int32_t Low32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

class DownloadSession {
public:
    using Lock = std::unique_lock<std::mutex>;

    // One running transfer. The session owns it; its thread borrows it until
    // it queues its end (endedTransfers), and the dispatcher thread releases
    // it when it settles the item, so its buffers go as soon as the
    // connection ends. The connection's thread claims its bytes from cursor,
    // which only the dispatcher thread shares, and never touches the item table.
    struct Connection {
        std::int32_t id = 0;
        std::unique_ptr<CurlTransfer> transfer;
        std::atomic<bool> cancelled{false};
        RangeCursor cursor;
        std::shared_ptr<DownloadFile> file;  // the file when the transfer began
        ChunkBuffer pending;  // touched only by the connection's own thread
    };

    // A transfer that has returned: its libcurl result and the HTTP status of its last answer.
    struct EndedTransfer {
        std::int32_t id = 0;
        std::int32_t result = 0;
        std::int32_t responseCode = 0;
    };

    // What a digest thread found out about one check, for the dispatcher
    // thread to act on (BlockChecks).
    struct CheckResult {
        enum class Kind {
            Block,      // one block's digest
            WholeFile,  // the whole file, when the block digests cannot describe it
            Settle,     // the whole file, to settle the blocks whose failing copies agree
        };
        Kind kind = Kind::Block;
        std::size_t block = 0;
        bool read = false;     // Block: its bytes could be read back
        bool matched = false;  // the digest matched the manifest's
        std::string digest;    // Block: the digest of the copy on disk
        RunDigests runs;       // Block: the digests of the writers' runs (BlockBlame::RunsToDigest)
    };

    using Outcome = StartOutcome;

    // Both borrowed from the engine, which outlives the session's use of them.
    DownloadSession(EventOutbox& events, DigestWorkers& digests);
    ~DownloadSession();
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;

    // --- lock held
    // Empties everything a start found out, for a new start.
    void ResetLocked(const std::string& path);
    // The owner only. Sends the one Failed or Finished event of this start,
    // with the running flag cleared first, every item in a final state and
    // the view published; later calls do nothing.
    void EndDownloadLocked(DownloadStatus status, std::int32_t a, std::int32_t b);
    // The owner only: ends the start as failed with error. After the end it
    // does nothing, so the first end's error is the one the getters show.
    void FailDownloadLocked(DownloadError error);
    // Ends a download that can no longer make progress: nothing runs, nothing
    // waits to be handed on or checked, and still blocks are missing.
    void CheckStuckLocked();
    // The owner: ends the start as stopped when a StopDownload asked for it
    // since its last step. True when the start has ended, now or before.
    bool ApplyStopRequestLocked();
    // The calling thread becomes the owner of this start.
    void OwnLocked();
    // The owner hands the start on to a thread it is about to start, which
    // calls OwnLocked as its first act; a stop request waits for it.
    void HandOverLocked();
    // The owner: publishes what the getters show now.
    void PublishLocked();
    void CloseFileLocked();
    void NotifyLocked(std::int32_t event, std::int32_t a, std::int32_t b);

    // --- no lock held
    // The IDownloader StopDownload: clears the running flag (every transfer,
    // probe and scan watches it and ends on its own) and asks the owner to
    // end this start, if it has not ended. Returns once the owner has ended
    // it and its events are delivered, or after kStopWaitMs if the owner is
    // held up that long. On the owner's own thread (from its event
    // callback) the stop is applied at once.
    void StopDownload();
    // The view the owner published last; never null.
    std::shared_ptr<const EngineView> View() const;
    // Asks the dispatcher thread for a pass now.
    void WakeDispatcher();
    // Wakes the dispatcher thread to apply the work queued for it
    // (completeBlocks, checkResults, repairBlocks, endedTransfers) without a pass.
    void WakeForWork();
    // The dispatcher's sleep: until woken, stopped, or interval has passed.
    // True when a pass was asked for (WakeDispatcher); the caller keeps the
    // passes' own pace.
    bool WaitForDispatcherWake(std::chrono::milliseconds interval);
    ProxySetting Proxy() const { return Locked(proxy); }
    // A copy of a field taken under the lock (the paths, the proxy); the
    // getters read View() instead.
    template <typename T>
    T Locked(const T& field) const {
        Lock lock(mutex);
        return field;
    }

    // How long StopDownload waits for the owner to end the start.
    static constexpr int kStopWaitMs = 3000;

    mutable std::mutex mutex;  // "Download_File"; guards every field below that is not atomic
    ItemTable items;  // written by the owner only
    // The first ranges of a start, cut by the thread that makes it; the
    // dispatcher thread adopts them as the item table as its first act.
    ItemTable firstItems;
    std::map<std::int32_t, std::unique_ptr<Connection>> connections;
    DownloadRequest request;
    std::vector<UrlCfg> usedUrls;
    std::vector<UrlCfg> allUrls;
    UrlCfg fallback;  // usable when a fallback mirror exists
    MirrorBench bench;  // mirrors that get no new work, for now or for good
    std::shared_ptr<DownloadFile> file;
    BlockLedger ledger;
    BlockBlame blame;  // who wrote each block, and whose copies failed
    // Blocks whose failing copies agree between mirrors: counted as verified
    // until the whole file's digest, checked once, decides.
    std::vector<std::size_t> settling;
    bool wholeChecked = false;
    bool blockDigests = false;      // the manifest's block digests describe the file
    int checksInFlight = 0;         // digest checks posted and not yet applied
    // Work for the dispatcher thread, which applies it as soon as it wakes:
    // blocks complete on disk that wait to be sent to their check, the
    // answers of the checks, blocks that failed their check and wait to be
    // fetched again, and transfers that have returned and wait for their
    // item to be settled.
    std::vector<std::size_t> completeBlocks;
    std::vector<CheckResult> checkResults;
    std::vector<std::size_t> repairBlocks;
    std::vector<EndedTransfer> endedTransfers;
    std::int64_t total = 0;         // the bytes this start fetches
    std::int64_t written = 0;       // the bytes fetched so far
    std::size_t connectionCount = 0;
    // Cleared by the owner when the start ends, and by StopDownload at once.
    std::atomic<bool> running{false};
    std::atomic<bool> stopped{false};
    bool startOpen = false;  // a start has begun and not yet sent its end event
    ProxySetting proxy;
    bool usingFallback = false;  // reset by the mirror check, not by a start
    Outcome outcome;
    std::string downloadPath;
    std::string cfgPath;
    FailureFactsLog failureFacts;  // its own lock; emptied when a start begins

private:
    // The owner ends the start as the owner's StopDownload asked.
    void EndByStopLocked();

    EventOutbox& events_;    // borrowed from the engine
    DigestWorkers& digests_;  // borrowed from the engine

    bool stopRequested_ = false;           // guarded by mutex
    std::thread::id owner_;                // guarded by mutex; none while handed over
    std::condition_variable ended_;        // with mutex: the start has ended

    mutable std::mutex viewMutex_;  // guards view_ alone; taken last, only to swap or copy the pointer
    std::shared_ptr<const EngineView> view_;

    std::mutex wakeMutex_;  // pairs with wake_ and wakeRequested_
    std::condition_variable wake_;
    bool wakeRequested_ = false;  // a pass is asked for
    bool workPosted_ = false;     // work waits to be applied
};
