#include "download/DownloadSession.h"

#include <utility>

#include "app/log/ILog.h"
#include "download/CurlTransfer.h"
#include "download/DigestWorkers.h"
#include "download/EventOutbox.h"
#include "platform/Tick.h"

DownloadSession::DownloadSession(EventOutbox& events, DigestWorkers& digests)
    : events_(events), digests_(digests), view_(std::make_shared<const EngineView>()) {}

DownloadSession::~DownloadSession() = default;

void DownloadSession::ResetLocked(const std::string& path) {
    stopped = false;
    running = true;
    startOpen = true;
    written = 0;
    total = 0;
    outcome = Outcome{};
    items.clear();
    connections.clear();
    bench.Reset(0, 0);
    failureFacts.Reset();
    checksInFlight = 0;
    completeBlocks.clear();
    checkResults.clear();
    repairBlocks.clear();
    endedTransfers.clear();
    ledger.Reset(0);
    blame.Reset(0);
    settling.clear();
    wholeChecked = false;
    downloadPath = path;
    firstItems.clear();
    stopRequested_ = false;
    OwnLocked();  // the thread that makes the start, until it hands over
    PublishLocked();
    {
        // The stop that ended an earlier start woke that start's dispatcher,
        // joined by now; left set, the wake would run this start's first
        // pass at once instead of after the interval.
        std::lock_guard wake(wakeMutex_);
        wakeRequested_ = false;
        workPosted_ = false;
    }
}

void DownloadSession::CheckStuckLocked() {
    if (!running || !startOpen || checksInFlight > 0 || !completeBlocks.empty() || !repairBlocks.empty() ||
        ledger.AllVerified()) {
        return;
    }
    for (const auto& [id, item] : items) {
        // A running transfer, or a range the dispatcher has yet to hand on.
        if (item.hasTransfer || (item.state == ItemState::Fail && item.current <= item.end)) {
            return;
        }
    }
    LogPrintf("Download_Dispatch : CheckHash download failed.\n");
    FailDownloadLocked(outcome.error == kNoError ? kCheckHashError : static_cast<DownloadError>(outcome.error));
}

// ------------------------------------------------------------- the end

void DownloadSession::EndDownloadLocked(DownloadStatus status, std::int32_t a, std::int32_t b) {
    if (!startOpen) {
        return;
    }
    startOpen = false;
    running = false;
    outcome.status = status;
    CloseFileLocked();
    digests_.Close();
    const std::uint32_t now = platform::GetTickCount32();
    for (auto& [id, item] : items) {
        // No item may look busy once the download is over: a range that has
        // all its bytes succeeded, any other running one was cut short.
        if (item.state == ItemState::Runing) {
            item.state = item.current > item.end ? ItemState::Succeed : ItemState::StopByDispatch;
            if (!item.hasTransfer && item.endTick == 0) {
                item.endTick = now;
            }
        }
    }
    for (auto& [id, connection] : connections) {
        connection->cancelled = true;
    }
    // Transfers still running end after the end event, when no event may
    // follow: every started item gets its one item-ended event now, in the
    // state the end gave it.
    for (const auto& [id, item] : items) {
        if (item.hasTransfer) {
            events_.Post(kEventItemEnded, id, static_cast<std::int32_t>(item.state));
        }
    }
    events_.Post(status == DownloadStatus::Finished ? kEventFinished : kEventFailed, a, b);
    // Published before the end event is delivered: a getter called from it
    // (or after StopDownload returns) sees the state it announces.
    PublishLocked();
    ended_.notify_all();
    WakeDispatcher();
}

void DownloadSession::FailDownloadLocked(DownloadError error) {
    if (!startOpen) {
        return;  // the first end stands: a later failure must not rewrite what the getters show
    }
    outcome.error = error;
    EndDownloadLocked(DownloadStatus::Failed, Low32(written), Low32(total));
}

bool DownloadSession::ApplyStopRequestLocked() {
    // A stop whose request this owner has not seen (stopped and not
    // running) cannot be lost either.
    const bool stop = stopRequested_ || (stopped && !running);
    stopRequested_ = false;
    if (startOpen && stop) {
        EndByStopLocked();
    }
    return !startOpen;
}

void DownloadSession::EndByStopLocked() {
    running = false;
    CloseFileLocked();
    for (auto& [id, item] : items) {
        item.state = ItemState::StopByDispatch;
    }
    for (auto& [id, connection] : connections) {
        connection->cancelled = true;
    }
    total = 0;
    written = 0;
    EndDownloadLocked(DownloadStatus::Failed, 0, 0);
    digests_.Close();
}

void DownloadSession::OwnLocked() {
    owner_ = std::this_thread::get_id();
}

void DownloadSession::HandOverLocked() {
    owner_ = std::thread::id();
}

void DownloadSession::StopDownload() {
    stopped = true;
    {
        Lock lock(mutex);
        if (startOpen) {
            // Posted before the running flag is cleared, both under the lock:
            // an owner that sees the flag cleared also finds the request.
            stopRequested_ = true;
            running = false;
            if (owner_ == std::this_thread::get_id()) {
                ApplyStopRequestLocked();  // from the owner's own callback: it is the owner
            } else {
                WakeDispatcher();
                ended_.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return !startOpen; });
            }
        }
        running = false;
    }
    // The end's events, if the owner has not delivered them yet: none of this
    // start's events follows the return.
    events_.Deliver();
    WakeDispatcher();
}

std::shared_ptr<const EngineView> DownloadSession::View() const {
    std::lock_guard lock(viewMutex_);
    return view_;
}

void DownloadSession::PublishLocked() {
    auto view = std::make_shared<EngineView>();
    view->outcome = outcome;
    view->usingFallback = usingFallback;
    view->allUrls = allUrls;
    view->usedUrls = usedUrls;
    view->info.connectionCount = static_cast<std::int32_t>(connectionCount);
    view->info.totalSize = total;
    view->info.bytesWritten = written;
    view->info.items = items;
    std::shared_ptr<const EngineView> previous;
    {
        std::lock_guard swap(viewMutex_);
        previous = std::exchange(view_, std::move(view));
    }
    // The previous view goes here, outside the view's mutex, unless a getter still reads it.
}

void DownloadSession::CloseFileLocked() {
    LogPrintf("Download_CloseFile.\n");
    if (file) {
        const int result = file->Close();
        file.reset();
        LogPrintf("CloseFile %d.\n", result);
    }
}

void DownloadSession::NotifyLocked(std::int32_t event, std::int32_t a, std::int32_t b) {
    if (startOpen) {
        events_.Post(event, a, b);
    }
}

// ------------------------------------------------------- dispatcher wake

void DownloadSession::WakeDispatcher() {
    {
        std::lock_guard wake(wakeMutex_);
        wakeRequested_ = true;
    }
    wake_.notify_all();
}

void DownloadSession::WakeForWork() {
    {
        std::lock_guard wake(wakeMutex_);
        workPosted_ = true;
    }
    wake_.notify_all();
}

bool DownloadSession::WaitForDispatcherWake(std::chrono::milliseconds interval) {
    std::unique_lock wait(wakeMutex_);
    // Every way a start ends asks for a pass, so no wait outlasts it.
    wake_.wait_for(wait, interval, [this] { return wakeRequested_ || workPosted_; });
    const bool passDue = wakeRequested_;
    wakeRequested_ = false;
    workPosted_ = false;
    return passDue;
}
