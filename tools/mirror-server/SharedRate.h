// One rate budget shared by every response of a mirror (--total-rate): the
// mirror as a whole sends no faster than that, however many connections a
// client opens, as a real server behind one uplink would. Each piece of a
// body books its bytes on one timeline and waits for its turn.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace mirror {

class SharedRate {
public:
    // bytesPerSecond 0: no budget, every piece may go at once.
    explicit SharedRate(uint64_t bytesPerSecond) : rate_(bytesPerSecond) {}

    bool IsLimited() const { return rate_ != 0; }
    uint64_t BytesPerSecond() const { return rate_; }
    // Books bytes on the timeline; returns when they may be sent.
    std::chrono::steady_clock::time_point Book(uint64_t bytes);

private:
    const uint64_t rate_;
    std::mutex mutex_;
    // When the booked bytes will all have gone; an idle budget does not save up for a burst.
    std::chrono::steady_clock::time_point free_{};
};

}  // namespace mirror
