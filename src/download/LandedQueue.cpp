#include "download/LandedQueue.h"

bool LandedQueue::Post(const LandedData& landed, const std::function<bool()>& keepWaiting) {
    std::unique_lock lock(mutex_);
    const auto giveUp = std::chrono::steady_clock::now() + kMaxWait;
    // Woken by Take; the short slices let a download that ends meanwhile stop the wait.
    while (queue_.size() >= kCapacity && keepWaiting() && std::chrono::steady_clock::now() < giveUp) {
        room_.wait_for(lock, std::chrono::milliseconds(50));
    }
    const bool wasEmpty = queue_.empty();
    queue_.push_back(landed);
    return wasEmpty;
}

std::vector<LandedData> LandedQueue::Take() {
    std::vector<LandedData> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(queue_);
        queue_.reserve(kCapacity);
    }
    room_.notify_all();
    return taken;
}
