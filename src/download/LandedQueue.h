// The writes the connections made, on their way to the dispatcher thread,
// which alone counts them: the bytes written, the progress event, the block
// ledger and who wrote each block. A connection posts one entry per write,
// after its bytes are on disk (or the write failed); the dispatcher thread
// takes them all at once, in the order they came. The queue holds a bounded
// number of entries: a connection that finds it full waits for the
// dispatcher thread to take them, so memory stays flat when that thread
// falls behind.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct LandedData {
    std::int32_t id = 0;  // the item whose connection wrote
    std::int64_t offset = 0;
    std::int64_t length = 0;
    bool failed = false;  // the write failed: a disk fault
    int error = 0;        // errno of a failed write
};

class LandedQueue {
public:
    // Entries beyond which a connection waits for room.
    static constexpr std::size_t kCapacity = 64;
    // A full queue is waited on at most this long; past it the entry is
    // queued anyway, so no connection hangs on a dispatcher thread that
    // stopped taking them.
    static constexpr std::chrono::milliseconds kMaxWait{10000};

    // Queues one entry, waiting while the queue is full and keepWaiting says
    // so. True when the queue was empty: the dispatcher thread needs a wake.
    bool Post(const LandedData& landed, const std::function<bool()>& keepWaiting);
    // Everything queued, oldest first; makes room for the connections.
    std::vector<LandedData> Take();

private:
    std::mutex mutex_;
    std::condition_variable room_;
    std::vector<LandedData> queue_;
};
