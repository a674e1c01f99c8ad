// The ATK side of a skinned window, in process and without a bus: the
// dialog's description becomes accessible children of the window with the
// right roles, names, states and extents; changes reach screen readers as
// ATK signals; actions run from the main loop, not inside the reader's call.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "ui/gtk/GtkTestSupport.h"
#include "ui/gtk/WindowDriver.h"

namespace {

constexpr int kBoxKey = 7;
constexpr int kButtonKey = 8;

class DescribedDialog : public TestDialog, public IAccessibleContent {
public:
    DescribedDialog() : TestDialog(420, 210) {
        view_.designWidth = 420;
        view_.nodes = {AccessibleNode{.key = kBoxKey, .role = AccessibleRole::CheckBox, .name = "Join",
                                      .rect = CommonRect(10, 20, 110, 40), .focusable = true, .checked = true},
                       AccessibleNode{.key = kButtonKey, .role = AccessibleRole::PushButton, .name = "OK",
                                      .rect = CommonRect(20, 150, 120, 190), .focusable = true, .focused = true}};
    }
    bool OnInitDialog(IWindowHost* window) override {
        TestDialog::OnInitDialog(window);
        window->SetAccessibleContent(this);
        return true;
    }
    AccessibleView DescribeAccessible() override { return view_; }
    bool DoAccessibleAction(int key) override {
        actions_.push_back(key);
        return true;
    }
    bool FocusAccessible(int) override { return false; }

    AccessibleView view_;        // main thread only
    std::vector<int> actions_;   // main thread only
};

// Every object below root whose role is one of the drawn controls'.
void Collect(AtkObject* root, std::vector<AtkObject*>& out) {
    const gint count = atk_object_get_n_accessible_children(root);
    for (gint i = 0; i < count; ++i) {
        AtkObject* child = atk_object_ref_accessible_child(root, i);
        if (child == nullptr) continue;
        const AtkRole role = atk_object_get_role(child);
        if (role == ATK_ROLE_CHECK_BOX || role == ATK_ROLE_PUSH_BUTTON || role == ATK_ROLE_NOTIFICATION) {
            out.push_back(child);
        }
        Collect(child, out);
        g_object_unref(child);
    }
}

std::vector<AtkObject*> Controls(GtkWindowHost* host) {
    std::vector<AtkObject*> out;
    Collect(gtk_widget_get_accessible(GTK_WIDGET(host->Toplevel())), out);
    return out;
}

bool HasState(AtkObject* object, AtkStateType state) {
    AtkStateSet* set = atk_object_ref_state_set(object);
    const bool has = atk_state_set_contains_state(set, state) != FALSE;
    g_object_unref(set);
    return has;
}

struct Signals {
    std::vector<std::string> seen;
    static void OnState(AtkObject*, const gchar* name, gboolean value, gpointer self) {
        static_cast<Signals*>(self)->seen.push_back(std::string(name) + (value ? "+" : "-"));
    }
    static void OnChildren(AtkObject*, guint, gpointer, gpointer self) {
        static_cast<Signals*>(self)->seen.push_back("children");
    }
};

}  // namespace

TEST(GtkAccessibleWindow, TheDescriptionBecomesAccessibleChildrenAndItsChangesBecomeSignals) {
    DescribedDialog dialog;
    Signals signals;
    std::vector<gpointer> watched;  // the objects whose signals the test listens to
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        host->RunOnMainThread([&] {
            const std::vector<AtkObject*> controls = Controls(host);
            ASSERT_EQ(controls.size(), 2u);
            AtkObject* box = controls[0];
            EXPECT_STREQ(atk_object_get_name(box), "Join");
            EXPECT_EQ(atk_object_get_role(box), ATK_ROLE_CHECK_BOX);
            EXPECT_TRUE(HasState(box, ATK_STATE_CHECKED));
            EXPECT_TRUE(HasState(box, ATK_STATE_SHOWING));
            EXPECT_FALSE(HasState(box, ATK_STATE_FOCUSED));
            EXPECT_TRUE(HasState(controls[1], ATK_STATE_FOCUSED));
            gint x = 0, y = 0, w = 0, h = 0;
            atk_component_get_extents(ATK_COMPONENT(box), &x, &y, &w, &h, ATK_XY_WINDOW);
            EXPECT_EQ(x, 10);
            EXPECT_EQ(y, 20);
            EXPECT_EQ(w, 100);
            EXPECT_EQ(h, 20);
            ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(box)), 1);
            EXPECT_STREQ(atk_action_get_name(ATK_ACTION(box), 0), "toggle");

            // The reader's call returns before the action runs.
            EXPECT_TRUE(atk_action_do_action(ATK_ACTION(box), 0));
            EXPECT_TRUE(dialog.actions_.empty());

            g_signal_connect(box, "state-change", G_CALLBACK(Signals::OnState), &signals);
            g_signal_connect(atk_object_get_parent(box), "children-changed", G_CALLBACK(Signals::OnChildren),
                             &signals);
            watched = {box, atk_object_get_parent(box)};
            dialog.view_.nodes[0].checked = false;
            dialog.view_.nodes.pop_back();
            host->AccessibleChanged();
        });
        ASSERT_TRUE(WaitUntil([&] {
            bool done = false;
            host->RunOnMainThread([&] { done = !dialog.actions_.empty() && !signals.seen.empty(); });
            return done;
        }));
        host->Announce("Installation complete.");
        ASSERT_TRUE(WaitUntil([&] {
            std::size_t count = 0;
            host->RunOnMainThread([&] { count = Controls(host).size(); });
            return count == 2;
        }));
        host->RunOnMainThread([&] {
            EXPECT_EQ(dialog.actions_, std::vector<int>{kBoxKey});
            const std::vector<AtkObject*> controls = Controls(host);
            ASSERT_EQ(controls.size(), 2u);
            EXPECT_FALSE(HasState(controls[0], ATK_STATE_CHECKED));
            EXPECT_EQ(atk_object_get_role(controls[1]), ATK_ROLE_NOTIFICATION);
            EXPECT_STREQ(atk_object_get_name(controls[1]), "Installation complete.");
            EXPECT_TRUE(std::find(signals.seen.begin(), signals.seen.end(), "checked-") != signals.seen.end());
            EXPECT_TRUE(std::find(signals.seen.begin(), signals.seen.end(), "children") != signals.seen.end())
                << "the button's removal is signalled";
            for (gpointer object : watched) {
                g_signal_handlers_disconnect_by_data(object, &signals);
            }
        });
    });
    EXPECT_FALSE(dialog.WatchdogFired());
}

TEST(GtkAccessibleWindow, TabTellsScreenReadersTheFocusEvenWhenItStays) {
    // The first Tab of a window only shows the ring where the focus already
    // is; a screen reader must still hear which control that is.
    DescribedDialog dialog;
    Signals signals;
    gpointer watched = nullptr;
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        host->RunOnMainThread([&] {
            const std::vector<AtkObject*> controls = Controls(host);
            ASSERT_EQ(controls.size(), 2u);
            watched = controls[1];
            g_signal_connect(watched, "state-change", G_CALLBACK(Signals::OnState), &signals);
        });
        // A person's first key comes well after the window opened (and said its focus).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const WindowGeometry g = XGeometry(host);
        ASSERT_TRUE(Xdo({"windowfocus", "--sync", std::to_string(g.xid)}));
        ASSERT_TRUE(Xdo({"key", "Tab"}));
        EXPECT_TRUE(WaitUntil([&] {
            bool heard = false;
            host->RunOnMainThread([&] {
                heard = std::find(signals.seen.begin(), signals.seen.end(), "focused+") != signals.seen.end();
            });
            return heard;
        })) << [&] {
            std::string seen;
            host->RunOnMainThread([&] {
                for (const std::string& s : signals.seen) seen += s + " ";
            });
            return seen;
        }();
        host->RunOnMainThread([&] { g_signal_handlers_disconnect_by_data(watched, &signals); });
    });
    EXPECT_FALSE(dialog.WatchdogFired());
}

namespace {

constexpr int kImageKey = 5;
constexpr int kCountdownKey = 3;
constexpr int kCloseKey = 9;
constexpr int kLinkKey = 10;

// A page whose countdown and box are not shown yet, as on the setup
// window's start page before its first second.
std::vector<AccessibleNode> StartPage() {
    return {AccessibleNode{.key = kImageKey, .role = AccessibleRole::Image, .name = "Product",
                           .rect = CommonRect(10, 10, 60, 60)},
            AccessibleNode{.key = kCountdownKey, .role = AccessibleRole::Label, .rect = CommonRect(10, 70, 200, 90),
                           .visible = false},
            AccessibleNode{.key = kBoxKey, .role = AccessibleRole::CheckBox, .name = "Join",
                           .rect = CommonRect(10, 100, 110, 120), .visible = false},
            AccessibleNode{.key = kButtonKey, .role = AccessibleRole::PushButton, .name = "OK",
                           .rect = CommonRect(20, 150, 120, 190), .focusable = true, .focused = true},
            AccessibleNode{.key = kCloseKey, .role = AccessibleRole::PushButton, .name = "Close",
                           .rect = CommonRect(400, 0, 417, 17), .focusable = true}};
}

// The canvas that holds the drawn controls' objects. Main thread.
AtkObject* CanvasAccessible(GtkWindowHost* host) {
    const std::vector<AtkObject*> controls = Controls(host);
    return controls.empty() ? nullptr : atk_object_get_parent(controls.front());
}

// The canvas's children now, as a reader would list them. Main thread.
std::vector<AtkObject*> Children(AtkObject* canvas) {
    std::vector<AtkObject*> children;
    const gint count = atk_object_get_n_accessible_children(canvas);
    for (gint i = 0; i < count; ++i) {
        AtkObject* child = atk_object_ref_accessible_child(canvas, i);
        children.push_back(child);
        if (child != nullptr) g_object_unref(child);  // the window keeps its own reference
    }
    return children;
}

std::vector<std::string> Names(const std::vector<AtkObject*>& objects) {
    std::vector<std::string> names;
    for (AtkObject* object : objects) names.push_back(object != nullptr ? atk_object_get_name(object) : "(null)");
    return names;
}

// A client's copy of the child list, kept up to date only from the
// children-changed signals, as the AT-SPI caches of screen readers are.
struct SignalledList {
    std::vector<AtkObject*> children;
    bool outOfRange = false;
    static void OnAdd(AtkObject*, guint index, gpointer child, gpointer data) {
        auto* self = static_cast<SignalledList*>(data);
        if (index > self->children.size()) {
            self->outOfRange = true;
            return;
        }
        self->children.insert(self->children.begin() + index, static_cast<AtkObject*>(child));
    }
    static void OnRemove(AtkObject*, guint index, gpointer child, gpointer data) {
        auto* self = static_cast<SignalledList*>(data);
        if (index >= self->children.size() || self->children[index] != child) {
            self->outOfRange = true;
            return;
        }
        self->children.erase(self->children.begin() + index);
    }
};

}  // namespace

// A screen reader reads the child count, then child after child, one call
// at a time; the window is described again between two of those calls when
// its countdown starts or a panel opens. The walk must still meet every
// control once: showing a control changes its states, not the indexes.
TEST(GtkAccessibleWindow, AWalkThatMeetsAChangeOfThePageReadsEveryControlOnce) {
    DescribedDialog dialog;
    dialog.view_.nodes = StartPage();
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        AtkObject* canvas = nullptr;
        gint count = 0;
        std::vector<AtkObject*> read;
        host->RunOnMainThread([&] {
            canvas = CanvasAccessible(host);
            ASSERT_NE(canvas, nullptr);
            count = atk_object_get_n_accessible_children(canvas);
            for (gint i = 0; i < 2; ++i) {
                AtkObject* child = atk_object_ref_accessible_child(canvas, i);
                read.push_back(child);
                g_object_unref(child);
            }
            EXPECT_FALSE(HasState(read[1], ATK_STATE_SHOWING)) << "the countdown has no number yet";
            // The first second passes and the box comes up between two reads.
            dialog.view_.nodes[1].name = "Starting in 30 seconds";
            dialog.view_.nodes[1].visible = true;
            dialog.view_.nodes[2].visible = true;
            host->AccessibleChanged();
        });
        ASSERT_EQ(read.size(), 2u);
        ASSERT_TRUE(WaitUntil([&] {
            bool shown = false;
            host->RunOnMainThread([&] { shown = HasState(read[1], ATK_STATE_SHOWING); });
            return shown;
        }));
        host->RunOnMainThread([&] {
            for (gint i = 2; i < count; ++i) {
                AtkObject* child = atk_object_ref_accessible_child(canvas, i);
                read.push_back(child);
                if (child != nullptr) g_object_unref(child);
            }
            EXPECT_EQ(Names(read),
                      (std::vector<std::string>{"Product", "Starting in 30 seconds", "Join", "OK", "Close"}));
            EXPECT_TRUE(HasState(read[2], ATK_STATE_SHOWING));
            EXPECT_EQ(Children(canvas), read) << "the same objects, in the same places";
        });
    });
    EXPECT_FALSE(dialog.WatchdogFired());
}

// A reader that keeps its own copy of the children and follows the
// children-changed signals ends with the window's list after every change:
// controls that go, come and change places, and the live text at the end.
TEST(GtkAccessibleWindow, ChildrenChangedSignalsLeadAReadersCopyToTheSameList) {
    DescribedDialog dialog;
    dialog.view_.nodes = StartPage();
    SignalledList copy;
    AtkObject* canvas = nullptr;
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        AtkObject* box = nullptr;
        host->RunOnMainThread([&] {
            canvas = CanvasAccessible(host);
            ASSERT_NE(canvas, nullptr);
            copy.children = Children(canvas);
            box = copy.children[2];
            g_signal_connect(canvas, "children-changed::add", G_CALLBACK(SignalledList::OnAdd), &copy);
            g_signal_connect(canvas, "children-changed::remove", G_CALLBACK(SignalledList::OnRemove), &copy);
        });
        ASSERT_NE(canvas, nullptr);
        const auto settlesAt = [&](const std::vector<std::string>& names) {
            return WaitUntil([&] {
                bool done = false;
                host->RunOnMainThread([&] { done = Names(Children(canvas)) == names; });
                return done;
            });
        };
        host->Announce("Download failed.");
        ASSERT_TRUE(settlesAt({"Product", "", "Join", "OK", "Close", "Download failed."}));

        // The box moves to the front, the countdown goes, a link comes.
        host->RunOnMainThread([&] {
            std::vector<AccessibleNode> nodes = StartPage();
            nodes.erase(nodes.begin() + 1);
            std::swap(nodes[0], nodes[1]);
            nodes.insert(nodes.begin() + 2, AccessibleNode{.key = kLinkKey, .role = AccessibleRole::Link,
                                                           .name = "Licence", .rect = CommonRect(10, 130, 90, 145)});
            dialog.view_.nodes = nodes;
            host->AccessibleChanged();
        });
        ASSERT_TRUE(settlesAt({"Join", "Product", "Licence", "OK", "Close", "Download failed."}));
        host->RunOnMainThread([&] {
            EXPECT_FALSE(copy.outOfRange) << "a signal's index did not hold when it was sent";
            EXPECT_EQ(Names(copy.children), Names(Children(canvas)));
            EXPECT_EQ(copy.children, Children(canvas));
            EXPECT_EQ(Children(canvas).front(), box) << "a control that moved keeps its object";
            g_signal_handlers_disconnect_by_data(canvas, &copy);
        });
    });
    EXPECT_FALSE(dialog.WatchdogFired());
}
