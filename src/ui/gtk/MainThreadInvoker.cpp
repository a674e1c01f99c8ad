#include "ui/gtk/MainThreadInvoker.h"

#include <glib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>

#include "app/log/ILog.h"
#include "ui/gtk/GtkUi.h"

enum class CallState { Pending, Running, Done, Cancelled };

struct MainThreadInvoker::Call {
    std::mutex mutex;
    std::condition_variable changed;
    CallState state = CallState::Pending;
    // Borrowed from the waiting caller; only read while the state is Running,
    // and the caller does not return before it leaves Running.
    const std::function<void()>* work = nullptr;
};

namespace {

using CallPtr = std::shared_ptr<MainThreadInvoker::Call>;

// Calls travel to the main thread through this queue under our own lock, not
// as data attached to the idle source: GLib's own locking is invisible to the
// thread sanitizer, and a queue of our own keeps the hand-over checkable.
// Process-wide, made on first use and never destroyed, so an idle source
// queued at exit never finds it gone.
struct CallQueue {
    std::mutex mutex;
    std::deque<CallPtr> calls;
};

CallQueue& Queue() {
    static auto* queue = new CallQueue();
    return *queue;
}

void RunCall(const CallPtr& call) {
    {
        std::lock_guard lock(call->mutex);
        if (call->state != CallState::Pending) {
            return;  // cancelled before the main thread got here
        }
        call->state = CallState::Running;
    }
    (*call->work)();
    {
        std::lock_guard lock(call->mutex);
        call->state = CallState::Done;
    }
    call->changed.notify_all();
}

// One idle source per queued call; each takes the oldest call, so calls run
// in the order they were queued.
gboolean RunOldestCall(gpointer) {
    CallPtr call;
    {
        std::lock_guard lock(Queue().mutex);
        if (Queue().calls.empty()) {
            return G_SOURCE_REMOVE;
        }
        call = std::move(Queue().calls.front());
        Queue().calls.pop_front();
    }
    RunCall(call);
    return G_SOURCE_REMOVE;
}

// Cancels a call that has not started; a started one is left to finish.
void CancelIfPending(const CallPtr& call) {
    {
        std::lock_guard lock(call->mutex);
        if (call->state != CallState::Pending) {
            return;
        }
        call->state = CallState::Cancelled;
    }
    call->changed.notify_all();
}

}  // namespace

MainThreadInvoker::~MainThreadInvoker() {
    std::lock_guard lock(mutex_);
    for (auto& call : pending_) {
        CancelIfPending(call);
    }
    pending_.clear();
}

bool MainThreadInvoker::Run(const std::function<void()>& work, std::chrono::milliseconds pickupBound) {
    if (IsGtkMainThread()) {
        work();
        return true;
    }
    auto call = std::make_shared<Call>();
    call->work = &work;
    {
        std::lock_guard lock(mutex_);
        if (shutdown_) {
            LogPrintf("MainThreadInvoker: window closed, work from another thread dropped\n");
            return false;
        }
        pending_.push_back(call);
    }
    {
        std::lock_guard lock(Queue().mutex);
        Queue().calls.push_back(call);
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, RunOldestCall, nullptr, nullptr);

    bool ran = false;
    {
        std::unique_lock lock(call->mutex);
        const auto deadline = std::chrono::steady_clock::now() + pickupBound;
        call->changed.wait_until(lock, deadline, [&] { return call->state != CallState::Pending; });
        if (call->state == CallState::Pending) {
            call->state = CallState::Cancelled;
            LogPrintf("MainThreadInvoker: main thread did not pick up work within %lld ms\n",
                      static_cast<long long>(pickupBound.count()));
        }
        // Started work is waited for without a deadline: it runs on the main
        // thread, which is alive (it just picked the work up), and its end is
        // the work's own (see Run's contract).
        call->changed.wait(lock, [&] { return call->state == CallState::Done || call->state == CallState::Cancelled; });
        ran = call->state == CallState::Done;
    }
    std::lock_guard lock(mutex_);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), call), pending_.end());
    return ran;
}

void MainThreadInvoker::Shutdown() {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    for (auto& call : pending_) {
        CancelIfPending(call);
    }
}
