// The dispatcher thread of one start. It wakes as soon as work is queued
// for it and applies it: sends the blocks the connections completed to
// their check (BlockChecks) and starts the items waiting for a transfer (a
// block repair). Every dispatch interval (or at once when asked) it also
// runs a Dispatcher pass over the item table under the session lock and acts
// on it: cancels the transfers the pass cut short or took over, starts the
// ranges it created, and ends the download when a range can go nowhere. The
// decisions themselves are the Dispatcher's.
#pragma once

#include "download/DownloadConfig.h"
#include "download/DownloadSession.h"
#include "download/Dispatcher.h"

class BlockChecks;
class ConnectionPool;
class EventOutbox;
class WorkerThreads;

class DispatchLoop {
public:
    // Everything here is borrowed from the engine, which joins the
    // dispatcher thread before any of it goes.
    DispatchLoop(const DownloadConfig& config, DownloadSession& session, EventOutbox& events, WorkerThreads& threads,
                 ConnectionPool& connections, BlockChecks& checks);
    DispatchLoop(const DispatchLoop&) = delete;
    DispatchLoop& operator=(const DispatchLoop&) = delete;

    // The dispatcher thread's body: returns once the download no longer runs.
    void Run();

private:
    using Lock = DownloadSession::Lock;

    // One wake: the queued work, then a pass when pass is set.
    void Step(bool pass);
    void ApplyWorkLocked();
    void DispatchPassLocked();

    const DownloadConfig& config_;
    const Dispatcher dispatcher_;
    DownloadSession& session_;
    EventOutbox& events_;
    WorkerThreads& threads_;
    ConnectionPool& connections_;
    BlockChecks& checks_;
};
