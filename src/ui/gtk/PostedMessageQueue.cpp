#include "ui/gtk/PostedMessageQueue.h"

// The queue is part of a window host, and hosts are kept until the process
// ends, so the idle source never outlives the queue it drains.
void PostedMessageQueue::Post(unsigned message, WPARAM wparam, LPARAM lparam) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return;
    }
    queued_.emplace_back(message, wparam, lparam);
    if (!drainQueued_) {
        drainQueued_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, Drain, this, nullptr);
    }
}

void PostedMessageQueue::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queued_.clear();
}

gboolean PostedMessageQueue::Drain(gpointer data) {
    auto* self = static_cast<PostedMessageQueue*>(data);
    std::deque<std::tuple<unsigned, WPARAM, LPARAM>> batch;
    {
        std::lock_guard lock(self->mutex_);
        batch.swap(self->queued_);
        self->drainQueued_ = false;
    }
    // Only what was posted before this run is delivered now, so a handler
    // that posts again cannot keep the loop here.
    for (auto& [message, wparam, lparam] : batch) {
        {
            std::lock_guard lock(self->mutex_);
            if (self->closed_) {
                return G_SOURCE_REMOVE;  // the window closed while delivering
            }
        }
        self->deliver_(message, wparam, lparam);
    }
    return G_SOURCE_REMOVE;
}
