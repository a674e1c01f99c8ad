// Messages posted to a window from any thread, delivered in order on the main
// thread. One idle source at a time drains the queue, so a burst of posts
// costs one wake-up of the main loop.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <tuple>

#include "ui/UiMessages.h"

class PostedMessageQueue {
public:
    using Deliver = std::function<void(unsigned message, WPARAM wparam, LPARAM lparam)>;

    // deliver runs on the main thread for every message.
    explicit PostedMessageQueue(Deliver deliver) : deliver_(std::move(deliver)) {}
    PostedMessageQueue(const PostedMessageQueue&) = delete;
    PostedMessageQueue& operator=(const PostedMessageQueue&) = delete;

    // Any thread. Dropped once the queue is closed.
    void Post(unsigned message, WPARAM wparam, LPARAM lparam);
    // Drops what is queued and everything posted later.
    void Close();

private:
    static gboolean Drain(gpointer self);

    Deliver deliver_;
    std::mutex mutex_;
    std::deque<std::tuple<unsigned, WPARAM, LPARAM>> queued_;  // guarded by mutex_
    bool drainQueued_ = false;                                 // guarded by mutex_
    bool closed_ = false;                                      // guarded by mutex_
};
