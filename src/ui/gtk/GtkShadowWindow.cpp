/*
 * Keeps a separate popup window that shows a rendered shadow image around a target window and
 * tracks the target's state. Attach refuses to build one unless the screen composites and offers
 * an RGBA visual. The constructor makes the popup click-through and unfocusable, then connects to
 * the target's configure, map, unmap, window-state and is-active signals and to the screen's
 * composited-changed signal. Each of these handlers updates a flag and calls Sync, which either
 * places the popup through Follow and shows it, or hides it. Follow renders a new image only when
 * the size changes, and OnDraw copies that image onto the popup.
 */
#include "ui/gtk/GtkShadowWindow.h"

#include <gdk/gdkx.h>

namespace {

// A window manager stacks its own windows; our shadow is an unmanaged popup
// and would stay above every other program's windows.
bool ScreenHasWindowManager(GdkScreen* screen) {
    return GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

}  // namespace

std::unique_ptr<GtkShadowWindow> GtkShadowWindow::Attach(GtkWindow* target) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(target));
    // All three checks must pass. On failure the caller gets null and no signal is ever connected.
    if (screen == nullptr || !gdk_screen_is_composited(screen) || gdk_screen_get_rgba_visual(screen) == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<GtkShadowWindow>(new GtkShadowWindow(target));
}

GtkShadowWindow::GtkShadowWindow(GtkWindow* target) : target_(target) {
    popup_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_POPUP));
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(target));
    gtk_widget_set_visual(GTK_WIDGET(popup_), gdk_screen_get_rgba_visual(screen));
    gtk_widget_set_app_paintable(GTK_WIDGET(popup_), TRUE);
    gtk_window_set_accept_focus(popup_, FALSE);
    gtk_window_set_focus_on_map(popup_, FALSE);
    gtk_window_set_transient_for(popup_, target);
    gtk_window_set_type_hint(popup_, GDK_WINDOW_TYPE_HINT_TOOLTIP);
    // An empty input shape: every click on the shadow reaches whatever lies
    // below it, as if the shadow were not there.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(popup_), nothing);
    cairo_region_destroy(nothing);
    g_signal_connect(popup_, "draw", G_CALLBACK(OnDraw), this);

    // The ids are kept because every handler receives this as its data. The destructor must
    // disconnect each one before the object is freed.
    handlers_[0] = g_signal_connect(target, "configure-event", G_CALLBACK(OnConfigure), this);
    handlers_[1] = g_signal_connect(target, "map-event", G_CALLBACK(OnMap), this);
    handlers_[2] = g_signal_connect(target, "unmap-event", G_CALLBACK(OnUnmap), this);
    handlers_[3] = g_signal_connect(target, "window-state-event", G_CALLBACK(OnWindowState), this);
    handlers_[4] = g_signal_connect(target, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
    screen_ = screen;
    // composited_ starts true, which Attach has just confirmed, and only this handler changes it.
    screenHandler_ = g_signal_connect(screen, "composited-changed", G_CALLBACK(OnCompositedChanged), this);
}

GtkShadowWindow::~GtkShadowWindow() {
    // Disconnecting comes before the popup and surface are destroyed, so no callback can reach a
    // half-destroyed object.
    g_signal_handler_disconnect(screen_, screenHandler_);
    for (gulong handler : handlers_) {
        if (handler != 0) {
            g_signal_handler_disconnect(target_, handler);
        }
    }
    gtk_widget_destroy(GTK_WIDGET(popup_));
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
    }
}

void GtkShadowWindow::Follow(int x, int y, int width, int height) {
    // imageForWidth_ starts at 0, so the first call, say at 400x300, always renders. A later move
    // that stays at 400x300 skips straight to gtk_window_move.
    if (width != imageForWidth_ || height != imageForHeight_) {
        // The image depends only on the size: a move just repositions it.
        image_ = shadow_.Render(width, height);
        imageForWidth_ = width;
        imageForHeight_ = height;
        // The surface wraps image_'s pixel buffer, so it is rebuilt whenever image_ is replaced.
        // An empty image leaves surface_ null, and OnDraw then paints the popup fully transparent.
        if (surface_ != nullptr) {
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
        if (image_.width > 0 && image_.height > 0) {
            surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image_.pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, image_.width, image_.height,
                                                           image_.width * 4);
            gtk_widget_set_size_request(GTK_WIDGET(popup_), image_.width, image_.height);
            gtk_window_resize(popup_, image_.width, image_.height);
        }
        gtk_widget_queue_draw(GTK_WIDGET(popup_));
    }
    // The popup is moved on every call, offset from the target's origin by the shadow's own
    // offsets.
    gtk_window_move(popup_, x + shadow_.OffsetX(), y + shadow_.OffsetY());
}

void GtkShadowWindow::Sync() {
    // Under a window manager the shadow shows only while the window is the
    // active one: the popup cannot sit between the window and the windows a
    // manager stacks above it, so it steps aside rather than darken them.
    const bool onTop = !ScreenHasWindowManager(screen_) || gtk_window_is_active(target_);
    // Any single false condition hides the popup. For example, maximizing the target sets
    // targetIconicOrMaximized_, and Sync then hides the shadow.
    shown_ = composited_ && targetMapped_ && !targetIconicOrMaximized_ && onTop;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(target_));
    // The target has no GdkWindow until it is realized. In that case the popup stays hidden even
    // when shown_ is true.
    if (shown_ && window != nullptr) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(window, &x, &y);
        Follow(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
        gtk_widget_show(GTK_WIDGET(popup_));
    } else {
        gtk_widget_hide(GTK_WIDGET(popup_));
    }
}

gboolean GtkShadowWindow::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkShadowWindow*>(data);
    // Moves made while the shadow is hidden are ignored. Sync reads the current origin again when
    // the shadow reappears.
    if (self->shown_) {
        self->Follow(event->x, event->y, event->width, event->height);
    }
    return FALSE;  // the window itself needs the event too
}

gboolean GtkShadowWindow::OnMap(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkShadowWindow*>(data);
    self->targetMapped_ = true;
    self->Sync();
    return FALSE;
}

gboolean GtkShadowWindow::OnUnmap(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkShadowWindow*>(data);
    self->targetMapped_ = false;
    self->Sync();
    return FALSE;
}

gboolean GtkShadowWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkShadowWindow*>(data);
    const auto hidden = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                        GDK_WINDOW_STATE_WITHDRAWN;
    // The flag is recomputed from the whole new state, so leaving maximized or fullscreen clears
    // it again.
    self->targetIconicOrMaximized_ = (event->new_window_state & hidden) != 0;
    self->Sync();
    return FALSE;
}

void GtkShadowWindow::OnActiveChanged(GObject*, GParamSpec*, gpointer data) {
    static_cast<GtkShadowWindow*>(data)->Sync();
}

void GtkShadowWindow::OnCompositedChanged(GdkScreen* screen, gpointer data) {
    auto* self = static_cast<GtkShadowWindow*>(data);
    self->composited_ = gdk_screen_is_composited(screen) != FALSE;
    self->Sync();
}

gboolean GtkShadowWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkShadowWindow*>(data);
    // SOURCE replaces the popup's pixels, alpha included, instead of blending over old content, so
    // transparent parts of the image stay transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (self->surface_ != nullptr) {
        cairo_set_source_surface(cr, self->surface_, 0, 0);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    }
    cairo_paint(cr);
    // Returning TRUE stops other draw handlers from painting over the shadow.
    return TRUE;
}
