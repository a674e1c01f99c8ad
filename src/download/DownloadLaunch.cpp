/*
 * Turns a request into running transfers. It scans a same-size file already on disk for good
 * blocks, ends at once when the file is already complete, checks the mirrors, opens the file and
 * resets the ledger, blame and bench, then cuts the missing runs into ranges and hands them to a
 * dispatcher thread. The disk scan and the mirror check run outside the session lock; the session
 * is changed under it. Ownership passes to the dispatcher thread with HandOverLocked, or stays
 * with the caller when that thread cannot start.
 */
#include "download/DownloadLaunch.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "app/log/ILog.h"
#include "download/CurlTransfer.h"
#include "download/DigestWorkers.h"
#include "download/DispatchLoop.h"
#include "download/Dispatcher.h"
#include "download/DownloadManifest.h"
#include "download/EventOutbox.h"
#include "download/MirrorProbe.h"
#include "download/MirrorSelector.h"
#include "download/MirrorUrl.h"
#include "download/RangePlan.h"
#include "download/WorkerThreads.h"
#include "platform/Tick.h"

DownloadLaunch::DownloadLaunch(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                               DigestWorkers& digests, WorkerThreads& threads, DispatchLoop& dispatch)
    : config_(config), session_(session), events_(events), digests_(digests), threads_(threads), dispatch_(dispatch) {}

std::int64_t DownloadLaunch::FileSize(const std::string& path) {
    struct stat info {};
    // -1 for a missing path or for anything that is not a regular file, such as a folder.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

HRESULT DownloadLaunch::Launch(const DownloadRequest& request) {
    return StartDownload(request, ScanDisk(request));
}

DiskScan DownloadLaunch::ScanDisk(const DownloadRequest& request) const {
    // Only a file of the manifest's size can be ours; any other is replaced.
    if (request.size <= 0 || FileSize(request.path) != request.size) {
        return DiskScan{};
    }
    return BlockVerifier::Scan(request.path, request.blockDigests, request.size,
                               DigestWorkers::ThreadsForThisMachine(), [this] { return session_.stopped.load(); });
}

bool DownloadLaunch::IsAlreadyComplete(const DownloadRequest& request, const DiskScan& scan) const {
    if (BlockVerifier::DigestsFit(request.blockDigests, request.size)) {
        // Every block matching verifies the file, whatever the whole digest says.
        return scan.AllGood();
    }
    // Without block digests that fit the size, the whole-file digest decides.
    return DownloadManifest::IsAlreadyComplete(request.path, request.wholeDigest);
}

HRESULT DownloadLaunch::StartDownload(const DownloadRequest& request, const DiskScan& scan) {
    // Already complete: the start ends as Finished with kNoNeedDownload, unless a stop was applied
    // meanwhile, and no file is opened.
    if (IsAlreadyComplete(request, scan)) {
        {
            Lock lock(session_.mutex);
            if (!session_.ApplyStopRequestLocked()) {
                session_.outcome.error = kNoNeedDownload;
                session_.EndDownloadLocked(DownloadStatus::Finished, 0, 1);
            }
        }
        events_.Deliver();
        return S_OK;
    }
    // CheckDownload adjusts working (its connections per mirror); the plain request is published
    // first so the view shows it during the mirror check, then replaced by the adjusted copy.
    DownloadRequest working = request;
    {
        Lock lock(session_.mutex);
        session_.request = request;
        session_.total = request.size;
        session_.PublishLocked();
    }
    // Returns E_FAIL with kDownloadCheckUrlError; the caller's EndStartIfFailed ends the start.
    if (FAILED(CheckDownload(working))) {
        LogPrintf("Error : BeginDownload (CheckDownload(siItem) != S_OK).\n");
        Lock lock(session_.mutex);
        session_.outcome.error = kDownloadCheckUrlError;
        return E_FAIL;
    }
    HRESULT result = S_OK;
    {
        Lock lock(session_.mutex);
        if (session_.ApplyStopRequestLocked()) {
            return E_ABORT;  // stopped during the mirror check: leave the file on disk alone
        }
        session_.request = working;
        session_.CloseFileLocked();
        // Keep needs a readable scan with at least one good block; otherwise the file is replaced
        // and the ledger starts with no block present.
        const bool keep = scan.readable && std::find(scan.good.begin(), scan.good.end(), true) != scan.good.end();
        session_.blockDigests = BlockVerifier::DigestsFit(session_.request.blockDigests, session_.request.size);
        session_.ledger.Reset(session_.request.size, keep ? scan.good : std::vector<bool>{});
        session_.blame.Reset(session_.ledger.BlockCount());
        session_.bench.Reset(config_.stallTimeMs, config_.takeoverSilenceMs);
        session_.written = 0;
        // With 1 MiB blocks, 100 blocks of which 97 are kept leave about 3 MiB to fetch, less when
        // the last block is short.
        session_.total = session_.ledger.MissingBytes();
        int error = 0;
        session_.file = DownloadFile::Open(session_.request.path, session_.request.size,
                                           keep ? DownloadFile::Content::Keep : DownloadFile::Content::Replace, error);
        if (!session_.file) {
            session_.failureFacts.RecordFileError(error);  // failure facts
            LogPrintf("Download_BeginDownload : cannot create the download file (%s), errno(%d).\n",
                      session_.request.path.c_str(), error);
            session_.outcome.error = kDownloadExeError;
            return E_FAIL;
        }
        LogPrintf("Download_BeginDownload : OpenFile(%d), Mutex(%d), File(%s).\n", session_.file->Descriptor(), 1,
                  session_.request.path.c_str());
        if (keep) {
            const auto kept = static_cast<std::size_t>(std::count(scan.good.begin(), scan.good.end(), true));
            LogPrintf("Download_BeginDownload : %zu of %zu blocks on disk are kept, %lld bytes to fetch.\n", kept,
                      scan.good.size(), static_cast<long long>(session_.total));
        }
        // Starts the dispatcher with the lock still held.
        result = InitDownloadLocked();
    }
    events_.Deliver();
    return result;
}

// The probe and the selection run without the lock and check the stop flag; their results are
// stored and published together, and a selection with no used mirror gives E_FAIL.
HRESULT DownloadLaunch::CheckDownload(DownloadRequest& request) {
    MirrorProbe probe(config_, session_.Proxy(), [this] { return session_.stopped.load(); });
    probe.RecordFactsInto(&session_.failureFacts);
    MirrorSelector selector(config_, probe);
    MirrorSelection selection = selector.Select(request, [this] { return session_.stopped.load(); });
    Lock lock(session_.mutex);
    session_.usingFallback = false;
    session_.allUrls = std::move(selection.all);
    session_.usedUrls = std::move(selection.used);
    session_.fallback = selection.fallback;
    request.connectionsPerMirror = selection.connectionsPerMirror;
    session_.PublishLocked();
    return session_.usedUrls.empty() ? E_FAIL : S_OK;
}

// ------------------------------------------------------- the transfers

HRESULT DownloadLaunch::InitDownloadLocked() {
    // Called with the lock held; returns S_OK even where it ends the start itself, since that end
    // is already recorded.
    const std::size_t mirrors = session_.usedUrls.size();
    if (mirrors < 1) {
        session_.outcome.error = kDownloadUrlCountError;
        return E_INVALIDARG;
    }
    session_.items.clear();
    session_.connections.clear();  // the threads that used them were joined when this start began
    // A stop that came first keeps running false.
    if (!session_.stopped) {
        session_.running = true;
    }
    // The missing runs are cut across the mirrors and the connections per mirror; connectionCount
    // keeps how many ranges, and so transfers, there are.
    const std::vector<PlannedRange> ranges =
        RangePlan::CutRuns(session_.ledger.MissingRuns(), static_cast<int>(mirrors),
                           session_.request.connectionsPerMirror);
    session_.connectionCount = ranges.size();
    // Without digest threads no block could verify, so the start is failed with kCheckHashError
    // and nothing is handed to a dispatcher.
    if (!digests_.Open(threads_, DigestWorkers::ThreadsForThisMachine())) {
        LogPrintf("Download_InitDownload : no digest thread could start.\n");
        session_.FailDownloadLocked(kCheckHashError);
        return S_OK;
    }
    // The first ranges go to the dispatcher thread, which adopts them as the
    // item table and starts their transfers as its first act.
    ItemTable first;
    for (const PlannedRange& range : ranges) {
        // range.mirror indexes usedUrls.
        const std::string& url = session_.usedUrls[static_cast<std::size_t>(range.mirror)].url;
        // Connections given to the fallback from the start use it as much as moved ones.
        session_.usingFallback = session_.usingFallback || IsFallbackUrl(config_, url);
        Dispatcher::AddItem(first, DownloadItem{}, range.start, range.end, url, platform::GetTickCount32());
    }
    session_.firstItems = std::move(first);
    session_.PublishLocked();
    session_.HandOverLocked();
    const int thread = threads_.Start([this] { dispatch_.Run(); });
    LogPrintf("Download_InitDownload : start download dispatch, thread(%d).\n", thread);
    if (thread == 0) {
        // No dispatcher: this thread still owns the start, and ends it.
        session_.OwnLocked();
        // The first ranges become the item table so the end reflects them, and firstItems is left
        // empty.
        session_.items = std::move(session_.firstItems);
        session_.firstItems.clear();
        session_.EndDownloadLocked(DownloadStatus::Failed, Low32(session_.written), Low32(session_.total));
    }
    return S_OK;
}
