// The setup window without a mouse: Tab and Shift+Tab walk each page's
// controls in reading order, Space and Enter act once the focus ring shows,
// an Enter before any Tab still does nothing, and the ring is drawn only for
// someone who used the keyboard.
#include <gtest/gtest.h>

#include "setup/SetupFixture.h"
#include "setup/StartPagePaint.h"
#include "ui/FocusRing.h"

namespace {

// The focus as an id: the control's, 0 for the folder box, -1 for nothing.
constexpr int kFolderBox = 0;
constexpr int kNothing = -1;

class KeyboardTest : public SetupTest {
protected:
    int Focused() {
        KeyboardFocus& focus = *dialog().keyboardFocus();
        if (focus.OnTextEntry()) {
            return kFolderBox;
        }
        return focus.Focused() != nullptr ? focus.Focused()->GetId() : kNothing;
    }
    // The ids Tab (or Shift+Tab) reaches, count presses from now.
    std::vector<int> Walk(int count, bool backwards = false) {
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) {
            host_.PressKey(VK_TAB, backwards);
            ids.push_back(Focused());
        }
        return ids;
    }
    // The controls that show the ring now.
    std::vector<int> Rings() {
        std::vector<int> ids;
        for (ButtonCtrlEx* control : controls().TabOrder()) {
            if (control != nullptr && control->HasFocusRing()) {
                ids.push_back(control->GetId());
            }
        }
        return ids;
    }
    void OpenOptionsWithKeys() {
        Walk(2);  // shows the ring on the main button, then moves to "Custom"
        ASSERT_EQ(Focused(), kIdCustom);
        ASSERT_TRUE(host_.PressKey(VK_SPACE));
        ASSERT_TRUE(controls().customToggle().GetChecked());
    }
    void ShowPage(InstallPage page, int layout, bool succeeded = true) {
        run().installSucceeded = succeeded;
        run().eInstall = page;
        dialog().UpdateCtrlStatus(layout);
        host_.PumpPosted();
    }
};

TEST_F(KeyboardTest, TabWalksEachPageInReadingOrderAndShiftTabWalksBack) {
    Open();
    // Start page: the first Tab only shows where the focus is.
    EXPECT_EQ(Walk(5), (std::vector<int>{kIdMainButton, kIdCustom, kIdMinimize, kIdClose, kIdMainButton}));
    EXPECT_EQ(Walk(2, true), (std::vector<int>{kIdClose, kIdMinimize}));

    // The options panel adds its controls between "Custom" and the title bar's glyphs.
    Walk(1, true);
    ASSERT_EQ(Focused(), kIdCustom);
    ASSERT_TRUE(host_.PressKey(VK_RETURN));
    EXPECT_EQ(Walk(11), (std::vector<int>{kIdAccept, kIdLicenceLink, kFolderBox, kIdBrowse, kIdDesktop, kIdJoin,
                                          kIdExperienceLink, kIdMinimize, kIdClose, kIdMainButton, kIdCustom}));

    struct PageCase {
        const char* page;
        InstallPage state;
        int layout;
        bool succeeded;
        std::vector<int> order;  // from the page's first control on
    };
    const PageCase pages[] = {
        {"progress", InstallPage::ProgressPage, kLayoutProgress, true, {kNothing, kNothing}},
        {"retry", InstallPage::RetryPage, kLayoutRetry, true, {kIdMainButton, kIdClose, kIdMainButton}},
        {"finish", InstallPage::FinishPage, kLayoutFinish, true, {kIdMainButton, kIdMinimize, kIdClose}},
        {"finish after a failure", InstallPage::FinishPage, kLayoutFinish, false, {kIdMinimize, kIdClose, kIdMinimize}},
    };
    // What the main button does before the progress page.
    dialog().SetOptionsExpanded(false);
    controls().customToggle().SetVisible(false);
    for (const PageCase& p : pages) {
        SCOPED_TRACE(p.page);
        ShowPage(p.state, p.layout, p.succeeded);
        // A page change puts the focus on the page's main control; the ring
        // keeps showing for a keyboard user, so the first Tab moves on.
        std::vector<int> order = {Focused()};
        const std::vector<int> more = Walk(static_cast<int>(p.order.size()) - 1);
        order.insert(order.end(), more.begin(), more.end());
        EXPECT_EQ(order, p.order);
    }
}

TEST_F(KeyboardTest, EnterAndSpaceDoNothingUntilTabShowedTheRing) {
    Open();
    EXPECT_FALSE(host_.PressKey(VK_RETURN));
    EXPECT_FALSE(host_.PressKey(VK_SPACE));
    EXPECT_FALSE(host_.PressKey(VK_ESCAPE));
    EXPECT_EQ(run().eInstall, InstallPage::StartPage);
    EXPECT_FALSE(controls().customToggle().GetChecked());
    EXPECT_TRUE(Rings().empty());

    // With the ring on the main button, Enter presses it (no manifest here:
    // the attempt ends on the retry page).
    host_.PressKey(VK_TAB);
    EXPECT_EQ(Rings(), std::vector<int>{kIdMainButton});
    EXPECT_TRUE(host_.PressKey(VK_RETURN));
    EXPECT_NE(run().eInstall, InstallPage::StartPage);
    ASSERT_TRUE(dialog().WaitForInstallWorker(10000));
    EXPECT_EQ(run().eInstall, InstallPage::RetryPage);
}

TEST_F(KeyboardTest, SpaceAndEnterActOnTheFocusedControlLikeAClick) {
    Open();
    OpenOptionsWithKeys();
    EXPECT_EQ(host_.height(), kWindowExpandedHeight);
    EXPECT_FALSE(host_.TimerRunning(kCountdownTimerId));

    Walk(1);  // Accept
    ASSERT_TRUE(host_.PressKey(VK_SPACE));
    EXPECT_FALSE(controls().acceptBox().GetChecked());
    EXPECT_FALSE(controls().mainButton().IsEnabled());
    // The disabled main button is skipped by Tab until Accept is checked again.
    EXPECT_EQ(Walk(10), (std::vector<int>{kIdLicenceLink, kFolderBox, kIdBrowse, kIdDesktop, kIdJoin,
                                          kIdExperienceLink, kIdMinimize, kIdClose, kIdCustom, kIdAccept}));
    ASSERT_TRUE(host_.PressKey(VK_RETURN));
    EXPECT_TRUE(controls().mainButton().IsEnabled());

    Walk(1);  // the licence link opens its page
    ASSERT_TRUE(host_.PressKey(VK_RETURN));
    ASSERT_EQ(host_.OpenedUrls().size(), 1u);

    Walk(3);  // the desktop box
    ASSERT_EQ(Focused(), kIdDesktop);
    const bool before = controls().desktopBox().GetChecked();
    ASSERT_TRUE(host_.PressKey(VK_SPACE));
    EXPECT_NE(controls().desktopBox().GetChecked(), before);
    EXPECT_EQ(run().createDesktop, !before);

    Walk(3);  // minimize
    ASSERT_EQ(Focused(), kIdMinimize);
    ASSERT_TRUE(host_.PressKey(VK_SPACE));
    EXPECT_TRUE(host_.minimized());
}

TEST_F(KeyboardTest, TheFolderBoxTakesTheFocusForTypingAndGivesItBack) {
    Open();
    OpenOptionsWithKeys();
    Walk(3);
    ASSERT_EQ(Focused(), kFolderBox);
    EXPECT_TRUE(host_.entryFocused());
    EXPECT_TRUE(Rings().empty()) << "the entry shows its own caret, no drawn ring";
    EXPECT_FALSE(host_.PressKey(VK_SPACE)) << "a space is typed into the folder";
    EXPECT_FALSE(host_.PressKey(VK_RETURN));
    EXPECT_EQ(run().eInstall, InstallPage::StartPage);
    Walk(1);
    EXPECT_EQ(Focused(), kIdBrowse);
    EXPECT_FALSE(host_.entryFocused());

    // A click into the box puts the focus there; Tab goes on from it.
    host_.ClickTextEntry();
    Walk(1);
    EXPECT_EQ(Focused(), kIdBrowse);
    Walk(1, true);
    EXPECT_EQ(Focused(), kFolderBox);
}

TEST_F(KeyboardTest, AMousePressHidesTheRingAndTheMouseLookStaysAsItWas) {
    Open();
    const auto frame = [&] {
        return PaintStartPage(controls().drawnList(), controls().customToggle().GetChecked(), run().clientHeight);
    };
    const std::shared_ptr<PixelBuffer> mouseLook = frame();

    host_.PressKey(VK_TAB);
    const std::shared_ptr<PixelBuffer> keyboardLook = frame();
    const CommonRect main = controls().mainButton().GetRect();
    const CommonRect ring = FocusRingRect(main, kWindowWidth, kWindowHeight);
    // The ring's top edge, two pixels of the accent above the button's gap.
    EXPECT_EQ(keyboardLook->At((main.Left() + main.Right()) / 2, ring.Top()), ColorToPixel(kFocusRingColour));
    EXPECT_EQ(keyboardLook->At((main.Left() + main.Right()) / 2, ring.Top() + 1), ColorToPixel(kFocusRingColour));
    EXPECT_EQ(keyboardLook->At((main.Left() + main.Right()) / 2, ring.Top() + 2),
              mouseLook->At((main.Left() + main.Right()) / 2, ring.Top() + 2))
        << "the gap keeps the button's own border apart from the ring";
    EXPECT_NE(keyboardLook->pixels, mouseLook->pixels);

    // A press beside the controls: no ring, and Space no longer acts.
    host_.Click(300, 200);
    EXPECT_TRUE(Rings().empty());
    EXPECT_EQ(frame()->pixels, mouseLook->pixels) << "a mouse user sees the window exactly as before";
    EXPECT_FALSE(host_.PressKey(VK_SPACE));
    EXPECT_EQ(run().eInstall, InstallPage::StartPage);

    // A click on a control focuses it; the ring shows there with the next Tab.
    Press(controls().minimizeButton());
    EXPECT_TRUE(host_.minimized());
    EXPECT_TRUE(Rings().empty());
    host_.PressKey(VK_TAB);
    EXPECT_EQ(Rings(), std::vector<int>{kIdMinimize});
}

TEST_F(KeyboardTest, APageChangeMovesTheFocusToThePagesMainControl) {
    Open();
    Walk(3);
    ASSERT_EQ(Focused(), kIdMinimize);
    dialog().OnBtnInstall();  // no manifest: the retry page
    ASSERT_TRUE(dialog().WaitForInstallWorker(10000));
    host_.PumpPosted();
    EXPECT_EQ(run().eInstall, InstallPage::RetryPage);
    EXPECT_EQ(Focused(), kIdMainButton);
    EXPECT_EQ(Rings(), std::vector<int>{kIdMainButton});
    EXPECT_FALSE(controls().minimizeButton().HasFocusRing());
}

}  // namespace
