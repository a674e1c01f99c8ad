// Group commit: reports that arrive while a transaction is being written
// wait for the next one, and each transaction stores every report that is
// waiting. A sender is answered only after the transaction holding its
// report has committed, so an acknowledged report is never lost, and the
// cost of a commit (one sync to disk) is shared by all the reports in it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "ReportRow.h"
#include "ReportStore.h"

class ReportCommitter {
public:
    // Told the outcome once, on the committer's thread; the row must stay
    // valid (with the bytes it views) until then.
    using DoneNotify = std::function<void(StoreStatus status, std::int64_t id)>;

    explicit ReportCommitter(ReportStore& store);
    ~ReportCommitter();
    ReportCommitter(const ReportCommitter&) = delete;
    ReportCommitter& operator=(const ReportCommitter&) = delete;

    void Start();
    // Stores what is waiting, then ends the thread.
    void Stop();
    void Submit(ReportRow* row, DoneNotify done);

private:
    struct Pending {
        ReportRow* row;
        DoneNotify done;
    };
    void Run();

    ReportStore& store_;  // borrowed: outlives the committer
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> pending_;
    bool stopping_ = false;
    std::thread thread_;
};
