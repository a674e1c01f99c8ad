#include "download/DispatchLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "app/log/ILog.h"
#include "download/BlockChecks.h"
#include "download/BlockRepair.h"
#include "download/BlockVerifier.h"
#include "download/ConnectionPool.h"
#include "download/CurlTransfer.h"
#include "download/EventOutbox.h"
#include "download/ItemProgress.h"
#include "download/LandedQueue.h"
#include "download/MirrorUrl.h"
#include "download/WorkerThreads.h"
#include "platform/Tick.h"

DispatchLoop::DispatchLoop(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                           WorkerThreads& threads, ConnectionPool& connections, BlockChecks& checks)
    : config_(config), dispatcher_(config_), session_(session), events_(events), threads_(threads),
      connections_(connections), checks_(checks) {}

namespace {

// While transfers run, the getters see their progress at least this often.
constexpr std::chrono::milliseconds kPublishInterval(100);
// Events another thread's delivery left queued are tried again this soon.
constexpr std::chrono::milliseconds kRedeliverWait(5);

}  // namespace

void DispatchLoop::Run() {
    using Clock = std::chrono::steady_clock;
    LogPrintf("Download_Dispatch Begining.\n");
    AdoptFirstItems();
    const std::chrono::milliseconds interval(config_.dispatchIntervalMs);
    // Work wakes the thread often (every block completed); the passes keep
    // their own pace, at the interval or when one is asked for.
    Clock::time_point nextPass = Clock::now() + interval;
    while (session_.running) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextPass - Clock::now());
        auto wait = std::min(std::max(left, std::chrono::milliseconds(0)), kPublishInterval);
        if (undelivered_) {
            wait = std::min(wait, kRedeliverWait);
        }
        bool pass = session_.WaitForDispatcherWake(wait);
        if (!session_.running) {
            break;
        }
        pass = pass || Clock::now() >= nextPass;
        pass = Step(pass);
        if (pass) {
            nextPass = Clock::now() + interval;
        }
    }
    // The download has ended (or a stop asks this thread to end it); its
    // transfers end within a poll of their abort check, and their items are
    // settled here as while it ran.
    for (;;) {
        SettleEnded();
        if (undelivered_) {
            DeliverEvents();
        }
        {
            Lock lock(session_.mutex);
            if (session_.connections.empty()) {
                break;
            }
        }
        session_.WaitForDispatcherWake(undelivered_ ? kRedeliverWait : interval);
    }
    events_.Deliver();  // nothing of this start is left queued once the thread is gone
    LogPrintf("Download_Dispatch Endding.\n");
}

void DispatchLoop::AdoptFirstItems() {
    {
        Lock lock(session_.mutex);
        session_.OwnLocked();
        session_.items = std::move(session_.firstItems);
        session_.firstItems.clear();
        if (!session_.ApplyStopRequestLocked()) {
            for (auto& [id, item] : session_.items) {
                ItemProgress::Begun(item, connections_.BeginTransferLocked(item));
            }
            if (session_.items.empty()) {
                // An empty file: nothing to fetch, only to verify.
                checks_.CheckBlocksLocked({});
            }
        }
        session_.PublishLocked();
    }
    DeliverEvents();
}

void DispatchLoop::DeliverEvents() {
    undelivered_ = !events_.TryDeliver();
}

bool DispatchLoop::Step(bool pass) {
    // A connection that ends is replaced at once (a split, a hand-off, a takeover).
    const bool ended = SettleEnded();
    pass = pass || (ended && config_.dispatchWhenIdle);
    {
        Lock lock(session_.mutex);
        if (!session_.running) {
            return pass;
        }
        ApplyWorkLocked();
        // The work may have ended the download (its last block verified, or a
        // repair that cannot be made): a pass over an ended start could only
        // overwrite the outcome it ended with.
        if (session_.running) {
            if (pass) {
                DispatchPassLocked();
            } else {
                session_.CheckStuckLocked();
            }
        }
        session_.PublishLocked();
    }
    DeliverEvents();
    return pass;
}

bool DispatchLoop::SettleEnded() {
    struct Ended {
        std::int32_t id;
        std::int32_t code;
        ItemState state;
    };
    std::vector<Ended> ended;
    {
        Lock lock(session_.mutex);
        // A stop another thread asked for ends the start first, before
        // anything of a transfer that ended for it is counted.
        const bool wasOpen = session_.startOpen;
        const bool endedNow = session_.ApplyStopRequestLocked() && wasOpen;
        const std::vector<DownloadSession::EndedTransfer> transfers = std::move(session_.endedTransfers);
        session_.endedTransfers.clear();
        // Taken after the ended transfers: a connection posts its last write
        // before its end, so every byte of those is counted before they settle.
        const std::vector<LandedData> landed = connections_.TakeLanded();
        SyncItemsLocked();
        ApplyLandedLocked(landed);
        for (const DownloadSession::EndedTransfer& transfer : transfers) {
            const auto found = session_.items.find(transfer.id);
            if (found == session_.items.end()) {
                continue;
            }
            DownloadItem& item = found->second;
            const std::uint32_t now = platform::GetTickCount32();
            ItemProgress::Settle(item, transfer.result, now);
            if (item.result != CURLE_OK && item.state == ItemState::Fail && session_.running) {  // failure facts
                session_.failureFacts.RecordAnswer(item.url, item.result, transfer.responseCode);
            }
            if (item.state == ItemState::Fail && item.current <= item.end && session_.running) {
                session_.bench.Bench(item.url, now);  // not chosen again until it has served data steadily
            }
            LogPrintf("Download_CheckFinish.\n");
            session_.NotifyLocked(kEventItemEnded, transfer.id, static_cast<std::int32_t>(item.state));
            for (const auto& [otherId, other] : session_.items) {
                if (other.hasTransfer) {
                    LogPrintf("Download_CheckFinish : continue. now wait (%d).\n", otherId);
                    break;
                }
            }
            session_.CheckStuckLocked();
            session_.connections.erase(transfer.id);  // frees the transfer and its buffer
            ended.push_back(Ended{transfer.id, item.result, item.state});
        }
        if (!endedNow && ended.empty() && landed.empty()) {
            return false;
        }
        session_.PublishLocked();
    }
    DeliverEvents();  // the progress of the writes too
    if (ended.empty()) {
        return false;
    }
    for (const Ended& item : ended) {
        if (item.code == 0 || item.state == ItemState::StopByDispatch) {
            LogPrintf("Download_Internal Finish (%d).\n", item.id);
        } else {
            LogPrintf("Download_Internal ERROR ID(%d), Result(%d).\n", item.id, item.code);
        }
    }
    return true;
}

void DispatchLoop::SyncItemsLocked() {
    struct Served {
        std::uint32_t tick;
        const std::string* url;
    };
    std::vector<Served> served;
    for (const auto& [id, connection] : session_.connections) {
        const auto found = session_.items.find(id);
        if (found == session_.items.end()) {
            continue;
        }
        DownloadItem& item = found->second;
        const RangeCursor::Progress progress = connection->cursor.Read();
        static_cast<ItemPace&>(item) = progress.pace;
        if (progress.served) {
            served.push_back(Served{progress.firstServed, &item.url});
            served.push_back(Served{progress.lastServed, &item.url});
        }
    }
    if (!session_.running) {
        return;
    }
    // The bench judges a mirror by the gaps in its data across all its
    // connections: their chunks are told to it in the order they came.
    std::stable_sort(served.begin(), served.end(), [](const Served& a, const Served& b) {
        return static_cast<std::int32_t>(a.tick - b.tick) < 0;
    });
    for (const Served& data : served) {
        session_.bench.ServedData(*data.url, data.tick);
    }
}

void DispatchLoop::ApplyLandedLocked(const std::vector<LandedData>& landed) {
    for (const LandedData& data : landed) {
        if (data.failed) {
            // A failed write while the download runs is a disk fault no mirror can mend.
            if (session_.running) {
                LogPrintf("Download_Write : writing %zu bytes at %lld failed, ID(%d).\n",
                          static_cast<std::size_t>(data.length), static_cast<long long>(data.offset), data.id);
                session_.failureFacts.RecordFileError(data.error);  // failure facts
                session_.FailDownloadLocked(kDownloadExeError);
            }
            continue;
        }
        session_.written = std::min(session_.total, session_.written + data.length);
        if (!session_.running) {
            continue;
        }
        session_.NotifyLocked(kEventProgress, Low32(session_.written), Low32(session_.total));
        const auto item = session_.items.find(data.id);
        if (item != session_.items.end()) {
            session_.blame.Wrote(data.offset, data.length, item->second.url);
        }
        std::vector<std::size_t> complete;
        session_.ledger.Landed(data.offset, data.length, complete);
        for (const std::size_t block : complete) {
            session_.blame.Completed(block);
        }
        // To their checks in this very wake (ApplyWorkLocked).
        session_.completeBlocks.insert(session_.completeBlocks.end(), complete.begin(), complete.end());
    }
}

void DispatchLoop::ApplyWorkLocked() {
    const std::vector<std::size_t> blocks = std::move(session_.completeBlocks);
    session_.completeBlocks.clear();
    if (!blocks.empty()) {
        checks_.CheckBlocksLocked(blocks);
    }
    checks_.ApplyResultsLocked();
    const std::vector<std::size_t> repairs = std::move(session_.repairBlocks);
    session_.repairBlocks.clear();
    for (const std::size_t block : repairs) {
        if (!session_.running) {
            break;
        }
        RepairBlockLocked(block);
    }
}

void DispatchLoop::RepairBlockLocked(std::size_t block) {
    const BadBlock bounds = BlockVerifier::Bounds(block, session_.request.size);
    RepairContext context;
    context.now = platform::GetTickCount32();
    context.maxRepairs = config_.maxBlockRepairs;
    context.benched = session_.bench.Benched();
    context.wrongWriters = session_.blame.WrongWriters(block);
    const std::set<std::string> distrusted = session_.bench.Distrusted();
    context.wrongWriters.insert(distrusted.begin(), distrusted.end());
    if (session_.fallback.usable) {
        context.fallbackUrl = session_.fallback.url;
    }
    // Copies from mirrors now known to serve wrong data do not count toward the limit.
    const int repairs = std::max(session_.blame.CountedFailures(block) - 1, 0);
    const RepairPlan plan = BlockRepair::Plan(session_.items, bounds, repairs, context);
    if (plan.verdict == RepairVerdict::TooManyRepairs) {
        LogPrintf("Download_RepairData : block(%zu) still differs after %d repairs.\n", block,
                  session_.ledger.Repairs(block));
        session_.FailDownloadLocked(kRepairFailError);
        return;
    }
    if (plan.verdict == RepairVerdict::NoMirror) {
        LogPrintf("Download_RepairData : GetBestURL error, start(%lld), end(%lld).\n",
                  static_cast<long long>(bounds.first), static_cast<long long>(bounds.last));
        session_.outcome.repairLink.clear();
        session_.FailDownloadLocked(kRepairFailError);  // this block cannot be fetched again: the file cannot verify
        return;
    }
    session_.outcome.repairing = true;
    session_.outcome.repairLink = plan.url;
    session_.usingFallback = session_.usingFallback || IsFallbackUrl(config_, plan.url);
    if (plan.fallbackEvent) {
        session_.outcome.fallbackEvents.push_back(*plan.fallbackEvent);
    }
    session_.ledger.Refill(block);
    const std::int32_t id =
        Dispatcher::AddItem(session_.items, plan.model, bounds.first, bounds.last, plan.url, context.now);
    DownloadItem& item = session_.items.at(id);
    item.handoffs = 0;
    LogPrintf("Download_RepairData : GetBestURL Info, start(%lld), end(%lld), ID(%d).\n",
              static_cast<long long>(bounds.first), static_cast<long long>(bounds.last), id);
    ItemProgress::Begun(item, connections_.BeginTransferLocked(item));
}

void DispatchLoop::DispatchPassLocked() {
    threads_.ReapFinished();
    SyncItemsLocked();
    DispatchContext context;
    context.now = platform::GetTickCount32();
    context.total = session_.total;
    context.written = session_.written;
    context.connectionCount = session_.connectionCount;
    context.stallTimeMs = config_.stallTimeMs;
    context.takeoverSilenceMs = config_.takeoverSilenceMs;
    context.takeoverMinMs = config_.takeoverMinMs;
    context.maxRangeHandoffs = config_.maxRangeHandoffs;
    context.repairing = session_.outcome.repairing;
    context.benched = session_.bench.Benched();
    context.distrusted = session_.bench.Distrusted();
    context.recentlySilent = session_.bench.RecentlySilent(context.now);
    context.wrongWriters = session_.blame.AllWrongWriters();
    if (session_.fallback.usable) {
        context.fallbackUrl = session_.fallback.url;
    }
    const DispatchResult result = dispatcher_.RunPass(session_.items, context);
    session_.usingFallback = session_.usingFallback || result.usedFallback;
    for (const std::string& url : result.silent) {
        session_.bench.FellSilent(url, context.now);
    }
    for (const std::string& url : result.benched) {
        session_.bench.Bench(url, context.now);
    }
    session_.outcome.fallbackEvents.insert(session_.outcome.fallbackEvents.end(), result.fallbackEvents.begin(),
                                           result.fallbackEvents.end());
    std::set<std::int32_t> emptied;
    for (const auto& [id, connection] : session_.connections) {
        DownloadItem& item = session_.items.at(id);
        // The cuts take effect: a connection that claimed past its new end
        // meanwhile keeps those bytes, and the ranges made from them start after them.
        const std::int64_t held = connection->cursor.LowerEnd(item.end);
        if (held > item.end) {
            for (const std::int32_t none : ItemProgress::KeepClaimed(session_.items, id, held, result.newItems)) {
                LogPrintf("Download_Dispatch : ID(%d) is not begun: ID(%d) had fetched its bytes meanwhile.\n",
                          none, id);
                emptied.insert(none);
            }
        }
        if (item.hasTransfer && item.state != ItemState::Runing) {
            connection->cancelled = true;  // cut short or taken over: end it even if no data comes
        }
    }
    if (result.failed) {
        session_.outcome.curlError = result.curlError;
        session_.outcome.lastFailLink = result.failLink;
        session_.FailDownloadLocked(result.error);
    } else {
        for (const std::int32_t id : result.newItems) {
            if (emptied.count(id) == 0) {
                DownloadItem& item = session_.items.at(id);
                ItemProgress::Begun(item, connections_.BeginTransferLocked(item));
            }
        }
        session_.CheckStuckLocked();
    }
}
