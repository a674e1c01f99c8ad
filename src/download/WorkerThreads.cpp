/*
 * Keeps each started thread with a shared done flag that its lambda sets after body returns, so
 * ReapFinished joins only threads past their body while JoinAll drains the whole list. Both take
 * entries out of workers_ under mutex_ and join outside it, so a thread that starts another while
 * being joined does not block on mutex_.
 */
#include "download/WorkerThreads.h"

#include <system_error>

#include "app/log/ILog.h"
#include "download/EngineReaper.h"

namespace {

// Shared by every WorkerThreads object in the process.
std::atomic<int> gThreadNumber{0};

}  // namespace

WorkerThreads::~WorkerThreads() {
    JoinAll();
}

int WorkerThreads::Start(std::function<void()> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread;
    try {
        thread = std::thread([body = std::move(body), done] {
            body();
            done->store(true);
        });
    } catch (const std::system_error&) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    workers_.push_back(Worker{std::move(thread), std::move(done)});
    // The thread already runs here; a body that ends before this push still leaves done set for a
    // later reap.
    return ++gThreadNumber;
}

void WorkerThreads::ReapFinished() {
    std::list<Worker> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            // std::thread::join throws when called on the calling thread itself, so that entry
            // stays.
            if (it->done->load() && it->thread.get_id() != std::this_thread::get_id()) {
                finished.splice(finished.end(), workers_, it);
            }
            it = next;
        }
    }
    for (Worker& worker : finished) {
        worker.thread.join();
    }
}

void WorkerThreads::JoinAll() {
    for (;;) {
        std::list<Worker> all;
        {
            std::lock_guard lock(mutex_);
            // Repeats until the list stays empty, since threads joined in one pass may have
            // started others.
            all.swap(workers_);
        }
        if (all.empty()) {
            return;
        }
        for (Worker& worker : all) {
            if (worker.thread.get_id() != std::this_thread::get_id()) {
                worker.thread.join();
                continue;
            }
            // The engine never waits for its own threads on one of them (a
            // destroy or restart from its callback is refused); should it
            // happen anyway, the thread is joined elsewhere, never left to run
            // unowned.
            LogPrintf("WorkerThreads : a thread was asked to wait for itself; it is joined by the reaper.\n");
            EngineReaper::Post([thread = std::make_shared<std::thread>(std::move(worker.thread))] { thread->join(); });
        }
    }
}
