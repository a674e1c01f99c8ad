#include "ui/CheckButtonCtrlEx.h"

int CheckButtonCtrlEx::Draw(Canvas* dc) {
    if (!IsVisible()) {
        return 0;
    }
    const int state = GetButtonState();
    const PixelBuffer* bitmap = BitmapForState(state);
    const COLORREF colour = StateColor(state);
    SetFontColor(colour);
    if (dc == nullptr) {
        return 0;
    }
    const CommonRect rect = GetRect();
    if (GetUseBitmap() != 0) {
        DrawBitmapAt(dc, bitmap, rect.Left() + imageBox_.x, rect.Top() + imageBox_.y, imageBox_.width, imageBox_.height);
    }
    const int left = rect.Left() + textBox_.x;
    const int top = rect.Top() + textBox_.y;
    return DrawTextStep(dc, CommonRect(left, top, left + textBox_.width, top + textBox_.height), colour,
                        FontForState(state));
}

void CheckButtonCtrlEx::SetImageRect(int x, int y, int width, int height) { imageBox_.Set(x, y, width, height); }
void CheckButtonCtrlEx::SetTextRect(int x, int y, int width, int height) { textBox_.Set(x, y, width, height); }
