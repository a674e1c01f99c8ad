/*
 * Implements the shared state and drawing steps of the owner-drawn controls. Single values live in
 * atomics, while the text and the rectangle are read and written only under lock_ and handed out
 * as copies, so a painting thread that calls GetText or GetRect gets one whole value even while
 * another thread sets it. The drawing helpers take the canvas as a pointer and do nothing when it
 * is null. Derived controls choose a state colour, bitmap and font and pass them to FillSolid,
 * DrawBitmapAt and DrawTextStep.
 */
#include "ui/CommonCtrl.h"

CommonCtrl::CommonCtrl(CommonDlg* owner, int left, int top, int right, int bottom)
    : owner_(owner), rect_(left, top, right, bottom) {}

void CommonCtrl::SetId(int id) { id_ = id; }
int CommonCtrl::GetId() const { return id_.load(); }

// The assignment happens under the lock, so a concurrent GetText gets either the old text or the
// new one, never a mix.
void CommonCtrl::SetText(const std::string& text) {
    std::lock_guard<std::mutex> lock(lock_);
    text_ = text;
}

std::string CommonCtrl::GetText() const {
    std::lock_guard<std::mutex> lock(lock_);
    return text_;
}

void CommonCtrl::SetFont(const FontSpec* font) { font_ = font; }
void CommonCtrl::SetFontColor(COLORREF colour) { fontColor_ = colour; }
void CommonCtrl::SetTextFormat(std::uint32_t format) { textFormat_ = format; }

void CommonCtrl::FillSolid(Canvas* dc, const CommonRect& rect, COLORREF colour) {
    if (dc != nullptr) {
        dc->FillRect(rect, colour);
    }
}

void CommonCtrl::SetVisible(bool visible) { visible_ = visible; }
bool CommonCtrl::IsVisible() const { return visible_.load(); }
void CommonCtrl::SetEnabled(bool enabled) { enabled_ = enabled; }
bool CommonCtrl::IsEnabled() const { return enabled_.load(); }
CommonDlg* CommonCtrl::GetOwnerWindow() const { return owner_; }

CommonRect CommonCtrl::GetRect() const {
    std::lock_guard<std::mutex> lock(lock_);
    return rect_;
}

// Set recomputes width and height from the new edges under the same lock, so a reader never gets
// edges and a size from two different calls.
void CommonCtrl::SetRect(int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> lock(lock_);
    rect_.Set(left, top, right, bottom);
}

// The rectangle is read once, so all four comparisons use the same layout; with edges 10 and 20,
// both x = 10 and x = 20 count as inside.
bool CommonCtrl::HitTest(int x, int y) const {
    const CommonRect r = GetRect();
    return r.Left() <= x && x <= r.Right() && r.Top() <= y && y <= r.Bottom();
}

void CommonCtrl::SetUseBitmap(int value) { useBitmap_ = value; }
int CommonCtrl::GetUseBitmap() const { return useBitmap_.load(); }

// The slots follow kStateNormal to kStateDisabled, and StateColor masks the state with & 3, so any
// int picks one of these four.
void CommonCtrl::SetStateColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled) {
    stateColors_[0] = normal;
    stateColors_[1] = hover;
    stateColors_[2] = pressed;
    stateColors_[3] = disabled;
}

void CommonCtrl::SetStateBitmaps(const PixelBuffer* normal, const PixelBuffer* hover, const PixelBuffer* pressed,
                                 const PixelBuffer* disabled) {
    stateBitmaps_[0] = normal;
    stateBitmaps_[1] = hover;
    stateBitmaps_[2] = pressed;
    stateBitmaps_[3] = disabled;
}

// Returns 1 when nothing was drawn and 0 after the copy; the source is always taken from the
// bitmap's top-left corner.
int CommonCtrl::DrawBitmapAt(Canvas* dc, const PixelBuffer* bitmap, int x, int y, int width, int height) {
    if (dc == nullptr || bitmap == nullptr) {
        return 1;
    }
    dc->CopyImage(*bitmap, 0, 0, width, height, x, y);
    return 0;
}

// For a rectangle (10, 20, 110, 60), this copies a 100 × 40 area of the bitmap to (10, 20).
int CommonCtrl::DrawBitmap(Canvas* dc, const PixelBuffer* bitmap) {
    const CommonRect r = GetRect();
    return DrawBitmapAt(dc, bitmap, r.Left(), r.Top(), r.Width(), r.Height());
}

int CommonCtrl::DrawTextStep(Canvas* dc, const CommonRect& rect, COLORREF colour, const FontSpec* font) {
    // The text is copied under the lock once, so this paint uses one text even if SetText runs
    // during it.
    const std::string text = GetText();
    if (text.empty() || dc == nullptr) {
        return 1;
    }
    CommonRect target = rect;
    // DT_CALCRECT is cleared so the call always draws instead of only measuring; the caller's rect
    // is passed as a local copy.
    dc->DrawText(text, target, textFormat_.load() & ~DT_CALCRECT, colour, font);
    // No invalidation of the owner after drawing: every window that shows
    // controls is repainted by a thread of its own every 10 to 50 ms, and an
    // invalidation from each paint would make the main thread paint once more
    // for every frame, a second, endless stream of paints for nothing.
    return 1;
}
