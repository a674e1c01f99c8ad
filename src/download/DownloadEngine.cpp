#include "download/DownloadEngine.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "app/log/ILog.h"
#include "download/BlockRepair.h"
#include "download/CurlTransfer.h"
#include "download/DownloadManifest.h"
#include "download/ItemProgress.h"
#include "download/ManifestCopy.h"
#include "download/MirrorProbe.h"
#include "download/MirrorSelector.h"
#include "download/MirrorUrl.h"
#include "download/RangePlan.h"
#include "download/TrafficCounter.h"
#include "platform/Tick.h"
#include "util/IXMLParse.h"

namespace {

// Blocks waiting for their digest beyond which the writers wait: enough to
// keep the digest threads busy, few enough that the last block's check
// follows the last write closely.
constexpr std::size_t kMaxQueuedChecks = 4;

// Events carry the low 32 bits of byte counts.
std::int32_t Low32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// The size of the regular file at path, or -1.
std::int64_t FileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

DownloadEngine::DownloadEngine(const DownloadConfig& config) : config_(config), dispatcher_(config_) {}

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

void DownloadEngine::PrepareStart(const std::string& downloadPath) {
    // A start on an engine that ran before: end the old start's threads first,
    // so none of them touches the new one.
    StopDownload();
    digests_.Close();
    threads_.JoinAll();
    events_.Clear();
    Lock lock(mutex_);
    stopped_ = false;
    running_ = true;
    startOpen_ = true;
    written_ = 0;
    total_ = 0;
    outcome_ = Outcome{};
    items_.clear();
    connections_.clear();
    benched_.clear();
    checksInFlight_ = 0;
    ledger_.Reset(0);
    downloadPath_ = downloadPath;
}

void DownloadEngine::EndStartIfFailed(HRESULT result) {
    if (SUCCEEDED(result)) {
        return;
    }
    {
        Lock lock(mutex_);
        const bool rejected = outcome_.status == DownloadStatus::ConfigRejected;
        EndDownloadLocked(rejected ? DownloadStatus::ConfigRejected : DownloadStatus::Failed, 0, 0);
    }
    events_.Deliver();
}

HRESULT DownloadEngine::DownloadByCfgData(const char* text, std::size_t length, const std::string& downloadPath) {
    PrepareStart(downloadPath);
    const bool hasText = text != nullptr;
    std::string copy = hasText ? std::string(text, length) : std::string();
    const int thread = threads_.Start([this, hasText, copy = std::move(copy)] {
        const HRESULT result = hasText ? LoadCfgData(copy) : E_FAIL;
        EndStartIfFailed(result);
        if (result == S_OK) {
            LogPrintf("Download_Thread_Download_Cfg : succeed.\n");
        } else {
            LogPrintf("Download_Thread_Download_Cfg : failed.\n");
            LogPrintf("Download_Thread_Download_Cfg : error.\n");
        }
    });
    if (thread == 0) {
        EndStartIfFailed(E_FAIL);
    }
    return S_OK;
}

HRESULT DownloadEngine::LoadCfgData(const std::string& text) {
    return LoadDocument([&text](IXMLParse& document) { return document.LoadFromMemory(text.data(), text.size()); });
}

HRESULT DownloadEngine::LoadCfgFile(const std::string& manifestPath, const std::string& downloadPath) {
    PrepareStart(downloadPath);
    const HRESULT result =
        LoadDocument([&manifestPath](IXMLParse& document) { return document.LoadFile(manifestPath); });
    EndStartIfFailed(result);
    return result;
}

HRESULT DownloadEngine::LoadDocument(const std::function<bool(IXMLParse&)>& load) {
    const std::shared_ptr<IXMLParse> document = CreateXMLParse();
    if (!load(*document)) {
        Lock lock(mutex_);
        outcome_.error = kConfigLoadError;
        return E_INVALIDARG;
    }
    return LoadConfig(document.get(), Locked(downloadPath_));
}

HRESULT DownloadEngine::LoadConfig(const IXMLParse* document, const std::string& downloadPath) {
    const ManifestReadResult manifest = DownloadManifest::Read(document, downloadPath);
    if (FAILED(manifest.result)) {
        Lock lock(mutex_);
        outcome_.error = manifest.error;
        if (manifest.rejected) {
            outcome_.status = DownloadStatus::ConfigRejected;
        }
        return manifest.result;
    }
    return StartDownload(manifest.request, ScanDisk(manifest.request));
}

HRESULT DownloadEngine::BeginDownload(const DownloadRequest& request) {
    PrepareStart(request.path);
    const HRESULT result = StartDownload(request, ScanDisk(request));
    EndStartIfFailed(result);
    return result;
}

DiskScan DownloadEngine::ScanDisk(const DownloadRequest& request) const {
    // Only a file of the manifest's size can be ours; any other is replaced.
    if (request.size <= 0 || FileSize(request.path) != request.size) {
        return DiskScan{};
    }
    return BlockVerifier::Scan(request.path, request.blockDigests, request.size,
                               DigestWorkers::ThreadsForThisMachine(), [this] { return stopped_.load(); });
}

bool DownloadEngine::IsAlreadyComplete(const DownloadRequest& request, const DiskScan& scan) const {
    if (BlockVerifier::DigestsFit(request.blockDigests, request.size)) {
        // Every block matching verifies the file, whatever the whole digest says.
        return scan.AllGood();
    }
    return DownloadManifest::IsAlreadyComplete(request.path, request.wholeDigest);
}

HRESULT DownloadEngine::StartDownload(const DownloadRequest& request, const DiskScan& scan) {
    if (IsAlreadyComplete(request, scan)) {
        {
            Lock lock(mutex_);
            outcome_.error = kNoNeedDownload;
            EndDownloadLocked(DownloadStatus::Finished, 0, 1);
        }
        events_.Deliver();
        return S_OK;
    }
    DownloadRequest working = request;
    {
        Lock lock(mutex_);
        request_ = request;
        total_ = request.size;
    }
    if (FAILED(CheckDownload(working))) {
        LogPrintf("Error : BeginDownload (CheckDownload(siItem) != S_OK).\n");
        Lock lock(mutex_);
        outcome_.error = kDownloadCheckUrlError;
        return E_FAIL;
    }
    HRESULT result = S_OK;
    {
        Lock lock(mutex_);
        if (stopped_) {
            return E_ABORT;  // stopped during the mirror check: leave the file on disk alone
        }
        request_ = working;
        CloseFileLocked();
        const bool keep = scan.readable && std::find(scan.good.begin(), scan.good.end(), true) != scan.good.end();
        blockDigests_ = BlockVerifier::DigestsFit(request_.blockDigests, request_.size);
        ledger_.Reset(request_.size, keep ? scan.good : std::vector<bool>{});
        written_ = 0;
        total_ = ledger_.MissingBytes();
        int error = 0;
        file_ = DownloadFile::Open(request_.path, request_.size,
                                   keep ? DownloadFile::Content::Keep : DownloadFile::Content::Replace, error);
        if (!file_) {
            LogPrintf("Download_BeginDownload : cannot create the download file (%s), errno(%d).\n",
                      request_.path.c_str(), error);
            outcome_.error = kDownloadExeError;
            return E_FAIL;
        }
        LogPrintf("Download_BeginDownload : OpenFile(%d), Mutex(%d), File(%s).\n", file_->Descriptor(), 1,
                  request_.path.c_str());
        if (keep) {
            const auto kept = static_cast<std::size_t>(std::count(scan.good.begin(), scan.good.end(), true));
            LogPrintf("Download_BeginDownload : %zu of %zu blocks on disk are kept, %lld bytes to fetch.\n", kept,
                      scan.good.size(), static_cast<long long>(total_));
        }
        result = InitDownloadLocked();
    }
    events_.Deliver();
    return result;
}

HRESULT DownloadEngine::CheckDownload(DownloadRequest& request) {
    MirrorProbe probe(config_, Proxy(), [this] { return stopped_.load(); });
    MirrorSelector selector(config_, probe);
    MirrorSelection selection = selector.Select(request, [this] { return stopped_.load(); });
    Lock lock(mutex_);
    usingFallback_ = false;
    allUrls_ = std::move(selection.all);
    usedUrls_ = std::move(selection.used);
    fallback_ = selection.fallback;
    request.connectionsPerMirror = selection.connectionsPerMirror;
    return usedUrls_.empty() ? E_FAIL : S_OK;
}

HRESULT DownloadEngine::DownloadByCfgUrl(const std::string& manifestUrl, const std::string& downloadPath) {
    PrepareStart(downloadPath);
    const std::int64_t length =
        MirrorProbe(config_, Proxy(), [this] { return stopped_.load(); }).FileLength(manifestUrl);
    HRESULT result = S_OK;
    {
        Lock lock(mutex_);
        const std::int32_t id =
            Dispatcher::AddItem(items_, DownloadItem{}, 0, length, manifestUrl, platform::GetTickCount32());
        cfgPath_ = downloadPath + ".cfg";
        auto copy = std::make_shared<ManifestCopy>(config_, manifestUrl, cfgPath_);
        if (!copy->CanCreateFile()) {
            LogPrintf("Download_Thread_Download_Cfg : cannot create (%s).\n", cfgPath_.c_str());
            outcome_.error = kConfigDownloadError;
            EndDownloadLocked(DownloadStatus::Failed, 0, 0);
            result = E_INVALIDARG;
        } else {
            const int thread = threads_.Start([this, id, copy] { RunManifestCopy(id, *copy); });
            LogPrintf("Download_BeginDownload : Download link id(%d) thread(%d).\n", id, thread);
            if (thread == 0) {
                EndDownloadLocked(DownloadStatus::Failed, 0, 0);
            }
        }
    }
    events_.Deliver();
    return result;
}

void DownloadEngine::RunManifestCopy(std::int32_t id, const ManifestCopy& copy) {
    for (int attempt = 1; attempt <= ManifestCopy::kAttempts && !stopped_; ++attempt) {
        {
            Lock lock(mutex_);
            items_[id].state = ItemState::Runing;
        }
        std::int64_t stored = 0;
        const CURLcode result = copy.Fetch(Proxy(), [this] { return stopped_.load(); }, stored);
        {
            Lock lock(mutex_);
            DownloadItem& item = items_[id];
            item.endTick = platform::GetTickCount32();
            item.result = result;
            item.current = stored;
            item.state = result == CURLE_OK ? ItemState::Succeed : ItemState::Fail;
        }
        if (result == CURLE_OK) {
            // The copy arrived: its content decides the start, another attempt would not change it.
            LogPrintf(OnCfgDownloaded() == S_OK ? "Download_Thread_Download_Cfg : succeed.\n"
                                                : "Download_Thread_Download_Cfg : failed.\n");
            return;
        }
        LogPrintf("Download_Thread_Download_Cfg : failed.\n");
    }
    {
        Lock lock(mutex_);
        if (!stopped_) {
            outcome_.error = kConfigDownloadError;
            LogPrintf("Download_Thread_Download_Cfg : error.\n");
        }
        EndDownloadLocked(DownloadStatus::Failed, 0, 0);
    }
    events_.Deliver();
}

HRESULT DownloadEngine::OnCfgDownloaded() {
    const std::string path = Locked(cfgPath_);
    const HRESULT result =
        FileSize(path) >= 0
            ? LoadDocument([&path](IXMLParse& document) { return document.LoadFile(path); })
            : E_FAIL;
    EndStartIfFailed(result);
    return result;
}

// ------------------------------------------------------- the transfers

HRESULT DownloadEngine::InitDownloadLocked() {
    const std::size_t mirrors = usedUrls_.size();
    if (mirrors < 1) {
        outcome_.error = kDownloadUrlCountError;
        return E_INVALIDARG;
    }
    items_.clear();
    connections_.clear();  // the threads that used them were joined when this start began
    if (!stopped_) {
        running_ = true;
    }
    const std::vector<PlannedRange> ranges =
        RangePlan::CutRuns(ledger_.MissingRuns(), static_cast<int>(mirrors), request_.connectionsPerMirror);
    connectionCount_ = ranges.size();
    if (!digests_.Open(threads_, DigestWorkers::ThreadsForThisMachine())) {
        LogPrintf("Download_InitDownload : no digest thread could start.\n");
        FailDownloadLocked(kCheckHashError);
        return S_OK;
    }
    for (const PlannedRange& range : ranges) {
        const std::string& url = usedUrls_[static_cast<std::size_t>(range.mirror)].url;
        // Connections given to the fallback from the start use it as much as moved ones.
        usingFallback_ = usingFallback_ || IsFallback(url);
        BeginDownloadItemLocked(Dispatcher::AddItem(items_, DownloadItem{}, range.start, range.end, url,
                                                    platform::GetTickCount32()));
    }
    if (ranges.empty()) {
        CheckBlocksLocked({});  // an empty file: nothing to fetch, only to verify
        return S_OK;
    }
    const int thread = threads_.Start([this] { RunDispatcher(); });
    LogPrintf("Download_InitDownload : start download dispatch, thread(%d).\n", thread);
    if (thread == 0) {
        EndDownloadLocked(DownloadStatus::Failed, Low32(written_), Low32(total_));
    }
    return S_OK;
}

void DownloadEngine::BeginDownloadItemLocked(std::int32_t id) {
    const auto found = items_.find(id);
    if (found == items_.end()) {
        return;
    }
    DownloadItem& item = found->second;
    if (!running_) {
        item.state = ItemState::StopByDispatch;  // stopped meanwhile: no new transfer
        return;
    }
    threads_.ReapFinished();
    auto connection = std::make_unique<Connection>();
    connection->id = id;
    connection->transfer =
        std::make_unique<CurlTransfer>(CurlTransfer::ForRange(config_, proxy_, item.url, item.current, item.end));
    if (!connection->transfer->IsValid()) {
        LogPrintf("Download_Internal Error : pItem curl == NULL.\n");
        item.state = ItemState::Fail;  // the dispatcher hands the range on
        item.result = CURLE_FAILED_INIT;
        return;
    }
    Connection* borrowed = connection.get();
    connections_[id] = std::move(connection);
    item.hasTransfer = true;
    const int thread = threads_.Start([this, borrowed] { RunConnection(borrowed); });
    if (thread == 0) {
        connections_.erase(id);
        item.hasTransfer = false;
        item.state = ItemState::Fail;
        item.result = CURLE_FAILED_INIT;
        return;
    }
    LogPrintf("Download_BeginDownloadItem : id(%d) thread(%d).\n", id, thread);
}

void DownloadEngine::RunConnection(Connection* connection) {
    const std::int32_t id = connection->id;
    const CurlTransfer::Sink sink = [this, connection](const char* data, std::size_t size) {
        return OnItemData(*connection, data, size);
    };
    const CurlTransfer::AbortCheck abort = [this, connection] {
        return !running_.load() || connection->cancelled.load();
    };
    const CURLcode result = connection->transfer->Perform(sink, abort);
    WritePending(*connection, true);  // before the item counts as ended, so no byte is missed
    ItemState state = ItemState::Fail;
    std::int32_t code = result;
    {
        Lock lock(mutex_);
        DownloadItem& item = items_[id];
        ItemProgress::Settle(item, result, platform::GetTickCount32());
        state = item.state;
        code = item.result;
        if (state == ItemState::Fail && item.current <= item.end && running_) {
            benched_.insert(item.url);  // not chosen again until it has served data again
        }
        LogPrintf("Download_CheckFinish.\n");
        NotifyLocked(kEventItemEnded, id, static_cast<std::int32_t>(state));
        for (const auto& [otherId, other] : items_) {
            if (other.hasTransfer) {
                LogPrintf("Download_CheckFinish : continue. now wait (%d).\n", otherId);
                break;
            }
        }
        CheckStuckLocked();
        connections_.erase(id);  // frees the transfer and its buffer; 'connection' is gone from here on
    }
    events_.Deliver();
    if (config_.dispatchWhenIdle) {
        WakeDispatcher();
    }
    if (code == 0 || state == ItemState::StopByDispatch) {
        LogPrintf("Download_Internal Finish (%d).\n", id);
    } else {
        LogPrintf("Download_Internal ERROR ID(%d), Result(%d).\n", id, code);
    }
}

std::size_t DownloadEngine::OnItemData(Connection& connection, const char* data, std::size_t size) {
    std::int64_t offset = 0;
    std::size_t take = 0;
    {
        Lock lock(mutex_);
        // Bytes are claimed under the lock and written outside it: only this
        // connection writes what it claimed, and a cut, a split or a takeover
        // made before the write starts after them.
        DownloadItem& item = items_[connection.id];
        take = running_ ? ItemProgress::Claim(item, size, offset) : 0;
        if (take == 0) {
            return 0;
        }
        ItemProgress::RecordChunk(item, take, platform::GetTickCount32());
        if (!benched_.empty()) {
            benched_.erase(item.url);  // it serves data again
        }
    }
    if (!connection.pending.Empty() && connection.pending.End() != offset && !WritePending(connection, true)) {
        return 0;
    }
    connection.pending.Append(offset, data, take);
    if (!WritePending(connection, take < size)) {
        return 0;
    }
    digests_.WaitForRoom(kMaxQueuedChecks);
    // Taking less than libcurl offered ends the transfer exactly at the range's end.
    return take == size ? size : 0;
}

bool DownloadEngine::WritePending(Connection& connection, bool all) {
    ChunkBuffer& pending = connection.pending;
    const std::size_t ready = pending.Ready(all);
    if (ready == 0) {
        return true;
    }
    std::shared_ptr<DownloadFile> file;
    {
        Lock lock(mutex_);
        file = file_;
    }
    const std::int64_t offset = pending.Offset();
    const DownloadFile::WriteResult stored =
        file ? file->WriteAt(pending.Data(), ready, offset) : DownloadFile::WriteResult::Closed;
    bool written = true;
    {
        Lock lock(mutex_);
        if (stored != DownloadFile::WriteResult::Written) {
            // Closed means the download has ended; a failed write while it runs is a disk fault no mirror can mend.
            if (stored == DownloadFile::WriteResult::Failed && running_) {
                LogPrintf("Download_Write : writing %zu bytes at %lld failed, ID(%d).\n", ready,
                          static_cast<long long>(offset), connection.id);
                FailDownloadLocked(kDownloadExeError);
            }
            pending.Clear();
            written = false;
        } else {
            pending.Consume(ready);
            written_ = std::min(total_, written_ + static_cast<std::int64_t>(ready));
            if (running_) {
                NotifyLocked(kEventProgress, Low32(written_), Low32(total_));
                std::vector<std::size_t> complete;
                ledger_.Landed(offset, static_cast<std::int64_t>(ready), complete);
                CheckBlocksLocked(complete);
            }
        }
    }
    events_.Deliver();
    return written;
}

// ------------------------------------------------- verification and repair

void DownloadEngine::CheckBlocksLocked(const std::vector<std::size_t>& complete) {
    if (blockDigests_) {
        for (const std::size_t block : complete) {
            if (digests_.Post([this, block](unsigned char* buffer) { CheckBlock(block, buffer); })) {
                ++checksInFlight_;
            }
        }
        return;
    }
    // No usable block digests: only the whole file can be judged, once every byte is in.
    for (const std::size_t block : complete) {
        ledger_.MarkVerified(block);
    }
    if (ledger_.AllVerified() && checksInFlight_ == 0 &&
        digests_.Post([this](unsigned char*) { CheckWholeFile(); })) {
        ++checksInFlight_;
    }
}

void DownloadEngine::CheckBlock(std::size_t block, unsigned char* buffer) {
    std::shared_ptr<DownloadFile> file;
    std::int64_t size = 0;
    {
        Lock lock(mutex_);
        file = file_;
        size = request_.size;
    }
    std::string digest;
    const bool read = file && buffer != nullptr && BlockVerifier::BlockDigest(*file, block, size, buffer, digest);
    {
        Lock lock(mutex_);
        --checksInFlight_;
        if (!running_ || !startOpen_) {
            return;
        }
        if (!read) {
            LogPrintf("Download_CheckHash : block(%zu) cannot be read back.\n", block);
            LogPrintf("Download_Dispatch : CheckHash download failed.\n");
            FailDownloadLocked(kCheckHashError);
        } else if (digest == request_.blockDigests[block]) {
            ledger_.MarkVerified(block);
            if (ledger_.AllVerified()) {
                LogPrintf("Download_CheckFinish : Finish download.\n");
                EndDownloadLocked(DownloadStatus::Finished, Low32(written_), Low32(total_));
            }
        } else {
            RepairBlockLocked(block);
        }
        CheckStuckLocked();
    }
    events_.Deliver();
}

void DownloadEngine::CheckWholeFile() {
    std::string path;
    DownloadRequest request;
    {
        Lock lock(mutex_);
        path = request_.path;
        request = request_;
    }
    const VerifyResult result = BlockVerifier::Verify(path, request.wholeDigest, request.blockDigests, request.size);
    {
        Lock lock(mutex_);
        --checksInFlight_;
        if (!running_ || !startOpen_) {
            return;
        }
        if (result.outcome == VerifyOutcome::Verified) {
            LogPrintf("Download_CheckFinish : Finish download.\n");
            EndDownloadLocked(DownloadStatus::Finished, Low32(written_), Low32(total_));
        } else {
            // The block digests cannot say which bytes are wrong: no repair can help.
            LogPrintf("Download_Dispatch : CheckHash download failed.\n");
            FailDownloadLocked(kCheckHashError);
        }
    }
    events_.Deliver();
}

void DownloadEngine::RepairBlockLocked(std::size_t block) {
    const BadBlock bounds = BlockVerifier::Bounds(block, request_.size);
    RepairContext context;
    context.now = platform::GetTickCount32();
    context.maxRepairs = config_.maxBlockRepairs;
    context.benched = benched_;
    if (fallback_.usable) {
        context.fallbackUrl = fallback_.url;
    }
    const RepairPlan plan = BlockRepair::Plan(items_, bounds, ledger_.Repairs(block), context);
    if (plan.verdict == RepairVerdict::TooManyRepairs) {
        LogPrintf("Download_RepairData : block(%zu) still differs after %d repairs.\n", block,
                  ledger_.Repairs(block));
        FailDownloadLocked(kRepairFailError);
        return;
    }
    if (plan.verdict == RepairVerdict::NoMirror) {
        LogPrintf("Download_RepairData : GetBestURL error, start(%lld), end(%lld).\n",
                  static_cast<long long>(bounds.first), static_cast<long long>(bounds.last));
        outcome_.repairLink.clear();
        FailDownloadLocked(kRepairFailError);  // this block cannot be fetched again: the file cannot verify
        return;
    }
    outcome_.repairing = true;
    outcome_.repairLink = plan.url;
    usingFallback_ = usingFallback_ || IsFallback(plan.url);
    if (plan.fallbackEvent) {
        outcome_.fallbackEvents.push_back(*plan.fallbackEvent);
    }
    ledger_.Refill(block);
    const std::int32_t id =
        Dispatcher::AddItem(items_, plan.model, bounds.first, bounds.last, plan.url, context.now);
    items_[id].handoffs = 0;
    LogPrintf("Download_RepairData : GetBestURL Info, start(%lld), end(%lld), ID(%d).\n",
              static_cast<long long>(bounds.first), static_cast<long long>(bounds.last), id);
    BeginDownloadItemLocked(id);
}

void DownloadEngine::CheckStuckLocked() {
    if (!running_ || !startOpen_ || checksInFlight_ > 0 || ledger_.AllVerified()) {
        return;
    }
    for (const auto& [id, item] : items_) {
        // A running transfer, or a range the dispatcher has yet to hand on.
        if (item.hasTransfer || (item.state == ItemState::Fail && item.current <= item.end)) {
            return;
        }
    }
    LogPrintf("Download_Dispatch : CheckHash download failed.\n");
    FailDownloadLocked(outcome_.error == kNoError ? kCheckHashError : static_cast<DownloadError>(outcome_.error));
}

// ------------------------------------------------------------- the end

void DownloadEngine::EndDownloadLocked(DownloadStatus status, std::int32_t a, std::int32_t b) {
    if (!startOpen_) {
        return;
    }
    startOpen_ = false;
    running_ = false;
    outcome_.status = status;
    CloseFileLocked();
    digests_.Close();
    const std::uint32_t now = platform::GetTickCount32();
    for (auto& [id, item] : items_) {
        // No item may look busy once the download is over: a range that has
        // all its bytes succeeded, any other running one was cut short.
        if (item.state == ItemState::Runing) {
            item.state = item.current > item.end ? ItemState::Succeed : ItemState::StopByDispatch;
            if (!item.hasTransfer && item.endTick == 0) {
                item.endTick = now;
            }
        }
    }
    for (auto& [id, connection] : connections_) {
        connection->cancelled = true;
    }
    events_.Post(status == DownloadStatus::Finished ? kEventFinished : kEventFailed, a, b);
    WakeDispatcher();
}

void DownloadEngine::FailDownloadLocked(DownloadError error) {
    outcome_.error = error;
    EndDownloadLocked(DownloadStatus::Failed, Low32(written_), Low32(total_));
}

void DownloadEngine::StopDownload() {
    stopped_ = true;
    {
        Lock lock(mutex_);
        running_ = false;
        CloseFileLocked();
        for (auto& [id, item] : items_) {
            item.state = ItemState::StopByDispatch;
        }
        for (auto& [id, connection] : connections_) {
            connection->cancelled = true;
        }
        total_ = 0;
        written_ = 0;
        EndDownloadLocked(DownloadStatus::Failed, 0, 0);  // nothing when this start has ended already
        digests_.Close();
    }
    events_.Deliver();
    WakeDispatcher();
}

void DownloadEngine::CloseFileLocked() {
    LogPrintf("Download_CloseFile.\n");
    if (file_) {
        const int result = file_->Close();
        file_.reset();
        LogPrintf("CloseFile %d.\n", result);
    }
}

void DownloadEngine::NotifyLocked(std::int32_t event, std::int32_t a, std::int32_t b) {
    if (startOpen_) {
        events_.Post(event, a, b);
    }
}

// ------------------------------------------------------------ dispatcher

void DownloadEngine::RunDispatcher() {
    LogPrintf("Download_Dispatch Begining.\n");
    while (running_) {
        {
            std::unique_lock wait(wakeMutex_);
            wake_.wait_for(wait, std::chrono::milliseconds(config_.dispatchIntervalMs),
                           [this] { return !running_.load() || wakeRequested_; });
            wakeRequested_ = false;
        }
        if (!running_) {
            break;
        }
        DispatchPass();
    }
    LogPrintf("Download_Dispatch Endding.\n");
}

void DownloadEngine::DispatchPass() {
    {
        Lock lock(mutex_);
        if (!running_) {
            return;
        }
        threads_.ReapFinished();
        DispatchContext context;
        context.now = platform::GetTickCount32();
        context.total = total_;
        context.written = written_;
        context.connectionCount = connectionCount_;
        context.stallTimeMs = config_.stallTimeMs;
        context.takeoverSilenceMs = config_.takeoverSilenceMs;
        context.takeoverMinMs = config_.takeoverMinMs;
        context.maxRangeHandoffs = config_.maxRangeHandoffs;
        context.repairing = outcome_.repairing;
        context.benched = benched_;
        if (fallback_.usable) {
            context.fallbackUrl = fallback_.url;
        }
        const DispatchResult result = dispatcher_.RunPass(items_, context);
        usingFallback_ = usingFallback_ || result.usedFallback;
        benched_.insert(result.benched.begin(), result.benched.end());
        outcome_.fallbackEvents.insert(outcome_.fallbackEvents.end(), result.fallbackEvents.begin(),
                                       result.fallbackEvents.end());
        for (const auto& [id, connection] : connections_) {
            const DownloadItem& item = items_[id];
            if (item.hasTransfer && item.state != ItemState::Runing) {
                connection->cancelled = true;  // cut short or taken over: end it even if no data comes
            }
        }
        if (result.failed) {
            outcome_.curlError = result.curlError;
            outcome_.lastFailLink = result.failLink;
            FailDownloadLocked(result.error);
        } else {
            for (const std::int32_t id : result.newItems) {
                BeginDownloadItemLocked(id);
            }
            CheckStuckLocked();
        }
    }
    events_.Deliver();
}

void DownloadEngine::WakeDispatcher() {
    {
        std::lock_guard wake(wakeMutex_);
        wakeRequested_ = true;
    }
    wake_.notify_all();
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
    Lock lock(mutex_);
    snapshot.connectionCount = static_cast<std::int32_t>(connectionCount_);
    snapshot.totalSize = total_;
    snapshot.bytesWritten = written_;
    snapshot.items = items_;
    return S_OK;
}

DownloadStatus DownloadEngine::GetDownloadStatus() const { return Locked(outcome_.status); }
bool DownloadEngine::IsUsingFallback() const { return Locked(usingFallback_); }
std::int32_t DownloadEngine::GetErrorCode() const { return Locked(outcome_.error); }
std::string DownloadEngine::GetLastFailLink() const { return Locked(outcome_.lastFailLink); }
std::string DownloadEngine::GetRepairLink() const { return Locked(outcome_.repairLink); }
std::int32_t DownloadEngine::GetCurlError() const { return Locked(outcome_.curlError); }
std::vector<UrlCfg> DownloadEngine::GetAllUrlCfg() const { return Locked(allUrls_); }
std::vector<UrlCfg> DownloadEngine::GetUsedUrlCfg() const { return Locked(usedUrls_); }
std::vector<FallbackEvent> DownloadEngine::GetFallbackEvents() const { return Locked(outcome_.fallbackEvents); }
ProxySetting DownloadEngine::Proxy() const { return Locked(proxy_); }

void DownloadEngine::SetProxy(const ProxySetting& proxy) {
    Lock lock(mutex_);
    proxy_ = proxy;
}

bool DownloadEngine::IsFallback(const std::string& url) const {
    return IsFallbackUrl(config_, url);
}

double DownloadEngine::GetFallbackKilobytes() const {
    Lock lock(mutex_);
    return TrafficCounter::FallbackKilobytes(items_, config_);
}

std::vector<MirrorTraffic> DownloadEngine::GetMirrorTraffic() const {
    Lock lock(mutex_);
    return TrafficCounter::PerMirror(items_, usedUrls_, config_);
}
