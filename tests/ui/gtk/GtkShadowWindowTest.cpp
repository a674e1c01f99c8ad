// The drop shadow's window around a real window. A compositing manager tells
// clients that it runs by owning the _NET_WM_CM_S0 selection; the tests
// announce one the same way, so GTK sees a compositing screen. What is under
// test is our shadow window: where it is, what it holds, that clicks pass
// through it, and how it follows the window.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <thread>

#include "ui/gtk/GtkTestSupport.h"
#include "ui/gtk/WindowDriver.h"

// Last: Xlib's macros (FillSolid, None, ...) clash with our names.
#include <gdk/gdkx.h>

namespace {

// Owns the compositing manager's selection for the life of the object.
// Main thread; Start and Stop may also run inside a modal run.
class AnnouncedCompositor {
public:
    AnnouncedCompositor() : owner_(gtk_invisible_new()), atom_(gdk_atom_intern_static_string("_NET_WM_CM_S0")) {
        gtk_widget_realize(owner_);
        Start();
    }
    ~AnnouncedCompositor() {
        Stop();
        gtk_widget_destroy(owner_);
    }
    void Start() {
        gdk_selection_owner_set_for_display(gdk_display_get_default(), gtk_widget_get_window(owner_), atom_,
                                            GDK_CURRENT_TIME, FALSE);
        Settle(true);
    }
    void Stop() {
        gdk_selection_owner_set_for_display(gdk_display_get_default(), nullptr, atom_, GDK_CURRENT_TIME, FALSE);
        Settle(false);
    }
    bool Active() const { return gdk_screen_is_composited(gdk_screen_get_default()) != FALSE; }

private:
    // GDK learns of the owner change through an X event: let it arrive.
    void Settle(bool composited) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Active() != composited && std::chrono::steady_clock::now() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    GtkWidget* owner_;
    GdkAtom atom_;
};

struct ShadowState {
    unsigned long xid = 0;
    bool mapped = false;
};

// Driver thread: the host's shadow popup, if it has one.
ShadowState FindShadow(GtkWindowHost* host) {
    ShadowState s;
    host->RunOnMainThread([&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* it = all; it != nullptr; it = it->next) {
            auto* w = GTK_WINDOW(it->data);
            if (host->Toplevel() == nullptr || gtk_window_get_transient_for(w) != host->Toplevel() ||
                gtk_window_get_window_type(w) != GTK_WINDOW_POPUP) {
                continue;
            }
            GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
            if (g != nullptr) {
                s.xid = GDK_WINDOW_XID(g);
                s.mapped = gtk_widget_get_mapped(GTK_WIDGET(w)) != FALSE;
            }
        }
        g_list_free(all);
    });
    return s;
}

// Driver thread: the alpha values of the shadow window's own pixels along
// one row, as the X server holds them.
std::vector<int> ShadowAlphaRow(GtkWindowHost* host, unsigned long xid, int row, int width) {
    std::vector<int> alpha;
    host->RunOnMainThread([&] {
        GdkWindow* g = gdk_x11_window_lookup_for_display(gdk_display_get_default(), xid);
        GdkPixbuf* p = g != nullptr ? gdk_pixbuf_get_from_window(g, 0, row, width, 1) : nullptr;
        if (p == nullptr) {
            return;
        }
        if (gdk_pixbuf_get_has_alpha(p)) {
            const guchar* data = gdk_pixbuf_read_pixels(p);
            for (int x = 0; x < width; ++x) {
                alpha.push_back(data[x * 4 + 3]);
            }
        }
        g_object_unref(p);
    });
    return alpha;
}

TEST(Shadow, SurroundsTheWindowLetsClicksThroughAndFollowsIt) {
    AnnouncedCompositor compositor;
    ASSERT_TRUE(compositor.Active());
    TestDialog dialog(622, 405);
    dialog.SetEndDialogMask(0);
    WindowGeometry window;
    WindowGeometry shadow;
    std::vector<int> alpha;
    int commands = -1;
    WindowGeometry movedWindow;
    WindowGeometry movedShadow;
    WindowGeometry grownShadow;
    bool hiddenWithWindow = false;
    RunWithDriver(
        dialog,
        [&](TestDialog& d) {
            GtkWindowHost* host = d.Host();
            window = XGeometry(host);
            ShadowState s;
            ASSERT_TRUE(WaitUntil([&] {
                s = FindShadow(host);
                return s.mapped;
            }));
            WaitUntil([&] {
                shadow = XGeometryOf(s.xid);
                return shadow.width == 682;
            });
            // Row 100 of the image is a window row: fade left, cut-out, fade right.
            alpha = ShadowAlphaRow(host, s.xid, 100, 682);

            // The popup lies over the window; the click still reaches the window.
            ClickAt(window.x + 70, window.y + 170);
            WaitUntil([&] { return d.Commands(TestDialog::kButtonId) > 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            commands = d.Commands(TestDialog::kButtonId);

            // Dragged by empty space, the shadow comes along.
            Xdo({"mousemove", "--sync", std::to_string(window.x + 300), std::to_string(window.y + 60)});
            Xdo({"mousedown", "1"});
            for (int step = 1; step <= 4; ++step) {
                Xdo({"mousemove", "--sync", std::to_string(window.x + 300 - 10 * step),
                     std::to_string(window.y + 60 + 15 * step)});
            }
            Xdo({"mouseup", "1"});
            WaitUntil([&] {
                movedWindow = XGeometry(host);
                movedShadow = XGeometryOf(s.xid);
                return movedWindow.x == window.x - 40 && movedShadow.x == movedWindow.x - 30 &&
                       movedShadow.y == movedWindow.y - 30;
            });

            host->RunOnMainThread([&] { host->ResizeKeepTopLeft(622, 580); });
            WaitUntil([&] {
                grownShadow = XGeometryOf(s.xid);
                return grownShadow.height == 640;
            });

            host->RunOnMainThread([&] { host->Hide(); });
            hiddenWithWindow = WaitUntil([&] { return !FindShadow(host).mapped; });
        },
        GtkRunOptions{.shadow = true});
    EXPECT_FALSE(dialog.WatchdogFired());
    EXPECT_EQ(shadow.width, 682);
    EXPECT_EQ(shadow.height, 465);
    EXPECT_EQ(shadow.x, window.x - 30);
    EXPECT_EQ(shadow.y, window.y - 30);
    ASSERT_EQ(alpha.size(), 682u);
    // Image column 30 is the window's left edge: 1 and 10 pixels out, then
    // 30 out (the image's first column), then inside.
    EXPECT_EQ(alpha[29], 29);
    EXPECT_EQ(alpha[20], 20);
    EXPECT_EQ(alpha[0], 0);
    for (int x = 30; x < 30 + 622; x += 37) {
        EXPECT_EQ(alpha[x], 0) << "inside the window at image column " << x;
    }
    EXPECT_EQ(alpha[30 + 622], 29);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(movedWindow.x, window.x - 40);
    EXPECT_EQ(movedWindow.y, window.y + 60);
    EXPECT_EQ(movedShadow.x, movedWindow.x - 30);
    EXPECT_EQ(movedShadow.y, movedWindow.y - 30);
    EXPECT_EQ(grownShadow.width, 682);
    EXPECT_EQ(grownShadow.height, 640);
    EXPECT_TRUE(hiddenWithWindow);
}

// Shown raw by a screen that no longer composites, the image would be a dark
// band around the window: the shadow goes with the compositor and comes back
// with it.
TEST(Shadow, FollowsTheCompositorComingAndGoing) {
    AnnouncedCompositor compositor;
    ASSERT_TRUE(compositor.Active());
    TestDialog dialog(622, 405);
    bool shownAtFirst = false;
    bool hiddenWithoutCompositor = false;
    bool shownAgain = false;
    RunWithDriver(
        dialog,
        [&](TestDialog& d) {
            GtkWindowHost* host = d.Host();
            shownAtFirst = WaitUntil([&] { return FindShadow(host).mapped; });
            host->RunOnMainThread([&] { compositor.Stop(); });
            hiddenWithoutCompositor = WaitUntil([&] { return !FindShadow(host).mapped; });
            host->RunOnMainThread([&] { compositor.Start(); });
            shownAgain = WaitUntil([&] { return FindShadow(host).mapped; });
        },
        GtkRunOptions{.shadow = true});
    EXPECT_TRUE(shownAtFirst);
    EXPECT_TRUE(hiddenWithoutCompositor);
    EXPECT_TRUE(shownAgain);
}

TEST(Shadow, WithoutCompositionThereIsNoneAndTheWindowWorks) {
    ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default()));
    TestDialog dialog(622, 405);
    ShadowState shadow{1, true};
    int commands = -1;
    RunWithDriver(
        dialog,
        [&](TestDialog& d) {
            shadow = FindShadow(d.Host());
            WindowGeometry g = XGeometry(d.Host());
            ClickAt(g.x + 70, g.y + 170);
            WaitUntil([&] { return d.Commands(TestDialog::kButtonId) > 0; });
            commands = d.Commands(TestDialog::kButtonId);
        },
        GtkRunOptions{.shadow = true});
    EXPECT_EQ(shadow.xid, 0u);
    EXPECT_EQ(commands, 1);
}

}  // namespace
