#include "download/DispatchLoop.h"

#include <chrono>

#include "app/log/ILog.h"
#include "download/ConnectionPool.h"
#include "download/EventOutbox.h"
#include "download/WorkerThreads.h"
#include "platform/Tick.h"

DispatchLoop::DispatchLoop(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                           WorkerThreads& threads, ConnectionPool& connections)
    : config_(config), dispatcher_(config_), session_(session), events_(events), threads_(threads),
      connections_(connections) {}

void DispatchLoop::Run() {
    LogPrintf("Download_Dispatch Begining.\n");
    while (session_.running) {
        session_.WaitForDispatcherWake(std::chrono::milliseconds(config_.dispatchIntervalMs));
        if (!session_.running) {
            break;
        }
        DispatchPass();
    }
    LogPrintf("Download_Dispatch Endding.\n");
}

void DispatchLoop::DispatchPass() {
    {
        Lock lock(session_.mutex);
        if (!session_.running) {
            return;
        }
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
    events_.Deliver();
}
