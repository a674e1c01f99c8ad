#include "ui/StaticCtrl.h"

int StaticCtrl::Draw(Canvas* dc) {
    if (!IsVisible() || dc == nullptr) {
        return 0;
    }
    if (GetUseBitmap() != 0) {
        DrawBitmap(dc, StateBitmap(kStateNormal));
    }
    CommonRect rect = GetRect();
    const std::uint32_t format = GetTextFormat();
    if ((format & DT_EDITCONTROL) != 0) {
        // Wrapped text sits in the middle of its area as one block; a text
        // taller than the area starts at its top and is cut at its bottom.
        const std::string text = GetText();
        CommonRect measured = rect;
        dc->DrawText(text, measured, format | DT_CALCRECT, GetFontColor(), GetFont());
        if (measured.Height() < rect.Height()) {
            rect.Set(rect.Left(), rect.Top() + (rect.Height() - measured.Height()) / 2, rect.Right(), rect.Bottom());
        }
    }
    return DrawTextStep(dc, rect, GetFontColor(), GetFont());
}
