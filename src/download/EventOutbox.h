// The engine's events on their way to the owner's callback. The engine posts
// them while it holds its lock (so they are queued in the order things
// happened) and delivers them after letting go of it, so a callback may call
// any getter, StopDownload, or even try to destroy or restart the engine
// without finding the lock taken. Deliveries are made one at a time, in
// order, whichever thread makes them; a callback that itself causes events
// gets them delivered nested, on its own thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "download/DownloadTypes.h"

class EventOutbox {
public:
    void SetNotify(const DownloadNotify& notify);
    // No callback any more; events queued or posted later are dropped.
    void Silence();

    void Post(std::int32_t event, std::int32_t a, std::int32_t b);
    // Delivers everything queued. Must not be called with the engine lock held.
    void Deliver();
    // Delivers everything queued unless another thread is delivering now
    // (false then: what is queued waits for that thread or the next call).
    // For the dispatcher thread, which must not wait behind a callback that
    // may itself wait for it (a StopDownload from a connection's callback).
    bool TryDeliver();
    // Drops what is queued (a new start).
    void Clear();

    // True on a thread that is running this outbox's callback right now.
    bool InCallbackOnThisThread() const;

private:
    void DeliverQueued();  // deliverMutex_ held

    struct Event {
        std::int32_t event;
        std::int32_t a;
        std::int32_t b;
    };

    std::mutex queueMutex_;  // guards notify_ and queue_
    std::shared_ptr<const DownloadNotify> notify_;
    std::deque<Event> queue_;
    std::recursive_mutex deliverMutex_;  // one delivery at a time; a callback may deliver nested
};
