/*
 * Drives ButtonCtrlEx through scripted mouse stories and checks how many commands it sends and
 * which state it ends in. OneButtonDlg routes mouse messages to its button the way a window would
 * and records each OnCommand id. Each case builds a fresh dialog, plays its steps, then compares
 * the command count, each id and the final button state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ButtonCtrlEx.h"
#include "ui/CommonDlg.h"

namespace {

// A dialog with one button, fed mouse events the way the windows feed their
// controls: while the left button is down every move offers the press again.
class OneButtonDlg : public CommonDlg {
public:
    // Going by the edge cases below, x from 100 through 200 and y from 50 through 80 are inside
    // the button, and x 201 is outside.
    OneButtonDlg() : button(this, 100, 50, 200, 80) { button.SetId(1629); }

    LRESULT HandleMessage(unsigned message, WPARAM wparam, LPARAM lparam) override {
        const int x = PointParamX(lparam), y = PointParamY(lparam);
        switch (message) {
        case WM_MOUSEMOVE:
            // A move with the left button held offers the press again at the new point, and a move
            // without it offers a release. The move itself then updates the hover look.
            if ((wparam & MK_LBUTTON) != 0) {
                button.OnLButtonDown(x, y);
            } else {
                button.OnLButtonUp(x, y);
            }
            return button.OnMouseMove(x, y);
        case WM_LBUTTONDOWN: return button.OnLButtonDown(x, y);
        case WM_LBUTTONUP: return button.OnLButtonUp(x, y);
        default: return 0;
        }
    }
    // The button's id arrives in wparam; the checks here run at the moment the command is sent,
    // not after the story ends.
    LRESULT OnCommand(WPARAM wparam, LPARAM lparam) override {
        commands.push_back(static_cast<int>(wparam));
        EXPECT_EQ(lparam, 0);
        EXPECT_EQ(button.GetButtonState(), kStateHover);  // the state is settled before the owner hears of it
        return 1;
    }

    ButtonCtrlEx button;
    std::vector<int> commands;
};

// One step of a mouse story: 'm' move, 'M' move with the button down,
// 'd' press, 'u' release, 'x' disable, 'e' enable, 'h' hide.
struct Step {
    char kind;
    int x;
    int y;
};

// The inside point lies within the button, and the outside point is on the same row, past its
// right edge.
constexpr int kInX = 150, kInY = 60, kOutX = 300, kOutY = 60;

}  // namespace

TEST(ButtonCtrlEx, MouseStoriesGiveOneCommandPerClickAndTheRightState) {
    struct Case {
        const char* story;
        std::vector<Step> steps;
        int commands;
        int finalState;
    };
    // "press out, move in held" still counts a click: the held move at kInX offers OnLButtonDown
    // inside the button, so the release inside completes it.
    const Case cases[] = {
        {"click inside", {{'m', kInX, kInY}, {'d', kInX, kInY}, {'u', kInX, kInY}}, 1, kStateHover},
        {"two clicks", {{'d', kInX, kInY}, {'u', kInX, kInY}, {'d', kInX, kInY}, {'u', kInX, kInY}}, 2, kStateHover},
        {"press in, move out, release out",
         {{'d', kInX, kInY}, {'M', kOutX, kOutY}, {'u', kOutX, kOutY}}, 0, kStateNormal},
        {"press in, out and back in, release in",
         {{'d', kInX, kInY}, {'M', kOutX, kOutY}, {'M', kInX, kInY}, {'u', kInX, kInY}}, 1, kStateHover},
        {"press out, move in held, release in",
         {{'d', kOutX, kOutY}, {'M', kInX, kInY}, {'u', kInX, kInY}}, 1, kStateHover},
        {"press in, release out without a move", {{'d', kInX, kInY}, {'u', kOutX, kOutY}}, 0, kStateNormal},
        {"release without a press", {{'m', kInX, kInY}, {'u', kInX, kInY}}, 0, kStateHover},
        {"hover then leave", {{'m', kInX, kInY}, {'m', kOutX, kOutY}}, 0, kStateNormal},
        {"pressed look while held inside", {{'d', kInX, kInY}, {'M', kInX + 5, kInY}}, 0, kStatePressed},
        {"right and bottom edges are inside", {{'d', 200, 80}, {'u', 200, 80}}, 1, kStateHover},
        {"left and top edges are inside", {{'d', 100, 50}, {'u', 100, 50}}, 1, kStateHover},
        {"one past the right edge is outside", {{'d', 201, 80}, {'u', 201, 80}}, 0, kStateNormal},
        {"disabled ignores the mouse", {{'x', 0, 0}, {'m', kInX, kInY}, {'d', kInX, kInY}, {'u', kInX, kInY}}, 0,
         kStateDisabled},
        {"disabled while pressed: the release is ignored",
         {{'d', kInX, kInY}, {'x', 0, 0}, {'u', kInX, kInY}}, 0, kStateDisabled},
        {"re-enabled keeps the disabled look until the mouse moves", {{'x', 0, 0}, {'e', 0, 0}}, 0, kStateDisabled},
        {"re-enabled, then a move over it", {{'x', 0, 0}, {'e', 0, 0}, {'m', kInX, kInY}}, 0, kStateHover},
        {"re-enabled, then a click", {{'x', 0, 0}, {'e', 0, 0}, {'d', kInX, kInY}, {'u', kInX, kInY}}, 1,
         kStateHover},
        {"hidden ignores the mouse", {{'h', 0, 0}, {'d', kInX, kInY}, {'u', kInX, kInY}}, 0, kStateNormal},
    };
    // Each story gets a new dialog, so no press, hover or disabled state carries over from the
    // previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        OneButtonDlg dlg;
        for (const Step& s : c.steps) {
            const LPARAM at = MakePointParam(s.x, s.y);
            switch (s.kind) {
            case 'm': dlg.HandleMessage(WM_MOUSEMOVE, 0, at); break;
            case 'M': dlg.HandleMessage(WM_MOUSEMOVE, MK_LBUTTON, at); break;
            case 'd': dlg.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, at); break;
            // Releases go through DialogProc with a null handle instead of calling HandleMessage
            // directly.
            case 'u': dlg.DialogProc(nullptr, WM_LBUTTONUP, 0, at); break;
            case 'x': dlg.button.SetEnabled(false); break;
            case 'e': dlg.button.SetEnabled(true); break;
            case 'h': dlg.button.SetVisible(false); break;
            }
        }
        // Both a missing click and a doubled one fail here; the loop below checks that each
        // command carries the button's id.
        EXPECT_EQ(static_cast<int>(dlg.commands.size()), c.commands);
        for (int id : dlg.commands) {
            EXPECT_EQ(id, 1629);
        }
        EXPECT_EQ(dlg.button.GetButtonState(), c.finalState);
    }
}
