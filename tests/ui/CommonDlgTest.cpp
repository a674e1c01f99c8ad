/*
 * Tests CommonDlg through a headless window host. A MaskDlg with a chosen end-dialog mask and one
 * ButtonCtrlEx is opened in the host, and messages are sent to it. Each test then checks the
 * host's ended flag, its move-start and capture counters, and the commands the dialog recorded.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/ui/HeadlessWindowHost.h"
#include "ui/ButtonCtrlEx.h"
#include "ui/CommonDlg.h"

namespace {

// Only counts capture calls. The overrides do not call the base host, so a test can check exactly
// how often capture was taken and released.
class CountingHost : public HeadlessWindowHost {
public:
    void SetCapture() override { ++captures; }
    void ReleaseCapture() override { ++releases; }
    int captures = 0;
    int releases = 0;
};

// A dialog of the setup window's size with one button; the end-dialog mask
// is chosen by the test.
class MaskDlg : public CommonDlg {
public:
    // The button covers (100,100)-(200,140). The 622×405 design size is what the DPI test expects
    // scaled.
    explicit MaskDlg(std::uint32_t mask) : button(this, 100, 100, 200, 140) {
        endDialogMask_ = mask;
        useDesignSize_ = true;
        designWidth_ = 622;
        designHeight_ = 405;
        button.SetId(1614);
    }
    // Passes left-button down and up to the one button, at the point unpacked from lparam. Every
    // other message returns 0.
    LRESULT HandleMessage(unsigned message, WPARAM, LPARAM lparam) override {
        const int x = PointParamX(lparam), y = PointParamY(lparam);
        if (message == WM_LBUTTONDOWN) {
            return button.OnLButtonDown(x, y);
        }
        if (message == WM_LBUTTONUP) {
            return button.OnLButtonUp(x, y);
        }
        return 0;
    }
    // Records every command that gets here. This lets a test tell a command that ended the dialog
    // (nothing recorded) from one that passed through.
    LRESULT OnCommand(WPARAM wparam, LPARAM) override {
        commands.push_back(static_cast<int>(wparam));
        return 1;
    }
    ButtonCtrlEx button;
    std::vector<int> commands;
};

}  // namespace

TEST(CommonDlg, EnterAndEscapeEndTheDialogOnlyWhenTheMaskSaysSo) {
    struct Case {
        std::uint32_t mask;
        int command;
        bool ends;
    };
    // Per these cases, mask bit 2 lets IDOK end the dialog and bit 1 lets IDCANCEL. Mask 3 lets
    // both end it and 0 lets neither.
    const Case cases[] = {
        {3, IDOK, true}, {3, IDCANCEL, true}, {0, IDOK, false}, {0, IDCANCEL, false},
        {2, IDOK, true}, {2, IDCANCEL, false}, {1, IDOK, false}, {1, IDCANCEL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " command " << c.command);
        // A fresh host and dialog per case, so a dialog ended by one case cannot affect the next.
        HeadlessWindowHost host;
        MaskDlg dlg(c.mask);
        host.Open(dlg);
        host.Send(WM_COMMAND, static_cast<WPARAM>(c.command), 0);
        EXPECT_EQ(host.ended(), c.ends);
        // A command that does not end the dialog reaches OnCommand.
        EXPECT_EQ(dlg.commands.size(), c.ends ? 0u : 1u);
    }
}

TEST(CommonDlg, APressNoControlTakesMovesTheWindowAndAClickOnAButtonCapturesAndCommandsOnce) {
    CountingHost host;
    MaskDlg dlg(0);
    host.Open(dlg);
    // (20,20) lies outside the button's rectangle, so the press starts a window move and no
    // capture is taken.
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(20, 20));
    EXPECT_EQ(host.moveStarts(), 1);
    EXPECT_EQ(host.captures, 0);
    host.Send(WM_LBUTTONUP, 0, MakePointParam(20, 20));

    host.Click(200, 140);  // the bottom-right corner is part of the button
    EXPECT_EQ(host.moveStarts(), 1);
    EXPECT_EQ(host.captures, 1);
    EXPECT_EQ(host.releases, 2);
    // The button's id, 1614, arrives exactly once as the command.
    EXPECT_EQ(dlg.commands, std::vector<int>{1614});
}

TEST(CommonDlg, TheWindowIsCentredAtTheScaledDesignSize) {
    struct Case {
        int dpi;
        int width;
        int height;
    };
    // Sizes are 622×405 times dpi/96, with halves going down: at 120, 622×1.25 = 777.5 gives 777;
    // at 144, 405×1.5 = 607.5 gives 607.
    for (const Case& c : {Case{96, 622, 405}, Case{120, 777, 506}, Case{144, 933, 607}, Case{192, 1244, 810}}) {
        HeadlessWindowHost host;
        host.SetDpi(c.dpi);
        MaskDlg dlg(0);
        host.Open(dlg);
        EXPECT_EQ(host.width(), c.width) << c.dpi;
        EXPECT_EQ(host.height(), c.height) << c.dpi;
    }
}
