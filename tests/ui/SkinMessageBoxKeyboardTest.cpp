// The skinned message box without a mouse and for screen readers: the focus
// starts on its button, Tab reaches the close glyph, Space presses what the
// ring shows, and the box describes itself as an alert.
#include <gtest/gtest.h>

#include "support/ui/HeadlessWindowHost.h"
#include "ui/FocusRing.h"
#include "ui/SkinMessageBox.h"

namespace {

constexpr const char* kTitle = "Mirvak Serac Studio";
constexpr const char* kMessage = "The installation path is invalid.";

TEST(SkinMessageBoxKeyboard, FocusStartsOnTheButtonAndTabReachesTheCloseGlyph) {
    HeadlessWindowHost host;
    SkinMessageBox box(kTitle, kMessage, "OK");
    host.Open(box);
    const auto frame = box.ComposeFrame();
    // The ring belongs to the button from the start, shown only after Tab.
    EXPECT_TRUE(host.PressKey(VK_TAB));
    const auto withRing = box.ComposeFrame();
    const CommonRect ring = FocusRingRect(CommonRect(160, 167, 260, 199), 420, 210);
    EXPECT_EQ(withRing->At(210, ring.Top()), ColorToPixel(kFocusRingColour));
    EXPECT_EQ(frame->At(210, ring.Top()), withRing->At(210, ring.Top() + 2)) << "nothing drawn before the key";

    EXPECT_TRUE(host.PressKey(VK_TAB));
    const auto onGlyph = box.ComposeFrame();
    // Over the title band the ring is white, so it shows against the accent.
    EXPECT_EQ(onGlyph->At(409, 23), ColorToPixel(kFocusRingOnDarkColour));
    EXPECT_NE(onGlyph->At(210, ring.Top()), ColorToPixel(kFocusRingColour)) << "the button lost the ring";
    EXPECT_TRUE(host.PressKey(VK_TAB, /*shift=*/true));
    EXPECT_FALSE(host.ended());
    EXPECT_TRUE(host.PressKey(VK_SPACE));
    EXPECT_TRUE(host.ended()) << "Space presses the button";
    box.Finish();
}

TEST(SkinMessageBoxKeyboard, EnterClosesTheBoxWithOrWithoutTheRing) {
    for (bool tabFirst : {false, true}) {
        SCOPED_TRACE(tabFirst ? "after Tab" : "before any Tab");
        HeadlessWindowHost host;
        SkinMessageBox box(kTitle, kMessage, "OK");
        host.Open(box);
        if (tabFirst) {
            host.PressKey(VK_TAB);
        } else {
            EXPECT_FALSE(host.PressKey(VK_SPACE)) << "Space acts only with the ring";
            EXPECT_FALSE(host.ended());
        }
        host.PressKey(VK_RETURN);
        EXPECT_TRUE(host.ended());
        box.Finish();
    }
}

TEST(SkinMessageBoxKeyboard, ScreenReadersMeetAnAlertWithItsTextAndButton) {
    HeadlessWindowHost host;
    SkinMessageBox box(kTitle, kMessage, "OK");
    host.Open(box);
    const AccessibleView view = host.Describe();
    EXPECT_EQ(view.role, AccessibleWindowRole::Alert);
    EXPECT_EQ(view.name, kTitle);
    EXPECT_EQ(view.description, kMessage);
    ASSERT_EQ(view.nodes.size(), 3u);
    EXPECT_EQ(view.nodes[0].role, AccessibleRole::Label);
    EXPECT_EQ(view.nodes[0].name, kMessage);
    EXPECT_EQ(view.nodes[1].role, AccessibleRole::PushButton);
    EXPECT_EQ(view.nodes[1].name, "OK");
    EXPECT_TRUE(view.nodes[1].focused);
    EXPECT_EQ(view.nodes[2].name, "Close");
    EXPECT_FALSE(view.nodes[2].focused);

    EXPECT_TRUE(host.accessibleContent()->DoAccessibleAction(kMsgBoxFirstButtonId));
    EXPECT_TRUE(host.ended());
    box.Finish();
}

}  // namespace
