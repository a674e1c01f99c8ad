// The engine's transfers: one libcurl transfer per range, each on its own
// connection thread, writing its bytes straight into the final file at
// their offset and counting them in the block ledger. A block that becomes
// complete on disk is queued for the dispatcher thread, which sends it to its
// check at once; a transfer that returns is queued for the dispatcher
// thread too, which settles its item and releases the connection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "download/DownloadConfig.h"
#include "download/DownloadSession.h"

class DigestWorkers;
class EventOutbox;
class WorkerThreads;

class ConnectionPool {
public:
    // Everything here is borrowed from the engine, which joins the
    // connection threads before any of it goes.
    ConnectionPool(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                   DigestWorkers& digests, WorkerThreads& threads);
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Starts the transfer of item id on a connection thread of its own. The
    // session lock is held.
    void BeginDownloadItemLocked(std::int32_t id);

private:
    using Connection = DownloadSession::Connection;
    using Lock = DownloadSession::Lock;

    void RunConnection(Connection* connection);
    std::size_t OnItemData(Connection& connection, const char* data, std::size_t size);
    // Writes the connection's pending bytes that are due (all of them when
    // all is set) and counts them. False when they could not be written.
    bool WritePending(Connection& connection, bool all);

    const DownloadConfig& config_;
    DownloadSession& session_;
    EventOutbox& events_;
    DigestWorkers& digests_;
    WorkerThreads& threads_;
};
