/*
 * Commits submitted report rows on one background thread. Submit queues a row and its callback
 * under the mutex and wakes the thread. Run takes batches limited by count and bytes, writes each
 * batch in a single AddBatch call, and reports the shared status to every callback in the batch.
 * Stop lets Run drain the whole queue before the thread is joined. Rows are borrowed: each must
 * stay valid until its callback has run.
 */
#include "ReportCommitter.h"

#include <vector>

namespace {

// A transaction takes at most this many reports or bytes; the rest wait for
// the next one, so one commit never holds an unbounded amount of memory.
constexpr std::size_t kMaxBatchReports = 512;
// 64 MiB per batch.
constexpr std::size_t kMaxBatchBytes = 64u << 20;

std::size_t RowBytes(const ReportRow& row) {
    return row.json.size() + (row.log ? row.log->size() : 0);
}

}  // namespace

ReportCommitter::ReportCommitter(ReportStore& store) : store_(store) {}

ReportCommitter::~ReportCommitter() {
    Stop();
}

void ReportCommitter::Start() {
    std::lock_guard lock(mutex_);
    // Clearing the flag lets a committer that was stopped (and joined) be started again with a
    // fresh thread.
    stopping_ = false;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void ReportCommitter::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ReportCommitter::Submit(ReportRow* row, DoneNotify done) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({row, std::move(done)});
    }
    wake_.notify_one();
}

void ReportCommitter::Run() {
    for (;;) {
        std::vector<Pending> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            // The wait also ends on stop, but Run returns only once the queue is empty, so rows
            // submitted before Stop are still committed.
            if (pending_.empty()) return;  // stopping with nothing left
            std::size_t bytes = 0;
            while (!pending_.empty() && batch.size() < kMaxBatchReports &&
                   (batch.empty() || bytes + RowBytes(*pending_.front().row) <= kMaxBatchBytes)) {
                bytes += RowBytes(*pending_.front().row);
                batch.push_back(std::move(pending_.front()));
                pending_.pop_front();
            }
        }
        std::vector<ReportRow*> rows;
        rows.reserve(batch.size());
        for (const Pending& item : batch) rows.push_back(item.row);
        std::vector<std::int64_t> ids;
        const StoreStatus status = store_.AddBatch(rows, ids);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            // Each callback gets its row's id only when the batch succeeded and the store returned
            // one for that position; otherwise it gets 0.
            batch[i].done(status, status == StoreStatus::Ok && i < ids.size() ? ids[i] : 0);
        }
    }
}
