#include "download/EngineReaper.h"

#include <thread>

EngineReaper::EngineReaper() {
    // The thread lives as long as the process; its handle is never destroyed,
    // so it is neither joined nor detached.
    thread_ = new std::thread([this] { Run(); });
}

void EngineReaper::Post(std::function<void()> job) {
    static EngineReaper* const reaper = new EngineReaper;
    {
        std::lock_guard lock(reaper->mutex_);
        reaper->jobs_.push_back(std::move(job));
    }
    reaper->ready_.notify_one();
}

void EngineReaper::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}
