/*
 * Implements the window-test dialog. The constructor fixes a design size, and OnInitDialog adds
 * the one button, starts the watchdog timer and publishes the host. HandleMessage passes every
 * message to the hook before it handles timers and mouse input, OnCommand counts commands, and
 * OnPaint draws and presents a frame. The counters are atomics because driver threads read them
 * while the main thread updates them.
 */
#include "ui/gtk/TestDialog.h"

#include "ui/Canvas.h"

TestDialog::TestDialog(int designWidth, int designHeight, int watchdogMs) : watchdogMs_(watchdogMs) {
    useDesignSize_ = true;
    designWidth_ = designWidth;
    designHeight_ = designHeight;
}

bool TestDialog::OnInitDialog(IWindowHost* window) {
    CommonDlg::OnInitDialog(window);
    button_ = std::make_unique<ButtonCtrlEx>(this, kButtonLeft, kButtonTop, kButtonRight, kButtonBottom);
    button_->SetId(kButtonId);
    button_->SetText("Button");
    // If this timer fires, the run ends with -1 and WatchdogFired reports it.
    window->SetTimer(kWatchdogTimer, static_cast<unsigned>(watchdogMs_));
    // The host is stored last, so a thread that sees a non-null Host() finds the button already
    // created; the stored value is null when the host is not a GtkWindowHost.
    host_.store(dynamic_cast<GtkWindowHost*>(window));
    return true;
}

LRESULT TestDialog::HandleMessage(unsigned message, WPARAM wparam, LPARAM lparam) {
    if (hook_) {
        hook_(message, wparam, lparam);
    }
    const int x = PointParamX(lparam);
    const int y = PointParamY(lparam);
    switch (message) {
    case WM_TIMER:
        if (wparam == kWatchdogTimer) {
            watchdogFired_.store(true);
            window_->EndDialog(-1);
        } else {
            ticks_.fetch_add(1);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (button_ != nullptr) {
            // Checks held_ as well as the MK_LBUTTON flag, so a move after a seen press keeps the
            // button pressed even when the move carries no flag.
            if ((wparam & MK_LBUTTON) != 0 || held_.load()) {
                button_->OnLButtonDown(x, y);
            } else {
                button_->OnLButtonUp(x, y);
            }
            button_->OnMouseMove(x, y);
        }
        return 0;
    case WM_LBUTTONDOWN:
        held_.store(true);
        return button_ != nullptr ? button_->OnLButtonDown(x, y) : 0;
    case WM_LBUTTONUP:
        held_.store(false);
        return button_ != nullptr ? button_->OnLButtonUp(x, y) : 0;
    default:
        return 0;
    }
}

LRESULT TestDialog::OnCommand(WPARAM wparam, LPARAM) {
    // The id is the low 16 bits: any wparam whose low word is 1001 counts for the button.
    if ((wparam & 0xFFFF) == kButtonId) {
        buttonCommands_.fetch_add(1);
    } else {
        otherCommands_.fetch_add(1);
    }
    return 1;
}

void TestDialog::OnPaint() {
    // Counted before the null check, so every paint counts, even one without a window.
    paints_.fetch_add(1);
    if (window_ == nullptr) {
        return;
    }
    // The frame is the design width wide and the client's current height tall; the button face
    // fills the button rectangle before the button draws over it.
    auto frame = std::make_shared<PixelBuffer>(designWidth_, window_->GetClientHeight(), kBackground);
    Canvas dc(*frame);
    dc.FillRect(CommonRect(kButtonLeft, kButtonTop, kButtonRight, kButtonBottom), PixelToColor(kButtonFace));
    if (button_ != nullptr) {
        button_->Draw(&dc);
    }
    window_->PresentFrame(frame);
}
