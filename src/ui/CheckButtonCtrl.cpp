/*
 * Keeps the checked flag and the four checked bitmaps as atomics, which BitmapForState reads on
 * each paint.
 */
#include "ui/CheckButtonCtrl.h"

void CheckButtonCtrl::SetChecked(bool checked) { checked_ = checked; }
bool CheckButtonCtrl::GetChecked() const { return checked_.load(); }

void CheckButtonCtrl::SetCheckedBitmaps(const PixelBuffer* normal, const PixelBuffer* hover,
                                        const PixelBuffer* pressed, const PixelBuffer* disabled) {
    checkedBitmaps_[0] = normal;
    checkedBitmaps_[1] = hover;
    checkedBitmaps_[2] = pressed;
    checkedBitmaps_[3] = disabled;
}

const PixelBuffer* CheckButtonCtrl::BitmapForState(int state) const {
    // While checked, a null checked bitmap is returned as it is rather than falling back to the
    // state bitmap.
    return GetChecked() ? checkedBitmaps_[Index(state)].load() : StateBitmap(state);
}
