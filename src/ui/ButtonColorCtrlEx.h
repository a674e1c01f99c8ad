// A button drawn from fills instead of bitmaps: an outer fill over the whole
// rectangle and an inner fill inset by the border width, both by state. A
// colour of 0 means "no fill", so the same control can look like a link.
#pragma once

#include <array>
#include <atomic>

#include "ui/ButtonCtrlEx.h"

class ButtonColorCtrlEx : public ButtonCtrlEx {
public:
    using ButtonCtrlEx::ButtonCtrlEx;

    int Draw(Canvas* dc) override;
    virtual void SetOuterColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
    virtual void SetBorderWidth(int width);
    virtual void SetInnerColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);

private:
    std::array<std::atomic<COLORREF>, 4> inner_{};
    std::array<std::atomic<COLORREF>, 4> outer_{};
    std::atomic<int> borderWidth_{0};
};
