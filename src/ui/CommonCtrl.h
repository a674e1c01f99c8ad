// The base of the owner-drawn controls: a rectangle inside the owning dialog,
// a text, looks by state, and the drawing steps every control shares. Controls
// are not windows: the dialog offers them the mouse and paints them onto its
// own canvas.
//
// Threads: setters run on the window thread and on the controller's threads,
// Draw runs on whichever thread paints the owner. Single values are atomics;
// the text and the rectangle sit behind a small lock and are handed out as
// copies, so a painter never sees a half-written text.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "ui/Canvas.h"
#include "ui/Colors.h"
#include "ui/CommonRect.h"
#include "ui/FontSpec.h"
#include "ui/PixelBuffer.h"

class CommonDlg;

// Button states: index into the state colours and state bitmaps.
inline constexpr int kStateNormal = 0;
inline constexpr int kStateHover = 1;
inline constexpr int kStatePressed = 2;
inline constexpr int kStateDisabled = 3;

inline constexpr std::uint32_t kDefaultTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

class CommonCtrl {
public:
    // owner is borrowed: the dialog outlives its controls. It may be null in
    // tests that only paint.
    CommonCtrl(CommonDlg* owner, int left, int top, int right, int bottom);
    virtual ~CommonCtrl() = default;
    CommonCtrl(const CommonCtrl&) = delete;
    CommonCtrl& operator=(const CommonCtrl&) = delete;

    // Paints onto dc; 1 when painted, 0 when invisible or without a canvas.
    virtual int Draw(Canvas* dc) = 0;

    virtual void SetId(int id);
    virtual int GetId() const;
    virtual void SetText(const std::string& text);
    virtual std::string GetText() const;
    // Fonts and bitmaps are borrowed: they live for the whole process.
    virtual void SetFont(const FontSpec* font);
    virtual void SetFontColor(COLORREF colour);
    virtual void SetTextFormat(std::uint32_t format);
    virtual void FillSolid(Canvas* dc, const CommonRect& rect, COLORREF colour);
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const;
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled() const;
    virtual CommonDlg* GetOwnerWindow() const;
    // A copy: owners change the rectangle through SetRect, so a painter never
    // reads edges from two different layouts.
    virtual CommonRect GetRect() const;
    virtual void SetRect(int left, int top, int right, int bottom);
    // All four edges count as inside.
    virtual bool HitTest(int x, int y) const;
    virtual void SetUseBitmap(int value);
    virtual int GetUseBitmap() const;
    virtual void SetStateColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
    virtual void SetStateBitmaps(const PixelBuffer* normal, const PixelBuffer* hover, const PixelBuffer* pressed,
                                 const PixelBuffer* disabled);
    // Copies width × height of bitmap from its top-left corner to (x, y);
    // returns 1 and copies nothing when the canvas or the bitmap is missing.
    virtual int DrawBitmapAt(Canvas* dc, const PixelBuffer* bitmap, int x, int y, int width, int height);
    // DrawBitmapAt over the control's rectangle.
    virtual int DrawBitmap(Canvas* dc, const PixelBuffer* bitmap);

    // Whether the keyboard focus ring shows around the control. The owner's
    // keyboard focus sets it; the pages draw the ring after the control.
    void SetFocusRing(bool shown) { focusRing_ = shown; }
    bool HasFocusRing() const { return focusRing_.load(); }

    int GetButtonState() const { return buttonState_.load(); }
    std::uint32_t GetTextFormat() const { return textFormat_.load(); }
    COLORREF GetFontColor() const { return fontColor_.load(); }
    const FontSpec* GetFont() const { return font_.load(); }

protected:
    // The text step every control's Draw ends with: nothing for an empty text,
    // else the whole text into rect with the control's format, in colour, with
    // font (the system font when null). Returns 1.
    int DrawTextStep(Canvas* dc, const CommonRect& rect, COLORREF colour, const FontSpec* font);
    COLORREF StateColor(int state) const { return stateColors_[Index(state)].load(); }
    const PixelBuffer* StateBitmap(int state) const { return stateBitmaps_[Index(state)].load(); }
    static std::size_t Index(int state) { return static_cast<std::size_t>(state & 3); }

    std::atomic<int> buttonState_{kStateNormal};
    std::atomic<bool> pressed_{false};
    std::array<std::atomic<COLORREF>, 4> stateColors_{};
    std::array<std::atomic<const PixelBuffer*>, 4> stateBitmaps_{};
    std::atomic<std::uint32_t> textFormat_{kDefaultTextFormat};
    std::atomic<int> id_{-1};
    CommonDlg* const owner_;  // borrowed, see the constructor
    std::atomic<bool> visible_{true};
    std::atomic<bool> enabled_{true};
    std::atomic<int> useBitmap_{0};
    std::atomic<const FontSpec*> font_{nullptr};
    std::atomic<COLORREF> fontColor_{0};
    std::atomic<bool> focusRing_{false};

private:
    mutable std::mutex lock_;  // guards rect_ and text_
    CommonRect rect_;
    std::string text_;
};
