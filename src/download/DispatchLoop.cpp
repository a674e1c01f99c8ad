#include "download/DispatchLoop.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/log/ILog.h"
#include "download/BlockChecks.h"
#include "download/ConnectionPool.h"
#include "download/EventOutbox.h"
#include "download/WorkerThreads.h"
#include "platform/Tick.h"

DispatchLoop::DispatchLoop(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                           WorkerThreads& threads, ConnectionPool& connections, BlockChecks& checks)
    : config_(config), dispatcher_(config_), session_(session), events_(events), threads_(threads),
      connections_(connections), checks_(checks) {}

void DispatchLoop::Run() {
    using Clock = std::chrono::steady_clock;
    LogPrintf("Download_Dispatch Begining.\n");
    const std::chrono::milliseconds interval(config_.dispatchIntervalMs);
    // Work wakes the thread often (every block completed); the passes keep
    // their own pace, at the interval or when one is asked for.
    Clock::time_point nextPass = Clock::now() + interval;
    while (session_.running) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextPass - Clock::now());
        bool pass = session_.WaitForDispatcherWake(std::max(left, std::chrono::milliseconds(0)));
        if (!session_.running) {
            break;
        }
        pass = pass || Clock::now() >= nextPass;
        Step(pass);
        if (pass) {
            nextPass = Clock::now() + interval;
        }
    }
    LogPrintf("Download_Dispatch Endding.\n");
}

void DispatchLoop::Step(bool pass) {
    {
        Lock lock(session_.mutex);
        if (!session_.running) {
            return;
        }
        ApplyWorkLocked();
        if (pass) {
            DispatchPassLocked();
        } else {
            session_.CheckStuckLocked();
        }
    }
    events_.Deliver();
}

void DispatchLoop::ApplyWorkLocked() {
    const std::vector<std::size_t> blocks = std::move(session_.completeBlocks);
    session_.completeBlocks.clear();
    if (!blocks.empty()) {
        checks_.CheckBlocksLocked(blocks);
    }
    const std::vector<std::int32_t> waiting = std::move(session_.waitingItems);
    session_.waitingItems.clear();
    for (const std::int32_t id : waiting) {
        connections_.BeginDownloadItemLocked(id);
    }
}

void DispatchLoop::DispatchPassLocked() {
    threads_.ReapFinished();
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
    context.wrongWriters = session_.blame.AllWrongWriters();
    if (session_.fallback.usable) {
        context.fallbackUrl = session_.fallback.url;
    }
    const DispatchResult result = dispatcher_.RunPass(session_.items, context);
    session_.usingFallback = session_.usingFallback || result.usedFallback;
    for (const std::string& url : result.benched) {
        session_.bench.Bench(url, context.now);
    }
    session_.outcome.fallbackEvents.insert(session_.outcome.fallbackEvents.end(), result.fallbackEvents.begin(),
                                           result.fallbackEvents.end());
    for (const auto& [id, connection] : session_.connections) {
        const DownloadItem& item = session_.items.at(id);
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
            connections_.BeginDownloadItemLocked(id);
        }
        session_.CheckStuckLocked();
    }
}
