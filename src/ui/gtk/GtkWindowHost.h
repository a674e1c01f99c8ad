// One dialog's real window: a borderless, fixed-size GTK window whose whole
// client area shows the frames the dialog composes, with the dialog's mouse,
// keyboard, close and timer events turned into its messages.
//
// Life: GtkRunModal creates the host, Open() builds the window and sends
// WM_INITDIALOG, RunLoop() shows it and runs the nested loop until EndDialog,
// Close() destroys the window. A closed host is kept (not freed) until the
// process ends, because a dialog that outlives its window may still have
// painting threads holding the host's pointer; everything they ask of a closed
// host is dropped.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "ui/CommonDlg.h"
#include "ui/IWindowHost.h"
#include "ui/gtk/AccessibleWindow.h"
#include "ui/gtk/GtkFrameSlot.h"
#include "ui/gtk/GtkUi.h"
#include "ui/gtk/MainThreadInvoker.h"
#include "ui/gtk/ModalChildList.h"
#include "ui/gtk/PostedMessageQueue.h"

class GtkShadowWindow;
class GtkTextEntry;

class GtkWindowHost : public IWindowHost {
public:
    // dialog is borrowed and must outlive the modal run; owner (borrowed, may
    // be null) is the window this one is modal over.
    GtkWindowHost(CommonDlg& dialog, GtkWindowHost* owner, const GtkRunOptions& options);
    ~GtkWindowHost() override;
    GtkWindowHost(const GtkWindowHost&) = delete;
    GtkWindowHost& operator=(const GtkWindowHost&) = delete;

    // Main thread: builds the window and sends WM_INITDIALOG.
    void Open();
    // Main thread: shows the window and runs until EndDialog; the result.
    int RunLoop();
    // Main thread: destroys the window; from now on every request is dropped.
    void Close();

    // The window, for tests and for windows modal over this one; null once closed.
    GtkWindow* Toplevel() const { return window_; }
    bool IsClosed() const { return closed_.load(); }

    // Registers a way to end a modal run (a child window or a system dialog)
    // that lives over this window: when this window closes, those runs end
    // first, innermost first. Returns a token for RemoveModalChild.
    int AddModalChild(std::function<void()> end) { return modalChildren_.Add(std::move(end)); }
    void RemoveModalChild(int token) { modalChildren_.Remove(token); }

    // IWindowHost, any thread
    void PresentFrame(std::shared_ptr<const PixelBuffer> frame) override;
    void Invalidate() override;
    void PostMessage(unsigned message, WPARAM wparam, LPARAM lparam) override;
    void RunOnMainThread(const std::function<void()>& work) override;
    void ShowSkinMessageBox(const std::string& title, const std::string& message,
                            const std::string& buttonText) override;
    void ShowPlainMessageBox(bool owned, const std::string& message, const std::string& caption) override;
    std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& preselect) override;
    void OpenUrl(const std::string& url) override;
    // The screen's scale factor, read when the window was opened.
    int DeviceScale() const override { return deviceScale_.load(); }

    // IWindowHost, main thread
    int GetDpi() const override;
    void CenterAtSize(int width, int height) override;
    void ResizeKeepTopLeft(int width, int height) override;
    void SetLargestSize(int width, int height) override;
    // How much smaller than its design size the window is shown (1: not).
    double ViewScale() const { return viewScale_; }
    int GetClientHeight() const override { return height_; }
    void SetTitle(const std::string& title) override;
    void SetIcon(int resourceId) override;
    void Minimize() override;
    void Hide() override;
    void BeginMove(int clientX, int clientY) override;
    // GTK grabs the pointer for the widget that got a press until the release
    // (an implicit grab), which is what capturing the mouse is for.
    void SetCapture() override {}
    void ReleaseCapture() override {}
    void EndDialog(int result) override;
    void SetTimer(int id, unsigned periodMs) override;
    void KillTimer(int id) override;
    void CreateTextEntry(const CommonRect& rect, const FontSpec& font, const std::string& text) override;
    bool HasTextEntry() const override { return entry_ != nullptr; }
    void SetTextEntryText(const std::string& text) override;
    std::string GetTextEntryText() const override;
    void ShowTextEntry(bool visible) override;
    void FocusTextEntry(bool focused) override;
    bool TextEntryHasFocus() const override;
    void AccessibleChanged() override;
    void Announce(const std::string& text) override;
    void SetAccessibleContent(IAccessibleContent* content) override;

private:
    struct TimerTag;

    LRESULT Deliver(unsigned message, WPARAM wparam = 0, LPARAM lparam = 0);
    // A point of the widget in design pixels.
    LPARAM DesignPoint(double x, double y) const;
    void SetClientSize(int width, int height);

    // GTK signal handlers (main thread).
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnTimer(gpointer tag);
    static gboolean OnPaintRequest(gpointer self);

    CommonDlg& dialog_;            // borrowed: outlives the modal run
    GtkWindowHost* owner_;         // borrowed, may be null
    GtkRunOptions options_;
    GtkWindow* window_ = nullptr;  // owned: destroyed by Close
    GtkWidget* fixed_ = nullptr;   // owned by window_
    GtkWidget* area_ = nullptr;    // owned by window_
    std::unique_ptr<GtkTextEntry> entry_;
    std::unique_ptr<GtkShadowWindow> shadow_;
    // Screen readers' view of the drawn controls; lives as long as the host,
    // because its callbacks may be queued in the main loop.
    std::unique_ptr<AccessibleWindow> accessible_ = std::make_unique<AccessibleWindow>();
    GMainLoop* loop_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int largestWidth_ = 0;
    int largestHeight_ = 0;
    double viewScale_ = 1.0;  // fixed when the window is first sized
    std::atomic<int> deviceScale_{1};  // set once by Open, read by painting threads
    bool scaleFixed_ = false;
    int result_ = 0;
    bool ended_ = false;
    int ownerChildToken_ = 0;
    GdkEventButton* currentPress_ = nullptr;  // the press being delivered, for BeginMove
    std::map<int, guint> timers_;             // timer id → GLib source id
    ModalChildList modalChildren_;

    // Shared with other threads.
    std::atomic<bool> closed_{false};
    std::atomic<bool> paintQueued_{false};
    GtkFrameSlot frames_;
    PostedMessageQueue posted_;
    MainThreadInvoker invoker_;
};
