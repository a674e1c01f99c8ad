// What screen readers are told about the setup window, read the way the GTK
// host reads it: the description of each page from the controls themselves,
// the actions that act like clicks, and the announcements of page changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/i18n/UITexts.h"
#include "setup/SetupFixture.h"

namespace {

// Only role and name are compared here; states such as checked, enabled and focused are read from
// AccessibleNode in the tests below.
struct Expected {
    AccessibleRole role;
    std::string name;
};

// Nodes and Keys each ask host_ for a fresh description, while Node keeps its description in view_
// so the pointer it returns stays valid.
class AccessibleTest : public SetupTest {
protected:
    // What a person meets on the page: the shown nodes.
    std::vector<Expected> Nodes() {
        std::vector<Expected> nodes;
        // Hidden nodes stay in the description, only flagged not visible; Nodes drops them so the
        // list reads as a person meets the page.
        for (const AccessibleNode& node : host_.Describe().nodes) {
            if (node.visible) nodes.push_back({node.role, node.name});
        }
        return nodes;
    }
    // Keys keeps hidden nodes, so equal key lists on two pages mean no node was removed, added or
    // moved.
    std::vector<int> Keys() {
        std::vector<int> keys;
        for (const AccessibleNode& node : host_.Describe().nodes) keys.push_back(node.key);
        return keys;
    }
    // Returns null when no node has the key; the pointer is good only until the next Node call
    // replaces view_.
    const AccessibleNode* Node(int key) {
        view_ = host_.Describe();
        for (const AccessibleNode& node : view_.nodes) {
            if (node.key == key) return &node;
        }
        return nullptr;
    }
    AccessibleView view_;
};

// Needed for EXPECT_EQ on vectors of Expected; the role prints as its number so a mismatch is
// readable.
bool operator==(const Expected& a, const Expected& b) { return a.role == b.role && a.name == b.name; }
std::ostream& operator<<(std::ostream& out, const Expected& e) {
    return out << "{" << static_cast<int>(e.role) << ", \"" << e.name << "\"}";
}

using R = AccessibleRole;

TEST_F(AccessibleTest, EachPageListsItsVisibleControlsWithRolesAndTranslatedNames) {
    // The countdown label has no number until the first tick, so one tick is fired before the
    // start page is read.
    Open();
    host_.FireTimer(kCountdownTimerId);
    const std::string product = "Mirvak Serac Studio";
    const std::string version = controls().versionLabel().GetText();
    const std::string countdown = "Installation will start automatically in 30 seconds.";
    EXPECT_EQ(Nodes(), (std::vector<Expected>{{R::Image, product},
                                              {R::Label, version},
                                              {R::Label, countdown},
                                              {R::PushButton, "Click to Install"},
                                              {R::ToggleButton, "Custom"},
                                              {R::PushButton, "Minimize"},
                                              {R::PushButton, "Close"}}));

    // Opening the panel hides the countdown and shows the options between "Custom" and the window
    // buttons.
    Press(controls().customToggle());
    EXPECT_EQ(Nodes(), (std::vector<Expected>{{R::Image, product},
                                              {R::Label, version},
                                              {R::PushButton, "Click to Install"},
                                              {R::ToggleButton, "Custom"},
                                              {R::CheckBox, "Accept"},
                                              {R::Link, "User License Agreement"},
                                              {R::TextEntry, "Installation folder"},
                                              {R::PushButton, "Browse for a folder"},
                                              {R::CheckBox, "Create a desktop shortcut"},
                                              {R::CheckBox, "Join"},
                                              {R::Link, "User Experience Improvement Program"},
                                              {R::PushButton, "Minimize"},
                                              {R::PushButton, "Close"}}));
    const AccessibleNode* custom = Node(kIdCustom);
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->checked);
    // The node's rectangle uses the same coordinates as the control it describes.
    EXPECT_EQ(custom->rect.Left(), controls().customToggle().GetRect().Left());

    // The assert keeps a worker that never ends from hanging the test; PumpPosted then delivers
    // what the worker posted, which switches to the retry page.
    dialog().OnBtnInstall();  // no manifest: the retry page
    ASSERT_TRUE(dialog().WaitForInstallWorker(10000));
    host_.PumpPosted();
    const std::string failed = GetUIText(42);
    EXPECT_EQ(Nodes(), (std::vector<Expected>{{R::Image, product},
                                              {R::Label, failed},
                                              {R::PushButton, "Try Again"},
                                              {R::PushButton, "Close"}}));
    // The page description and an announcement both carry the failure text, so it is read out
    // without the reader moving to the label.
    EXPECT_EQ(host_.Describe().description, failed);
    const std::vector<std::string> said = host_.Announcements();
    EXPECT_TRUE(std::find(said.begin(), said.end(), failed) != said.end()) << "the failure is announced";

    // Run state is set directly and the layout applied, reaching the finish page without a real
    // install.
    run().installSucceeded = true;
    run().eInstall = InstallPage::FinishPage;
    dialog().UpdateCtrlStatus(kLayoutFinish);
    host_.PumpPosted();
    EXPECT_EQ(Nodes(), (std::vector<Expected>{{R::Link, "Start Mirvak Serac Studio"},
                                              {R::PushButton, "Minimize"},
                                              {R::PushButton, "Close"}}));
    EXPECT_EQ(host_.Announcements().back(), "Installation complete.");
}

// A screen reader reads the child count and then child after child while the
// window lives on: the countdown's first number, the options panel and every
// page change only show or hide controls, never move one to another index.
TEST_F(AccessibleTest, EveryPageDescribesTheSameControlsInTheSameOrder) {
    Open();
    // Taken once on the start page; every step below must give this same list.
    const std::vector<int> keys = Keys();
    ASSERT_FALSE(keys.empty());
    const auto shown = [&](int key) {
        const AccessibleNode* node = Node(key);
        return node != nullptr && node->visible;
    };
    EXPECT_FALSE(shown(kAccessibleCountdownKey)) << "no number before the first tick";
    EXPECT_FALSE(shown(kIdAccept)) << "the options panel is closed";

    struct Step {
        const char* what;
        std::function<void()> act;
        int nowShown;  // a node the step brings up
        int nowHidden;  // a node the step takes away; 0: none
    };
    // Each step's shown node proves the page really changed, and its hidden node proves the old
    // control was hidden rather than dropped from the list.
    const Step steps[] = {
        {"the countdown's first tick", [&] { host_.FireTimer(kCountdownTimerId); }, kAccessibleCountdownKey, 0},
        {"the options panel opens", [&] { Press(controls().customToggle()); }, kIdAccept, kAccessibleCountdownKey},
        {"the progress page",
         [&] {
             run().eInstall = InstallPage::ProgressPage;
             dialog().UpdateCtrlStatus(kLayoutProgress);
             host_.PumpPosted();
         },
         kAccessibleProgressKey, kIdMainButton},
        {"the retry page",
         [&] {
             run().eInstall = InstallPage::RetryPage;
             dialog().UpdateCtrlStatus(kLayoutRetry);
             host_.PumpPosted();
         },
         kAccessibleRetryTextKey, kAccessibleProgressKey},
        {"the finish page",
         [&] {
             run().installSucceeded = true;
             run().eInstall = InstallPage::FinishPage;
             dialog().UpdateCtrlStatus(kLayoutFinish);
             host_.PumpPosted();
         },
         kIdMainButton, kAccessibleRetryTextKey},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(Keys(), keys);
        EXPECT_TRUE(shown(step.nowShown));
        if (step.nowHidden != 0) {
            EXPECT_FALSE(shown(step.nowHidden));
        }
    }
}

TEST_F(AccessibleTest, StatesFollowTheControlsAndTheKeyboardFocus) {
    Open();
    Press(controls().customToggle());
    // With Accept off, the main button is both disabled and left out of keyboard focus.
    Press(controls().acceptBox());  // unchecks Accept, which disables the main button
    const AccessibleNode* accept = Node(kIdAccept);
    ASSERT_NE(accept, nullptr);
    EXPECT_FALSE(accept->checked);
    const AccessibleNode* main = Node(kIdMainButton);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->enabled);
    EXPECT_FALSE(main->focusable);

    // Tab here only shows the focus ring on Accept; exactly one node may report focus.
    host_.PressKey(VK_TAB);  // the ring shows where the click left the focus
    const AccessibleNode* focused = Node(kIdAccept);
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->focused);
    // view_ was refreshed by the Node call above, so this list matches the pointer just checked.
    const std::vector<AccessibleNode>& nodes = view_.nodes;
    EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](const AccessibleNode& n) { return n.focused; }), 1);
    EXPECT_GT(host_.accessibleChanges(), 0) << "screen readers are told the focus moved";
}

TEST_F(AccessibleTest, ActionsDoWhatAClickDoesAndNothingOnHiddenControls) {
    Open();
    IAccessibleContent& content = *host_.accessibleContent();
    // Hidden controls refuse actions: false and no change.
    EXPECT_FALSE(content.DoAccessibleAction(kIdDesktop)) << "the options panel is closed";
    // The action does what a click does: the window grows to its expanded height and the countdown
    // timer stops.
    EXPECT_TRUE(content.DoAccessibleAction(kIdCustom));
    EXPECT_TRUE(controls().customToggle().GetChecked());
    EXPECT_EQ(host_.height(), kWindowExpandedHeight);
    EXPECT_FALSE(host_.TimerRunning(kCountdownTimerId));

    // The starting state is read rather than assumed, and the action must flip both the box and
    // run().addPlan.
    const bool before = controls().joinBox().GetChecked();
    EXPECT_TRUE(content.DoAccessibleAction(kIdJoin));
    EXPECT_EQ(controls().joinBox().GetChecked(), !before);
    EXPECT_EQ(run().addPlan, !before);

    // FocusAccessible moves the dialog's keyboard focus itself, not only the accessible state.
    EXPECT_TRUE(content.FocusAccessible(kIdJoin));
    EXPECT_EQ(dialog().keyboardFocus()->Focused(), &controls().joinBox());
    EXPECT_FALSE(content.DoAccessibleAction(kAccessibleCountdownKey)) << "a label has no action";
}

TEST_F(AccessibleTest, TheProgressFigureSaysWhatHappensAndHowFar) {
    Open();
    run().eInstall = InstallPage::ProgressPage;
    dialog().UpdateCtrlStatus(kLayoutProgress);
    host_.PumpPosted();
    const AccessibleNode* progress = Node(kAccessibleProgressKey);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->role, AccessibleRole::ProgressBar);
    EXPECT_EQ(progress->name, "Progress");
    EXPECT_EQ(progress->value, 0);
    EXPECT_EQ(progress->description, "Gathering download information...");

    run().downloadFinished = true;
    // 425 per mille reads as 42: the value truncates 42.5 rather than rounding it;
    // downloadFinished switches the text from gathering to installing.
    run().render.perMille = 425;
    // A fresh Node call is needed; the earlier pointer belongs to the replaced view_.
    progress = Node(kAccessibleProgressKey);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->value, 42);
    EXPECT_EQ(progress->description, "Installing...");
}

}  // namespace
