/*
 * Paints the button from state-indexed fills rather than bitmaps: the outer fill over the whole
 * rectangle, then the inner fill inset by the border width, then the text over both in the state's
 * colour. The setters store each array in normal, hover, pressed, disabled order, and Draw picks
 * the entries through Index of one state read.
 */
#include "ui/ButtonColorCtrlEx.h"

int ButtonColorCtrlEx::Draw(Canvas* dc) {
    if (!IsVisible()) {
        return 0;
    }
    const int state = GetButtonState();
    const COLORREF inner = inner_[Index(state)].load();
    const COLORREF outer = outer_[Index(state)].load();
    const COLORREF colour = StateColor(state);
    SetFontColor(colour);
    // The font colour is set before this check, so even a call without a canvas keeps it in step
    // with the state.
    if (dc == nullptr) {
        return 0;
    }
    const CommonRect rect = GetRect();
    // 0 is "no fill", not black: the finish page turns this button into a
    // link by clearing every fill colour.
    if (outer != 0) {
        FillSolid(dc, rect, outer);
    }
    if (inner != 0) {
        const int border = borderWidth_.load();
        // The inner fill comes after the outer one and covers it; for example, a rect (0,0,100,30)
        // with border 2 fills (2,2,98,28).
        FillSolid(dc, CommonRect(rect.Left() + border, rect.Top() + border, rect.Right() - border, rect.Bottom() - border),
                  inner);
    }
    return DrawTextStep(dc, rect, colour, FontForState(state));
}

void ButtonColorCtrlEx::SetOuterColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled) {
    outer_[0] = normal;
    outer_[1] = hover;
    outer_[2] = pressed;
    outer_[3] = disabled;
}

void ButtonColorCtrlEx::SetBorderWidth(int width) { borderWidth_ = width; }

void ButtonColorCtrlEx::SetInnerColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled) {
    inner_[0] = normal;
    inner_[1] = hover;
    inner_[2] = pressed;
    inner_[3] = disabled;
}
