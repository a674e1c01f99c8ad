// A text link: a button whose text switches to the hover font (usually the
// same face underlined) while the pointer is over it or pressing it.
#pragma once

#include <atomic>

#include "ui/ButtonCtrlEx.h"

class HyLinkCtrlEx : public ButtonCtrlEx {
public:
    using ButtonCtrlEx::ButtonCtrlEx;

    // Borrowed; without one, hover and pressed text use the system font.
    virtual void SetHoverFont(const FontSpec* font);

protected:
    const FontSpec* FontForState(int state) const override;

private:
    std::atomic<const FontSpec*> hoverFont_{nullptr};
};
