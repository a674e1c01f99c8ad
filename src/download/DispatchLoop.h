// The dispatcher thread of one start, the only writer of the item table,
// which owns the start from its first act (it adopts the first ranges the
// launch cut as the item table and starts their transfers) to its end: it
// applies a stop another thread asked for before anything else,
// and publishes the view the getters read after every step (and at least
// every tenth of a second, for the transfers' progress). It wakes as soon as
// work is queued for it and applies it: counts the writes the connections
// made (the bytes written, the progress event, the blame, the ledger, a failed
// write ending the download), settles the items whose transfer returned (and
// releases their connections), sends the blocks the writes completed to their
// check (BlockChecks), applies the answers of the checks (the
// ledger, the blame, the bench, the settling blocks, the end of the
// download; BlockChecks decides), and adds and starts the item that fetches
// a block that failed its check again (BlockRepair plans it). A download
// with nothing to fetch still gets the thread, to apply its file's check. Once the
// download has ended it stays until the last transfer has returned and its
// item is settled. Every dispatch interval (or at once when asked) it also
// runs a Dispatcher pass over the item table under the session lock and acts
// on it: lowers the ends of the ranges it cut (on their connections'
// cursors), cancels the transfers the pass cut short or took over, starts the
// ranges it created, and ends the download when a range can go nowhere. The
// decisions themselves are the Dispatcher's, made over items brought up to
// date from the cursors just before.
#pragma once

#include "download/DownloadConfig.h"
#include "download/DownloadSession.h"
#include "download/Dispatcher.h"
#include "download/LandedQueue.h"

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

    // The first act: takes the start over from the thread that made it,
    // adopts its first ranges as the item table and starts their transfers.
    void AdoptFirstItems();
    // Delivers the queued events unless another thread is delivering.
    void DeliverEvents();
    // One wake: the queued work, then a pass when pass is set or a
    // connection ended. True when a pass ran.
    bool Step(bool pass);
    // Counts the writes the connections made and settles the items whose
    // transfers returned; true when there were any of those.
    bool SettleEnded();
    // Brings the items of the running connections up to date from their
    // cursors (position and pace), and tells the bench the data they served.
    void SyncItemsLocked();
    // Counts writes: the bytes written, the progress event, the blame, the
    // ledger, and the blocks they completed for their check.
    void ApplyLandedLocked(const std::vector<LandedData>& landed);
    void ApplyWorkLocked();
    // Adds and starts the item that fetches block again, or ends the
    // download when no mirror may or the block was fetched too often.
    void RepairBlockLocked(std::size_t block);
    void DispatchPassLocked();

    const DownloadConfig& config_;
    const Dispatcher dispatcher_;
    DownloadSession& session_;
    EventOutbox& events_;
    WorkerThreads& threads_;
    ConnectionPool& connections_;
    BlockChecks& checks_;
    bool undelivered_ = false;  // events were left queued behind another thread's delivery
};
