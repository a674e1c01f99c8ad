// The newest finished frame of a window, handed over from any thread and shown
// by the main thread. Painting threads only ever replace the pending frame;
// one idle source at a time carries it to the main thread, so a burst of frames
// costs one redraw and the screen always shows the newest. A frame equal to
// the last one handed over costs nothing: a still page sends nothing to the
// screen.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "ui/PixelBuffer.h"

class GtkFrameSlot {
public:
    // Called on the main thread when a new frame became current.
    using FrameShown = std::function<void()>;

    explicit GtkFrameSlot(FrameShown shown) : shown_(std::move(shown)) {}
    GtkFrameSlot(const GtkFrameSlot&) = delete;
    GtkFrameSlot& operator=(const GtkFrameSlot&) = delete;

    // Any thread. Dropped once the slot is closed, and when its pixels equal
    // the last frame's.
    void Present(std::shared_ptr<const PixelBuffer> frame);
    // Main thread: from now on frames are dropped.
    void Close();

    // Main thread.
    bool HasFrame() const { return current_ != nullptr; }
    std::shared_ptr<const PixelBuffer> Current() const { return current_; }
    // Paints the current frame at the top-left of a widget of the given
    // logical size, shrunk by viewScale (at most 1) when the window had to be
    // made smaller to fit the screen; what the frame does not cover is white.
    // A frame of scale s (see PixelBuffer) covers its design size: on a
    // screen of the same scale factor each of its pixels is one of the
    // screen's; a frame of scale 1 there is stretched by cairo's device scale.
    void Paint(cairo_t* cr, int width, int height, double viewScale = 1.0) const;

private:
    static gboolean TakePending(gpointer self);
    void MakeCurrent(std::shared_ptr<const PixelBuffer> frame);

    FrameShown shown_;
    std::mutex mutex_;
    std::shared_ptr<const PixelBuffer> pending_;  // guarded by mutex_
    bool handoffQueued_ = false;                  // guarded by mutex_
    std::shared_ptr<const PixelBuffer> lastAccepted_;  // guarded by mutex_
    std::atomic<bool> closed_{false};
    std::shared_ptr<const PixelBuffer> current_;  // main thread only
};
