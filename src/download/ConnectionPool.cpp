#include "download/ConnectionPool.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "app/log/ILog.h"
#include "download/CurlTransfer.h"
#include "download/DigestWorkers.h"
#include "download/EventOutbox.h"
#include "download/ItemProgress.h"
#include "download/WorkerThreads.h"
#include "platform/Tick.h"

namespace {

// Blocks waiting for their digest beyond which the writers wait: enough to
// keep the digest threads busy, few enough that the last block's check
// follows the last write closely.
constexpr std::size_t kMaxQueuedChecks = 4;

}  // namespace

ConnectionPool::ConnectionPool(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                               DigestWorkers& digests, WorkerThreads& threads)
    : config_(config), session_(session), events_(events), digests_(digests), threads_(threads) {}

void ConnectionPool::BeginDownloadItemLocked(std::int32_t id) {
    const auto found = session_.items.find(id);
    if (found == session_.items.end()) {
        return;
    }
    DownloadItem& item = found->second;
    if (!session_.running) {
        item.state = ItemState::StopByDispatch;  // stopped meanwhile: no new transfer
        return;
    }
    threads_.ReapFinished();
    auto connection = std::make_unique<Connection>();
    connection->id = id;
    connection->transfer = std::make_unique<CurlTransfer>(
        CurlTransfer::ForRange(config_, session_.proxy, item.url, item.current, item.end));
    if (!connection->transfer->IsValid()) {
        LogPrintf("Download_Internal Error : pItem curl == NULL.\n");
        item.state = ItemState::Fail;  // the dispatcher hands the range on
        item.result = CURLE_FAILED_INIT;
        return;
    }
    Connection* borrowed = connection.get();
    session_.connections[id] = std::move(connection);
    item.hasTransfer = true;
    const int thread = threads_.Start([this, borrowed] { RunConnection(borrowed); });
    if (thread == 0) {
        session_.connections.erase(id);
        item.hasTransfer = false;
        item.state = ItemState::Fail;
        item.result = CURLE_FAILED_INIT;
        return;
    }
    LogPrintf("Download_BeginDownloadItem : id(%d) thread(%d).\n", id, thread);
}

void ConnectionPool::RunConnection(Connection* connection) {
    const std::int32_t id = connection->id;
    const CurlTransfer::Sink sink = [this, connection](const char* data, std::size_t size) {
        return OnItemData(*connection, data, size);
    };
    const CurlTransfer::AbortCheck abort = [this, connection] {
        return !session_.running.load() || connection->cancelled.load();
    };
    const CURLcode result = connection->transfer->Perform(sink, abort);
    WritePending(*connection, true);  // before the item counts as ended, so no byte is missed
    const auto responseCode = static_cast<std::int32_t>(connection->transfer->ResponseCode());
    {
        // The dispatcher thread settles the item and releases the
        // connection: 'connection' may be gone once the lock is let go.
        Lock lock(session_.mutex);
        session_.endedTransfers.push_back(DownloadSession::EndedTransfer{id, result, responseCode});
    }
    session_.WakeForWork();
}

std::size_t ConnectionPool::OnItemData(Connection& connection, const char* data, std::size_t size) {
    std::int64_t offset = 0;
    std::size_t take = 0;
    {
        Lock lock(session_.mutex);
        // Bytes are claimed under the lock and written outside it: only this
        // connection writes what it claimed, and a cut, a split or a takeover
        // made before the write starts after them.
        DownloadItem& item = session_.items.at(connection.id);
        take = session_.running ? ItemProgress::Claim(item, size, offset) : 0;
        if (take == 0) {
            return 0;
        }
        const std::uint32_t now = platform::GetTickCount32();
        ItemProgress::RecordChunk(item, take, now);
        session_.bench.ServedData(item.url, now);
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

bool ConnectionPool::WritePending(Connection& connection, bool all) {
    ChunkBuffer& pending = connection.pending;
    const std::size_t ready = pending.Ready(all);
    if (ready == 0) {
        return true;
    }
    std::shared_ptr<DownloadFile> file;
    {
        Lock lock(session_.mutex);
        file = session_.file;
    }
    const std::int64_t offset = pending.Offset();
    const DownloadFile::WriteResult stored =
        file ? file->WriteAt(pending.Data(), ready, offset) : DownloadFile::WriteResult::Closed;
    const int writeError = errno;
    bool written = true;
    bool blocksQueued = false;
    {
        Lock lock(session_.mutex);
        if (stored != DownloadFile::WriteResult::Written) {
            // Closed means the download has ended; a failed write while it runs is a disk fault no mirror can mend.
            if (stored == DownloadFile::WriteResult::Failed && session_.running) {
                LogPrintf("Download_Write : writing %zu bytes at %lld failed, ID(%d).\n", ready,
                          static_cast<long long>(offset), connection.id);
                session_.failureFacts.RecordFileError(writeError);  // failure facts
                session_.RequestFailLocked(kDownloadExeError);  // the dispatcher thread ends the download
            }
            pending.Clear();
            written = false;
        } else {
            pending.Consume(ready);
            session_.written = std::min(session_.total, session_.written + static_cast<std::int64_t>(ready));
            if (session_.running) {
                session_.NotifyLocked(kEventProgress, Low32(session_.written), Low32(session_.total));
                const auto length = static_cast<std::int64_t>(ready);
                session_.blame.Wrote(offset, length, session_.items.at(connection.id).url);
                std::vector<std::size_t> complete;
                session_.ledger.Landed(offset, length, complete);
                for (const std::size_t block : complete) {
                    session_.blame.Completed(block);
                }
                session_.completeBlocks.insert(session_.completeBlocks.end(), complete.begin(), complete.end());
                blocksQueued = !complete.empty();
            }
        }
    }
    if (blocksQueued) {
        session_.WakeForWork();  // to their checks at once; woken after the lock, the thread need not wait for it
    }
    events_.Deliver();
    return written;
}
