// A push button drawn from state bitmaps and state text colours. The owning
// dialog offers it every mouse event; a press and a release inside it send
// the owner WM_COMMAND with the button's id, synchronously from the release.
//
// States: normal → hover when the pointer enters; hover → pressed on a press
// inside; pressed → hover on a release inside (the click); pressed → normal
// when the pointer leaves with the button held. Disabled or invisible buttons
// ignore the mouse.
#pragma once

#include "ui/CommonCtrl.h"

class ButtonCtrlEx : public CommonCtrl {
public:
    // Text colours RGB(51,51,51), RGB(102,102,102), RGB(17,17,17), RGB(153,153,153).
    ButtonCtrlEx(CommonDlg* owner, int left, int top, int right, int bottom);

    int Draw(Canvas* dc) override;
    // Disabling shows the disabled look at once; enabling keeps it until the
    // next mouse event over the window sets the state.
    void SetEnabled(bool enabled) override;

    // Each returns 1 when the event was inside the button and it reacted.
    virtual int OnMouseMove(int x, int y);
    virtual int OnLButtonDown(int x, int y);
    virtual int OnLButtonUp(int x, int y);

protected:
    // False while the button must ignore the mouse.
    bool TakesMouse() const { return visible_.load() && enabled_.load(); }
    // The bitmap painted in bitmap mode for a state.
    virtual const PixelBuffer* BitmapForState(int state) const { return StateBitmap(state); }
    // The font of the text in a state.
    virtual const FontSpec* FontForState(int state) const;
    // Where the bitmap and the text go, given the control's rectangle: the
    // whole rectangle for a plain button.
    virtual CommonRect ImageArea(const CommonRect& rect) const { return rect; }
    virtual CommonRect TextArea(const CommonRect& rect) const { return rect; }

private:
    void SendClick();
};
