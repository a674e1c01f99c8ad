// Runs work on the GTK main thread for callers on any thread and lets them wait
// for it. Work is always queued as an idle source of the default main context,
// never run through g_main_context_invoke: that call runs the work on the
// calling thread whenever the main thread happens not to own the context (before
// the first loop, between two modal runs), and that thread must never touch GTK.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MainThreadInvoker {
public:
    // How long queued work may wait for the main thread to pick it up. A main
    // thread that iterates its loop (any modal run, any system dialog) picks it
    // up within milliseconds; one that does not for this long is blocked (for
    // instance joining the very thread that waits here), and the caller is
    // better off without the answer than waiting forever.
    static constexpr std::chrono::milliseconds kPickupBound{60000};

    MainThreadInvoker() = default;
    ~MainThreadInvoker();
    MainThreadInvoker(const MainThreadInvoker&) = delete;
    MainThreadInvoker& operator=(const MainThreadInvoker&) = delete;

    // Runs work on the main thread and returns once it has run: true. False
    // when it never ran: the invoker was shut down first, or the main thread
    // did not pick it up within the pickup bound. On the main thread the work
    // runs at once. Once the main thread has started the work, the caller waits
    // for its end however long it takes (a message box waits for the user);
    // the work's own end is bounded by its window, which ends when its owner
    // closes.
    bool Run(const std::function<void()>& work,
             std::chrono::milliseconds pickupBound = kPickupBound);

    // Cancels work not yet started (its callers return false at once) and
    // refuses new work from other threads. Main thread only.
    void Shutdown();

    struct Call;  // one queued piece of work, shared with its idle source

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Call>> pending_;
    bool shutdown_ = false;
};
