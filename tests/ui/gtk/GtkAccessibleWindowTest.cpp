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
