// A button with a checked flag: while checked it paints the checked bitmaps
// instead of the state bitmaps. The owner flips the flag on its command.
#pragma once

#include <array>
#include <atomic>

#include "ui/ButtonCtrlEx.h"

class CheckButtonCtrl : public ButtonCtrlEx {
public:
    using ButtonCtrlEx::ButtonCtrlEx;

    virtual void SetChecked(bool checked);
    virtual bool GetChecked() const;
    virtual void SetCheckedBitmaps(const PixelBuffer* normal, const PixelBuffer* hover, const PixelBuffer* pressed,
                                   const PixelBuffer* disabled);

protected:
    const PixelBuffer* BitmapForState(int state) const override;

private:
    std::array<std::atomic<const PixelBuffer*>, 4> checkedBitmaps_{};
    std::atomic<bool> checked_{false};
};
