// A window host without a display, for tests of dialogs and of the setup flow.
// It records what the dialog asked for (frames, timers, message boxes, opened
// addresses, size changes), answers folder choices from a queue, and delivers
// posted messages when the test pumps them. "Main thread" is whichever thread
// created the host; RunOnMainThread from another thread runs the work under a
// lock on the calling thread, which is enough for a host with no real loop.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/CommonDlg.h"
#include "ui/IWindowHost.h"

class HeadlessWindowHost : public IWindowHost {
public:
    struct MessageBoxShown {
        bool skinned = false;
        std::string title;  // the caption for plain boxes
        std::string message;
        std::string button;
    };

    HeadlessWindowHost() = default;

    // The scale the dialog composes its frames at, as a screen with that
    // scale factor would ask (1 unless set); set before Open.
    void SetDeviceScale(int scale) { deviceScale_ = scale; }
    int DeviceScale() const override { return deviceScale_.load(); }

    // Attaches the dialog and sends it WM_INITDIALOG, as a modal run would.
    void Open(CommonDlg& dialog);
    // Sends a message to the attached dialog now, on the calling thread.
    LRESULT Send(unsigned message, WPARAM wparam = 0, LPARAM lparam = 0);
    // A click: press and release at a client point.
    void Click(int x, int y);
    // Fires timer id once, as the main loop would after its period.
    void FireTimer(int id);
    // Delivers every posted message; returns how many.
    int PumpPosted();
    // A key press as the GTK host delivers it: WM_KEYDOWN, and for Enter and
    // Escape the IDOK and IDCANCEL commands when the dialog did not take the
    // key. Whether the dialog took it.
    bool PressKey(WPARAM key, bool shift = false);
    // The dialog's accessible description now (empty without content).
    AccessibleView Describe();
    std::vector<std::string> Announcements() const;
    int accessibleChanges() const { return accessibleChanges_.load(); }
    bool entryFocused() const { return entryFocused_; }
    // A click into the text entry: it takes the keyboard focus.
    void ClickTextEntry() { entryFocused_ = true; }

    // What the dialog asked for.
    bool ended() const { return ended_.load(); }
    int endResult() const { return endResult_.load(); }
    bool hidden() const { return hidden_.load(); }
    bool minimized() const { return minimized_.load(); }
    bool TimerRunning(int id) const;
    std::vector<MessageBoxShown> MessageBoxes() const;
    std::vector<std::string> OpenedUrls() const;
    std::shared_ptr<const PixelBuffer> LastFrame() const;
    int FrameCount() const { return frames_.load(); }
    int width() const { return width_; }
    int height() const { return height_; }
    int moveStarts() const { return moveStarts_; }

    // Answers for the folder browser, taken in order; an empty queue cancels.
    void QueueFolderChoice(std::optional<std::string> choice);
    std::vector<std::string> BrowseTitles() const;
    void SetDpi(int dpi) { dpi_ = dpi; }

    // IWindowHost
    void PresentFrame(std::shared_ptr<const PixelBuffer> frame) override;
    void Invalidate() override {}
    void PostMessage(unsigned message, WPARAM wparam, LPARAM lparam) override;
    void RunOnMainThread(const std::function<void()>& work) override;
    void ShowSkinMessageBox(const std::string& title, const std::string& message,
                            const std::string& buttonText) override;
    void ShowPlainMessageBox(bool owned, const std::string& message, const std::string& caption) override;
    std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& preselect) override;
    void OpenUrl(const std::string& url) override;
    int GetDpi() const override { return dpi_; }
    void CenterAtSize(int width, int height) override;
    void ResizeKeepTopLeft(int width, int height) override;
    int GetClientHeight() const override;
    void SetTitle(const std::string& title) override { title_ = title; }
    void SetIcon(int) override {}
    void Minimize() override { minimized_ = true; }
    void Hide() override { hidden_ = true; }
    void BeginMove(int, int) override { ++moveStarts_; }
    void SetCapture() override {}
    void ReleaseCapture() override {}
    void EndDialog(int result) override;
    void SetTimer(int id, unsigned periodMs) override;
    void KillTimer(int id) override;
    void CreateTextEntry(const CommonRect& rect, const FontSpec& font, const std::string& text) override;
    bool HasTextEntry() const override { return hasEntry_; }
    void SetTextEntryText(const std::string& text) override;
    std::string GetTextEntryText() const override;
    void ShowTextEntry(bool visible) override { entryVisible_ = visible; }
    void FocusTextEntry(bool focused) override { entryFocused_ = focused; }
    bool TextEntryHasFocus() const override { return entryFocused_; }
    void AccessibleChanged() override { ++accessibleChanges_; }
    void Announce(const std::string& text) override;
    void SetAccessibleContent(IAccessibleContent* content) override { accessible_ = content; }
    IAccessibleContent* accessibleContent() const { return accessible_; }

    const std::string& title() const { return title_; }
    bool entryVisible() const { return entryVisible_; }

private:
    CommonDlg* dialog_ = nullptr;  // borrowed: the test owns the dialog
    mutable std::mutex mutex_;
    std::recursive_mutex mainThread_;  // stands in for the one main thread
    std::deque<std::tuple<unsigned, WPARAM, LPARAM>> posted_;
    std::vector<std::pair<int, unsigned>> timers_;
    std::vector<MessageBoxShown> boxes_;
    std::vector<std::string> urls_;
    std::vector<std::string> browseTitles_;
    std::deque<std::optional<std::string>> folderChoices_;
    std::shared_ptr<const PixelBuffer> lastFrame_;
    std::atomic<int> frames_{0};
    std::atomic<int> deviceScale_{1};
    std::atomic<bool> ended_{false};
    std::atomic<int> endResult_{0};
    std::atomic<bool> hidden_{false};
    std::atomic<bool> minimized_{false};
    int dpi_ = 96;
    int width_ = 0;
    int height_ = 0;
    int moveStarts_ = 0;
    std::string title_;
    bool hasEntry_ = false;
    bool entryVisible_ = false;
    std::string entryText_;
    bool entryFocused_ = false;
    IAccessibleContent* accessible_ = nullptr;  // borrowed from the dialog
    std::atomic<int> accessibleChanges_{0};
    std::vector<std::string> announcements_;
};
