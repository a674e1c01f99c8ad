/*
 * Drives an attached CommonDlg the way a message loop would, but synchronously on the caller's
 * thread, and records everything the dialog asks of its IWindowHost. Send carries every message to
 * DialogProc under the recursive mainThread_ lock; Open, Click, FireTimer, PumpPosted and PressKey
 * all go through Send, and RunOnMainThread and Describe take the same lock. A handler that sends,
 * runs work or describes itself re-enters that lock on its own thread rather than blocking.
 * Recorded state sits behind mutex_, which PumpPosted releases before each Send. Tests queue
 * folder answers, pump posted messages, then read the state back through copying getters.
 */
#include "support/ui/HeadlessWindowHost.h"

#include <algorithm>

// The pointer is stored before WM_INITDIALOG goes out, because Send drops every message while no
// dialog is attached; the dialog must outlive the host's use of it.
void HeadlessWindowHost::Open(CommonDlg& dialog) {
    dialog_ = &dialog;
    Send(WM_INITDIALOG);
}

// Returns 0 when no dialog is attached. Another thread calling Send waits until the current
// handler returns.
LRESULT HeadlessWindowHost::Send(unsigned message, WPARAM wparam, LPARAM lparam) {
    std::lock_guard<std::recursive_mutex> main(mainThread_);
    return dialog_ != nullptr ? dialog_->DialogProc(this, message, wparam, lparam) : 0;
}

// All three messages carry the same point, packed by MakePointParam; only the press carries
// MK_LBUTTON, since the button is up again on release.
void HeadlessWindowHost::Click(int x, int y) {
    Send(WM_MOUSEMOVE, 0, MakePointParam(x, y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(x, y));
    Send(WM_LBUTTONUP, 0, MakePointParam(x, y));
}

// A timer the dialog has killed gets no WM_TIMER. Firing neither removes nor restarts the timer,
// so a test fires each period by hand.
void HeadlessWindowHost::FireTimer(int id) {
    if (TimerRunning(id)) {
        Send(WM_TIMER, static_cast<WPARAM>(id), 0);
    }
}

// Takes one message at a time and unlocks before sending, so a handler that posts again appends to
// posted_ and that message is delivered in this same pump. Example: two posted messages, the first
// of which posts one more, return a count of 3.
int HeadlessWindowHost::PumpPosted() {
    int count = 0;
    for (;;) {
        std::tuple<unsigned, WPARAM, LPARAM> m;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (posted_.empty()) {
                return count;
            }
            m = posted_.front();
            posted_.pop_front();
        }
        Send(std::get<0>(m), std::get<1>(m), std::get<2>(m));
        ++count;
    }
}

// A nonzero result from WM_KEYDOWN means the dialog took the key, and nothing more is sent.
// Otherwise only Enter and Escape get a follow-up command; other keys stop there. Shift travels in
// lparam as kKeyShift.
bool HeadlessWindowHost::PressKey(WPARAM key, bool shift) {
    if (Send(WM_KEYDOWN, key, shift ? kKeyShift : 0) != 0) {
        return true;
    }
    if (key == VK_RETURN) {
        Send(WM_COMMAND, IDOK, 0);
    } else if (key == VK_ESCAPE) {
        Send(WM_COMMAND, IDCANCEL, 0);
    }
    return false;
}

// Under the main-thread lock, the description cannot be taken while another thread's handler is
// running.
AccessibleView HeadlessWindowHost::Describe() {
    std::lock_guard<std::recursive_mutex> main(mainThread_);
    return accessible_ != nullptr ? accessible_->DescribeAccessible() : AccessibleView{};
}

void HeadlessWindowHost::Announce(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    announcements_.push_back(text);
}

std::vector<std::string> HeadlessWindowHost::Announcements() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return announcements_;
}

// Matches by id only; the period plays no part.
bool HeadlessWindowHost::TimerRunning(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(timers_.begin(), timers_.end(), [id](const auto& t) { return t.first == id; });
}

std::vector<HeadlessWindowHost::MessageBoxShown> HeadlessWindowHost::MessageBoxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

std::vector<std::string> HeadlessWindowHost::OpenedUrls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return urls_;
}

std::shared_ptr<const PixelBuffer> HeadlessWindowHost::LastFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastFrame_;
}

void HeadlessWindowHost::QueueFolderChoice(std::optional<std::string> choice) {
    std::lock_guard<std::mutex> lock(mutex_);
    folderChoices_.push_back(std::move(choice));
}

std::vector<std::string> HeadlessWindowHost::BrowseTitles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return browseTitles_;
}

// Once EndDialog has run, frames are dropped and not counted, so LastFrame and FrameCount keep
// what was shown while the window lived.
void HeadlessWindowHost::PresentFrame(std::shared_ptr<const PixelBuffer> frame) {
    if (ended_) {
        return;  // the window is gone
    }
    std::lock_guard<std::mutex> lock(mutex_);
    lastFrame_ = std::move(frame);
    ++frames_;
}

// Only queues the message; the dialog sees nothing until the test calls PumpPosted, which delivers
// in posting order.
void HeadlessWindowHost::PostMessage(unsigned message, WPARAM wparam, LPARAM lparam) {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.emplace_back(message, wparam, lparam);
}

// Runs the work at once on the calling thread; the lock serialises it with Send and Describe.
void HeadlessWindowHost::RunOnMainThread(const std::function<void()>& work) {
    std::lock_guard<std::recursive_mutex> main(mainThread_);
    work();
}

void HeadlessWindowHost::ShowSkinMessageBox(const std::string& title, const std::string& message,
                                            const std::string& buttonText) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(MessageBoxShown{true, title, message, buttonText});
}

// Recorded with skinned false, the caption stored in title, and a fixed "OK" button; the owner
// flag is not kept.
void HeadlessWindowHost::ShowPlainMessageBox(bool, const std::string& message, const std::string& caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(MessageBoxShown{false, caption, message, "OK"});
}

// Every call records its title, even when no answer is queued. Answers come out first in, first
// out; an empty queue or a queued nullopt both return nullopt, as a cancel would.
std::optional<std::string> HeadlessWindowHost::BrowseForFolder(const std::string& title, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex_);
    browseTitles_.push_back(title);
    if (folderChoices_.empty()) {
        return std::nullopt;
    }
    auto choice = folderChoices_.front();
    folderChoices_.pop_front();
    return choice;
}

void HeadlessWindowHost::OpenUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    urls_.push_back(url);
}

// Only the size is kept, so this and ResizeKeepTopLeft act alike.
void HeadlessWindowHost::CenterAtSize(int width, int height) {
    width_ = width;
    height_ = height;
}

void HeadlessWindowHost::ResizeKeepTopLeft(int width, int height) {
    width_ = width;
    height_ = height;
}

// Converts the stored height back to 96-DPI units with integer division. Example: height 300 at
// dpi 144 gives 300 * 96 / 144 = 200. A dpi of 0 or below returns the height unchanged.
int HeadlessWindowHost::GetClientHeight() const { return dpi_ > 0 ? height_ * 96 / dpi_ : height_; }

// The dialog stays attached, so later Send calls still reach it.
void HeadlessWindowHost::EndDialog(int result) {
    endResult_ = result;
    ended_ = true;
}

// Setting an id again replaces its entry, so each id is listed at most once, with its latest
// period.
void HeadlessWindowHost::SetTimer(int id, unsigned periodMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const auto& t) { return t.first == id; }),
                  timers_.end());
    timers_.emplace_back(id, periodMs);
}

void HeadlessWindowHost::KillTimer(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const auto& t) { return t.first == id; }),
                  timers_.end());
}

// The entry starts visible but without focus. The rect and font are not kept.
void HeadlessWindowHost::CreateTextEntry(const CommonRect&, const FontSpec&, const std::string& text) {
    hasEntry_ = true;
    entryVisible_ = true;
    entryText_ = text;
}

void HeadlessWindowHost::SetTextEntryText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    entryText_ = text;
}

std::string HeadlessWindowHost::GetTextEntryText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entryText_;
}
