#include "ui/gtk/GtkFrameSlot.h"

#include <algorithm>
#include <cstring>

#include "ui/gtk/GtkUi.h"

namespace {

bool SamePicture(const PixelBuffer& a, const PixelBuffer& b) {
    return a.width == b.width && a.height == b.height && a.scale == b.scale &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(a.pixels[0])) == 0;
}

}  // namespace

// The slot is part of a window host, and hosts are kept until the process ends
// (see GtkUi.cpp), so an idle source queued here never outlives its slot.
void GtkFrameSlot::Present(std::shared_ptr<const PixelBuffer> frame) {
    if (closed_.load() || frame == nullptr || frame->Empty()) {
        return;
    }
    {
        // A still page is painted again and again; a frame equal to the one
        // last handed over would only make the window and the X server
        // redraw the same pixels. Compared under the lock so that frames from
        // two painting threads are judged in the order they are handed over.
        std::lock_guard lock(mutex_);
        if (lastAccepted_ != nullptr && SamePicture(*lastAccepted_, *frame)) {
            return;
        }
        lastAccepted_ = frame;
    }
    if (IsGtkMainThread()) {
        MakeCurrent(std::move(frame));
        return;
    }
    std::lock_guard lock(mutex_);
    pending_ = std::move(frame);
    if (!handoffQueued_) {
        handoffQueued_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, TakePending, this, nullptr);
    }
}

gboolean GtkFrameSlot::TakePending(gpointer data) {
    auto* self = static_cast<GtkFrameSlot*>(data);
    std::shared_ptr<const PixelBuffer> frame;
    {
        std::lock_guard lock(self->mutex_);
        frame = std::move(self->pending_);
        self->pending_.reset();
        self->handoffQueued_ = false;
    }
    if (frame != nullptr && !self->closed_.load()) {
        self->MakeCurrent(std::move(frame));
    }
    return G_SOURCE_REMOVE;
}

void GtkFrameSlot::MakeCurrent(std::shared_ptr<const PixelBuffer> frame) {
    current_ = std::move(frame);
    if (shown_) {
        shown_();
    }
}

void GtkFrameSlot::Close() {
    closed_.store(true);
    std::lock_guard lock(mutex_);
    pending_.reset();
    lastAccepted_.reset();
}

void GtkFrameSlot::Paint(cairo_t* cr, int width, int height, double viewScale) const {
    cairo_save(cr);
    const bool shrunk = viewScale > 0.0 && viewScale < 1.0;
    if (shrunk) {
        cairo_scale(cr, viewScale, viewScale);
        width = static_cast<int>(width / viewScale + 0.5);
        height = static_cast<int>(height / viewScale + 0.5);
    }
    // The frame's pixel layout is cairo's RGB24 with a stride of exactly
    // width × 4, so cairo reads it in place; the shared pointer held in
    // current_ keeps the pixels alive for the surface's short life.
    cairo_surface_t* surface = nullptr;
    if (current_ != nullptr) {
        const PixelBuffer& f = *current_;
        surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(f.pixels.data())), CAIRO_FORMAT_RGB24,
            f.width, f.height, f.width * 4);
    }
    const bool drawable = surface != nullptr && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    // White goes only where no frame covers the widget: a frame of the
    // widget's size, the usual case on every repaint, paints over all of it.
    if (!drawable || current_->DesignWidth() < width || current_->DesignHeight() < height) {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_fill(cr);
    }
    if (drawable) {
        // The frame's own pixels per design pixel: its pixels are laid out
        // that much smaller, so it covers its design size.
        const int frameScale = std::max(1, current_->scale);
        if (frameScale > 1) {
            cairo_scale(cr, 1.0 / frameScale, 1.0 / frameScale);
        }
        cairo_set_source_surface(cr, surface, 0, 0);
        // Scale factors are whole numbers: each frame pixel becomes a
        // square of screen pixels, keeping the skin's edges sharp instead
        // of blurring them and bleeding the white past the frame's edge.
        // A window shown smaller is resampled smoothly instead: nearest
        // pixels would drop whole rows of text.
        cairo_pattern_set_filter(cairo_get_source(cr), shrunk ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, 0, 0, current_->width, current_->height);
        cairo_fill(cr);
    }
    if (surface != nullptr) {
        cairo_surface_destroy(surface);
    }
    cairo_restore(cr);
}
