/*
 * Runs queued jobs on a few threads that share one mutex-guarded deque. Open clears the queue,
 * marks it open and starts threads that each loop in Run. Post appends a job and wakes one thread;
 * Run pops it and signals taken_ so WaitForRoom callers can move on. Close clears the queue and
 * wakes everyone, and each thread then leaves Run.
 */
#include "download/DigestWorkers.h"

#include <algorithm>
#include <new>
#include <thread>

#include "download/DownloadTypes.h"
#include "download/WorkerThreads.h"

DigestWorkers::~DigestWorkers() {
    Close();
}

int DigestWorkers::ThreadsForThisMachine() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0, which clamps to 1; 8 cores clamp to kMaxThreads, 4.
    return std::clamp(static_cast<int>(cores), 1, kMaxThreads);
}

bool DigestWorkers::Open(WorkerThreads& threads, int wanted) {
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        open_ = true;
    }
    int started = 0;
    for (int i = 0; i < std::clamp(wanted, 1, kMaxThreads); ++i) {
        // Only nonzero returns from Start are counted as started threads.
        started += threads.Start([this] { Run(); }) != 0 ? 1 : 0;
    }
    if (started == 0) {
        // With no thread running, closing makes Post refuse jobs nobody would run.
        Close();
    }
    return started > 0;
}

bool DigestWorkers::Post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            return false;
        }
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

void DigestWorkers::WaitForRoom(std::size_t maxQueued) {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [this, maxQueued] { return !open_ || jobs_.size() <= maxQueued; });
}

void DigestWorkers::Close() {
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        jobs_.clear();
    }
    ready_.notify_all();
    taken_.notify_all();
}

void DigestWorkers::Run() {
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kBlockSize]);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !open_ || !jobs_.empty(); });
            if (!open_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Notified outside the lock, so a waiting writer sees the shorter queue.
        taken_.notify_all();
        // Without a buffer the job still runs and reports its block as unreadable.
        job(buffer.get());
    }
}
