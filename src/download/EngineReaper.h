// One process-wide thread that finishes what an engine thread cannot do for
// itself: releasing an engine whose owner destroyed it from inside its own
// event callback (the callback's thread cannot wait for itself), joining a
// thread that ended up owning its own handle, and joining a name lookup that
// was given up. Made on first use and never destroyed, like the other
// process-wide objects; it sleeps when there is nothing to do. Its jobs may
// wait (for a lookup the resolver has not yet abandoned), so nothing urgent
// is left to it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class EngineReaper {
public:
    // Runs job on the reaper's thread, after the jobs posted before it.
    static void Post(std::function<void()> job);

private:
    EngineReaper();
    void Run();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::thread* thread_ = nullptr;  // kept, like the reaper itself, for the life of the process
};
