#include "download/ConnectionPool.h"

#include <cerrno>

#include "app/log/ILog.h"
#include "download/CurlTransfer.h"
#include "download/DigestWorkers.h"
#include "download/WorkerThreads.h"
#include "platform/Tick.h"

namespace {

// Blocks waiting for their digest beyond which the writers wait: enough to
// keep the digest threads busy, few enough that the last block's check
// follows the last write closely.
constexpr std::size_t kMaxQueuedChecks = 4;

}  // namespace

ConnectionPool::ConnectionPool(const DownloadConfig& config, DownloadSession& session, DigestWorkers& digests,
                               WorkerThreads& threads)
    : config_(config), session_(session), digests_(digests), threads_(threads) {}

TransferStart ConnectionPool::BeginTransferLocked(const DownloadItem& item) {
    if (!session_.running) {
        return TransferStart::Stopped;
    }
    threads_.ReapFinished();
    auto connection = std::make_unique<Connection>();
    connection->id = item.id;
    connection->transfer = std::make_unique<CurlTransfer>(
        CurlTransfer::ForRange(config_, session_.proxy, item.url, item.current, item.end));
    if (!connection->transfer->IsValid()) {
        LogPrintf("Download_Internal Error : pItem curl == NULL.\n");
        return TransferStart::Failed;
    }
    connection->cursor.Begin(item);
    connection->file = session_.file;
    Connection* borrowed = connection.get();
    session_.connections[item.id] = std::move(connection);
    const int thread = threads_.Start([this, borrowed] { RunConnection(borrowed); });
    if (thread == 0) {
        session_.connections.erase(item.id);
        return TransferStart::Failed;
    }
    LogPrintf("Download_BeginDownloadItem : id(%d) thread(%d).\n", item.id, thread);
    return TransferStart::Started;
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
    // Posted before the end, so the dispatcher thread counts every byte
    // before it settles the item.
    WritePending(*connection, true);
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
    // Bytes are claimed from the cursor and written outside its lock: only
    // this connection writes what it claimed, and a cut, a split or a
    // takeover the dispatcher thread makes gives away only bytes after them.
    std::int64_t offset = 0;
    const std::size_t take =
        session_.running ? connection.cursor.Claim(size, platform::GetTickCount32(), offset) : 0;
    if (take == 0) {
        return 0;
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
    const std::int64_t offset = pending.Offset();
    const DownloadFile::WriteResult stored = connection.file
                                                 ? connection.file->WriteAt(pending.Data(), ready, offset)
                                                 : DownloadFile::WriteResult::Closed;
    const int writeError = errno;
    if (stored == DownloadFile::WriteResult::Closed) {
        pending.Clear();  // the download has ended: nothing to count
        return false;
    }
    LandedData landed;
    landed.id = connection.id;
    landed.offset = offset;
    landed.length = static_cast<std::int64_t>(ready);
    landed.failed = stored == DownloadFile::WriteResult::Failed;
    landed.error = landed.failed ? writeError : 0;
    if (landed.failed) {
        pending.Clear();
    } else {
        pending.Consume(ready);
    }
    // A download that ends needs no room kept: its dispatcher thread drains the queue until the last connection ends.
    if (landed_.Post(landed, [this] { return session_.running.load(); })) {
        session_.WakeForWork();
    }
    return !landed.failed;
}
