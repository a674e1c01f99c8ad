/*
 * Hands out send times on one mutex-guarded timeline: each booking starts when the previous one
 * ends, or now when idle.
 */
#include "SharedRate.h"

#include <algorithm>

namespace mirror {

std::chrono::steady_clock::time_point SharedRate::Book(uint64_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (rate_ == 0) {
        return now;
    }
    std::lock_guard lock(mutex_);
    const auto start = std::max(now, free_);
    free_ = start + std::chrono::microseconds(bytes * 1000000 / rate_);
    return start;
}

}  // namespace mirror
