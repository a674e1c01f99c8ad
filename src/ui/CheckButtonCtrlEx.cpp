/*
 * Puts the bitmap and the text in separate boxes, stored by the setters and resolved against the
 * control's rectangle at each paint.
 */
#include "ui/CheckButtonCtrlEx.h"

CommonRect CheckButtonCtrlEx::ImageArea(const CommonRect& rect) const { return imageBox_.At(rect); }
CommonRect CheckButtonCtrlEx::TextArea(const CommonRect& rect) const { return textBox_.At(rect); }

void CheckButtonCtrlEx::SetImageRect(int x, int y, int width, int height) { imageBox_.Set(x, y, width, height); }
void CheckButtonCtrlEx::SetTextRect(int x, int y, int width, int height) { textBox_.Set(x, y, width, height); }
