// The engine's transfers: one libcurl transfer per range, each on its own
// connection thread, writing its bytes straight into the final file at
// their offset. A connection claims its bytes from its RangeCursor and
// posts each write it made to the dispatcher thread (LandedQueue), which
// counts it, sends the blocks it completed to their check and posts the
// progress event; a transfer that returns is queued for the dispatcher
// thread too, after its last write, and that thread settles its item and
// releases the connection. A connection's thread never touches the item
// table, the block ledger or the counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "download/DownloadConfig.h"
#include "download/DownloadSession.h"
#include "download/ItemProgress.h"
#include "download/LandedQueue.h"

class DigestWorkers;
class WorkerThreads;

class ConnectionPool {
public:
    // Everything here is borrowed from the engine, which joins the
    // connection threads before any of it goes.
    ConnectionPool(const DownloadConfig& config, DownloadSession& session, DigestWorkers& digests,
                   WorkerThreads& threads);
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Starts the transfer of item's range on a connection thread of its own
    // and says how that went; the item itself is the caller's to update
    // (ItemProgress::Begun). The session lock is held.
    TransferStart BeginTransferLocked(const DownloadItem& item);

    // On the dispatcher thread: the writes the connections made since the
    // last call, oldest first.
    std::vector<LandedData> TakeLanded() { return landed_.Take(); }

private:
    using Connection = DownloadSession::Connection;
    using Lock = DownloadSession::Lock;

    void RunConnection(Connection* connection);
    std::size_t OnItemData(Connection& connection, const char* data, std::size_t size);
    // Writes the connection's pending bytes that are due (all of them when
    // all is set) and posts the write. False when they could not be written.
    bool WritePending(Connection& connection, bool all);

    const DownloadConfig& config_;
    DownloadSession& session_;
    DigestWorkers& digests_;
    WorkerThreads& threads_;
    LandedQueue landed_;
};
