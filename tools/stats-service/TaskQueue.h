// A few threads running queued tasks in order of arrival. The pages run
// here, away from the HTTP threads: a dashboard query or a password check
// (argon2, a fraction of a second by design) never delays a report.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TaskQueue {
public:
    explicit TaskQueue(int threads);
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void Post(std::function<void()> task);
    // Runs what is queued, then ends the threads.
    void Stop();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
