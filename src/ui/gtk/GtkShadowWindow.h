// The soft drop shadow of a borderless window, shown in a window of its own:
// a popup with per-pixel alpha around the target window that lets every click
// through, never takes the focus, and follows the target's moves, size and
// visibility. Only a compositing screen can show per-pixel alpha; without one
// there is no shadow at all, and a compositor that goes away while the window
// is open takes the shadow with it (shown raw, the image would be a dark band
// around the window) until one comes back. Under a window manager it shows
// only while the window is active, so it never lies over windows stacked
// above the installer. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "ui/CWndShadow.h"

class GtkShadowWindow {
public:
    // The shadow of target (borrowed; must outlive the shadow), or null when
    // the screen does not composite windows.
    static std::unique_ptr<GtkShadowWindow> Attach(GtkWindow* target);
    ~GtkShadowWindow();
    GtkShadowWindow(const GtkShadowWindow&) = delete;
    GtkShadowWindow& operator=(const GtkShadowWindow&) = delete;

    // For tests: whether the shadow is meant to be visible now.
    bool Shown() const { return shown_; }

private:
    explicit GtkShadowWindow(GtkWindow* target);

    void Follow(int x, int y, int width, int height);
    void Sync();

    static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean OnMap(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnUnmap(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void OnCompositedChanged(GdkScreen* screen, gpointer self);
    static void OnActiveChanged(GObject* window, GParamSpec* property, gpointer self);

    GtkWindow* target_;           // borrowed
    GtkWindow* popup_ = nullptr;  // owned: destroyed with the shadow
    CWndShadow shadow_;
    ShadowImage image_;
    cairo_surface_t* surface_ = nullptr;  // over image_'s pixels
    int imageForWidth_ = 0;
    int imageForHeight_ = 0;
    bool targetMapped_ = false;
    bool targetIconicOrMaximized_ = false;
    bool composited_ = true;
    bool shown_ = false;
    gulong handlers_[5] = {0, 0, 0, 0, 0};
    GdkScreen* screen_ = nullptr;  // borrowed: the display's screen lives as long as GTK
    gulong screenHandler_ = 0;
};
