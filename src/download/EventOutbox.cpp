/*
 * Events are queued under queueMutex_ and handed to the callback with no lock of the outbox held,
 * while deliverMutex_ lets one thread deliver at a time. A thread-local stack of the outboxes
 * being delivered for lets InCallbackOnThisThread tell a callback's thread from any other.
 */
#include "download/EventOutbox.h"

#include <algorithm>
#include <vector>

namespace {

// The outboxes whose callbacks this thread is running, innermost last
// (callbacks of several engines may nest).
thread_local std::vector<const EventOutbox*> tDelivering;

}  // namespace

void EventOutbox::SetNotify(const DownloadNotify& notify) {
    std::lock_guard lock(queueMutex_);
    notify_ = std::make_shared<const DownloadNotify>(notify);
}

void EventOutbox::Silence() {
    std::lock_guard lock(queueMutex_);
    // A callback running now keeps its own reference to the callable.
    notify_.reset();
    queue_.clear();
}

void EventOutbox::Post(std::int32_t event, std::int32_t a, std::int32_t b) {
    std::lock_guard lock(queueMutex_);
    // With no callback set, an event is dropped rather than kept, so nothing piles up before
    // SetNotify or after Silence.
    if (notify_) {
        queue_.push_back(Event{event, a, b});
    }
}

void EventOutbox::Clear() {
    std::lock_guard lock(queueMutex_);
    queue_.clear();
}

void EventOutbox::Deliver() {
    std::lock_guard delivering(deliverMutex_);
    DeliverQueued();
}

bool EventOutbox::TryDeliver() {
    // deliverMutex_ is recursive, so a nested call from inside a callback on the delivering thread
    // still gets the lock and delivers.
    std::unique_lock delivering(deliverMutex_, std::try_to_lock);
    if (!delivering.owns_lock()) {
        return false;
    }
    DeliverQueued();
    return true;
}

void EventOutbox::DeliverQueued() {
    for (;;) {
        Event next{};
        std::shared_ptr<const DownloadNotify> notify;
        {
            std::lock_guard lock(queueMutex_);
            // Silence from inside a callback empties notify_, so the loop ends at this check.
            if (queue_.empty() || !notify_) {
                return;
            }
            next = queue_.front();
            queue_.pop_front();
            // The callable is copied out with the event and the lock is let go before the call, so
            // the callback may Post, SetNotify or Silence without deadlock.
            notify = notify_;
        }
        tDelivering.push_back(this);
        (*notify)(next.event, next.a, next.b);
        tDelivering.pop_back();
    }
}

bool EventOutbox::InCallbackOnThisThread() const {
    return std::find(tDelivering.begin(), tDelivering.end(), this) != tDelivering.end();
}
