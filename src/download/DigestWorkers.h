// The engine's digest threads: block checks queued as blocks become complete
// on disk, run while the transfers go on, by as many threads as the machine
// has cores (at most kMaxThreads). Each thread owns one block-sized buffer.
// No engine lock is held while a job runs; a job takes the lock itself only
// to queue its answer for the dispatcher thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class WorkerThreads;

class DigestWorkers {
public:
    static constexpr int kMaxThreads = 4;
    // One job: gets its thread's buffer of kBlockSize bytes.
    using Job = std::function<void(unsigned char* buffer)>;

    DigestWorkers() = default;
    ~DigestWorkers();
    DigestWorkers(const DigestWorkers&) = delete;
    DigestWorkers& operator=(const DigestWorkers&) = delete;

    // Opens the queue and starts up to wanted threads (at least one, at most
    // the cores) on threads, which joins them. False when none could start.
    bool Open(WorkerThreads& threads, int wanted);
    // Queues a job; false when the queue is closed.
    bool Post(Job job);
    // Waits while more than maxQueued jobs wait to run (or until the queue
    // closes). The writers call it, so that on a machine short of cores the
    // transfers slow down to the pace of the checks instead of leaving them
    // all to the end.
    void WaitForRoom(std::size_t maxQueued);
    // Closes the queue: queued jobs are dropped, running ones finish, and the
    // threads end. Their join is left to the WorkerThreads they run on.
    void Close();

    // The digest threads a machine gets: one per core, at least 1, at most kMaxThreads.
    static int ThreadsForThisMachine();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable taken_;  // a job left the queue, or the queue closed
    std::deque<Job> jobs_;
    bool open_ = false;
};
