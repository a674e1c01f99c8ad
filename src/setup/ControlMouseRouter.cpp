/*
 * Each message reaches every button, and moves replay a press or release at the pointer before the
 * move.
 */
#include "setup/ControlMouseRouter.h"

LRESULT ControlMouseRouter::Route(const std::vector<ButtonCtrlEx*>& buttons, unsigned message, WPARAM wparam,
                                  LPARAM lparam) {
    const int x = PointParamX(lparam);
    const int y = PointParamY(lparam);
    if (message == WM_MOUSEMOVE) {
        // While held, moves offer presses, so a button left and re-entered
        // with the button down looks pressed again; otherwise releases.
        const bool down = (wparam & MK_LBUTTON) != 0 || buttonHeld_;
        for (ButtonCtrlEx* b : buttons) {
            down ? b->OnLButtonDown(x, y) : b->OnLButtonUp(x, y);
        }
        for (ButtonCtrlEx* b : buttons) {
            b->OnMouseMove(x, y);
        }
        return 0;
    }
    LRESULT sum = 0;
    if (message == WM_LBUTTONDOWN) {
        for (ButtonCtrlEx* b : buttons) {
            sum += b->OnLButtonDown(x, y);
        }
        // Buttons answering 1 and 0 sum to 1, so a drag counts as held; all-zero answers leave the
        // flag unchanged.
        if (sum != 0) {
            buttonHeld_ = true;
        }
        return sum;
    }
    if (message == WM_LBUTTONUP) {
        // Cleared before the buttons see the release, so the next move offers releases.
        buttonHeld_ = false;
        for (ButtonCtrlEx* b : buttons) {
            sum += b->OnLButtonUp(x, y);
        }
    }
    return sum;
}
