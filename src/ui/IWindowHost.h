// What a dialog needs from the window it lives in. The GTK host gives each
// dialog a real borderless window; tests give it a headless host that records
// what was asked and answers message boxes and folder choices itself.
//
// Threads: the calls under "any thread" may come from the refresh, render and
// install threads; everything else is called on the main thread only. Message
// boxes and the folder browser may be asked for from a worker thread: they are
// then shown by the main thread while the worker waits for the answer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/AccessibleContent.h"
#include "ui/CommonRect.h"
#include "ui/FontSpec.h"
#include "ui/PixelBuffer.h"
#include "ui/UiMessages.h"

class IWindowHost {
public:
    virtual ~IWindowHost() = default;

    // --- any thread ---
    // Hands a finished frame (drawn from the window's top-left corner, at any
    // scale) to the main thread, which shows the newest one. A frame that
    // arrives after the window closed is dropped.
    virtual void PresentFrame(std::shared_ptr<const PixelBuffer> frame) = 0;
    // The scale frames are best composed at: the screen's scale factor, the
    // number of screen pixels each way a design pixel takes (1 when unknown).
    // Fixed for the window's life.
    virtual int DeviceScale() const { return 1; }
    // Asks the main thread to deliver WM_PAINT soon; repeated asks coalesce.
    virtual void Invalidate() = 0;
    // Delivers the message to the dialog's DialogProc on the main thread later.
    virtual void PostMessage(unsigned message, WPARAM wparam, LPARAM lparam) = 0;
    // Runs work on the main thread and returns when it has run (at once when
    // called on the main thread).
    virtual void RunOnMainThread(const std::function<void()>& work) = 0;

    // The skinned message box over this window; returns once it was closed.
    virtual void ShowSkinMessageBox(const std::string& title, const std::string& message,
                                    const std::string& buttonText) = 0;
    // The system's plain message box with one OK button, owned by this window
    // or by none; returns once it was closed.
    virtual void ShowPlainMessageBox(bool owned, const std::string& message, const std::string& caption) = 0;
    // The folder browser (select folder) with a title and a preselected
    // folder; the chosen folder, or nothing when cancelled or failed.
    virtual std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& preselect) = 0;
    // Opens a web address in the user's browser; never waits for it.
    virtual void OpenUrl(const std::string& url) = 0;
    // The window's accessible description changed (a page, a text, a state,
    // the focus): screen readers are told soon; repeated calls coalesce.
    virtual void AccessibleChanged() = 0;
    // A text screen readers speak now (a page change, a failure).
    virtual void Announce(const std::string& text) = 0;

    // --- main thread ---
    // Logical pixels per inch of the window's screen (96 when unknown).
    virtual int GetDpi() const = 0;
    // Sizes the window to width × height screen pixels and centres it.
    virtual void CenterAtSize(int width, int height) = 0;
    // Resizes the window, keeping its top-left corner.
    virtual void ResizeKeepTopLeft(int width, int height) = 0;
    // The largest size the window will take (design pixels), told before it
    // is first sized: a host on a small screen shows the whole window smaller
    // so that this size still fits. Nothing by default.
    virtual void SetLargestSize(int width, int height) {
        (void)width;
        (void)height;
    }
    // The client area's height in design pixels.
    virtual int GetClientHeight() const = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // The window icon from the resource table's image of that number.
    virtual void SetIcon(int resourceId) = 0;
    virtual void Minimize() = 0;
    virtual void Hide() = 0;
    // Starts the system's window move for a press at a client point.
    virtual void BeginMove(int clientX, int clientY) = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    // Ends the window's modal run with that result.
    virtual void EndDialog(int result) = 0;
    // WM_TIMER with the id every periodMs until killed.
    virtual void SetTimer(int id, unsigned periodMs) = 0;
    virtual void KillTimer(int id) = 0;

    // The one text entry placed over the window (the install folder box).
    virtual void CreateTextEntry(const CommonRect& rect, const FontSpec& font, const std::string& text) = 0;
    virtual bool HasTextEntry() const = 0;
    virtual void SetTextEntryText(const std::string& text) = 0;
    virtual std::string GetTextEntryText() const = 0;
    virtual void ShowTextEntry(bool visible) = 0;
    // Gives the text entry the keyboard focus, or takes it back to the window.
    virtual void FocusTextEntry(bool focused) = 0;
    virtual bool TextEntryHasFocus() const = 0;

    // Where screen readers get the window's description (borrowed: the dialog
    // outlives its window); null until the dialog sets it.
    virtual void SetAccessibleContent(IAccessibleContent* content) = 0;
};
