/*
 * Implements the bitmap button's painting and its mouse state machine. The three mouse handlers
 * update buttonState_ and pressed_, and Draw reads the state once per paint to pick the bitmap,
 * colour and font. A click needs OnLButtonDown to record a press inside and OnLButtonUp to find
 * the release inside. Only then does SendClick call the owner's DialogProc with WM_COMMAND.
 */
#include "ui/ButtonCtrlEx.h"

#include "ui/CommonDlg.h"

ButtonCtrlEx::ButtonCtrlEx(CommonDlg* owner, int left, int top, int right, int bottom)
    : CommonCtrl(owner, left, top, right, bottom) {
    SetStateColors(RGB(51, 51, 51), RGB(102, 102, 102), RGB(17, 17, 17), RGB(153, 153, 153));
}

int ButtonCtrlEx::Draw(Canvas* dc) {
    if (!IsVisible()) {
        return 0;
    }
    // One read of the state, so bitmap, colour and font belong together even
    // while the window thread changes it.
    const int state = GetButtonState();
    const PixelBuffer* bitmap = BitmapForState(state);
    const COLORREF colour = StateColor(state);
    SetFontColor(colour);
    if (dc == nullptr) {
        return 0;
    }
    const CommonRect rect = GetRect();
    if (GetUseBitmap() != 0) {
        const CommonRect image = ImageArea(rect);
        DrawBitmapAt(dc, bitmap, image.Left(), image.Top(), image.Width(), image.Height());
    }
    return DrawTextStep(dc, TextArea(rect), colour, FontForState(state));
}

void ButtonCtrlEx::SetEnabled(bool enabled) {
    CommonCtrl::SetEnabled(enabled);
    if (!enabled) {
        buttonState_ = kStateDisabled;
    }
}

// The plain button uses one font in every state; subclasses override this to vary it.
const FontSpec* ButtonCtrlEx::FontForState(int) const { return GetFont(); }

int ButtonCtrlEx::OnMouseMove(int x, int y) {
    if (!TakesMouse()) {
        return 0;
    }
    if (HitTest(x, y)) {
        buttonState_ = pressed_.load() ? kStatePressed : kStateHover;
        return 1;
    }
    // Leaving the button clears pressed_, so a release after moving back in sends no click.
    buttonState_ = kStateNormal;
    pressed_ = false;
    return 0;
}

int ButtonCtrlEx::OnLButtonDown(int x, int y) {
    if (!TakesMouse()) {
        return 0;
    }
    if (HitTest(x, y)) {
        pressed_ = true;
        buttonState_ = kStatePressed;
        return 1;
    }
    buttonState_ = kStateNormal;
    pressed_ = false;
    return 0;
}

int ButtonCtrlEx::OnLButtonUp(int x, int y) {
    // A release with no press recorded, for example after the pointer left while held, does
    // nothing.
    if (!TakesMouse() || !pressed_.load()) {
        return 0;
    }
    pressed_ = false;
    if (HitTest(x, y)) {
        // The state is set to hover before SendClick, so the owner's synchronous handling already
        // sees the button as not pressed.
        buttonState_ = kStateHover;
        SendClick();
        return 1;
    }
    buttonState_ = kStateNormal;
    return 0;
}

void ButtonCtrlEx::SendClick() {
    CommonDlg* owner = GetOwnerWindow();
    if (owner != nullptr) {
        owner->DialogProc(owner->Window(), WM_COMMAND, static_cast<WPARAM>(static_cast<unsigned>(GetId())), 0);
    }
}
