/*
 * Hover and pressed states take the hover font, which may be null; every other state takes the
 * control's own font.
 */
#include "ui/HyLinkCtrlEx.h"

void HyLinkCtrlEx::SetHoverFont(const FontSpec* font) { hoverFont_ = font; }

const FontSpec* HyLinkCtrlEx::FontForState(int state) const {
    if (state == kStateHover || state == kStatePressed) {
        return hoverFont_.load();
    }
    return GetFont();
}
