// Offers the window's mouse events to its owner-drawn buttons, every button
// every event, in list order, and remembers whether a press was taken so a
// drag keeps the pressed look.
#pragma once

#include <vector>

#include "ui/ButtonCtrlEx.h"
#include "ui/UiMessages.h"

class ControlMouseRouter {
public:
    // The result of WM_LBUTTONDOWN and WM_LBUTTONUP is the sum of the
    // buttons' answers (non-zero: a button took the event); 0 for moves.
    // Window thread only.
    LRESULT Route(const std::vector<ButtonCtrlEx*>& buttons, unsigned message, WPARAM wparam, LPARAM lparam);

private:
    bool buttonHeld_ = false;
};
