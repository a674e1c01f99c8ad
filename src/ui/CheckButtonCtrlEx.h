// A check box or toggle whose picture and text sit in rectangles of their own,
// both given relative to the control's top-left corner.
#pragma once

#include <atomic>

#include "ui/CheckButtonCtrl.h"

class CheckButtonCtrlEx : public CheckButtonCtrl {
public:
    using CheckButtonCtrl::CheckButtonCtrl;

    virtual void SetImageRect(int x, int y, int width, int height);
    virtual void SetTextRect(int x, int y, int width, int height);

protected:
    CommonRect ImageArea(const CommonRect& rect) const override;
    CommonRect TextArea(const CommonRect& rect) const override;

private:
    struct Box {
        std::atomic<int> x{0}, y{0}, width{0}, height{0};
        void Set(int nx, int ny, int nw, int nh) { x = nx; y = ny; width = nw; height = nh; }
        CommonRect At(const CommonRect& rect) const {
            const int left = rect.Left() + x.load();
            const int top = rect.Top() + y.load();
            return CommonRect(left, top, left + width.load(), top + height.load());
        }
    };
    Box imageBox_;
    Box textBox_;
};
