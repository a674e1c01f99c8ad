// Screen-reader access to one skinned window through GTK's accessibility
// (ATK, which the AT-SPI bridge publishes): the window's drawn controls
// become accessible children of its canvas, built from the dialog's
// AccessibleView. The adapter keeps the last view only to tell screen readers
// what changed (a name, a state, the focus, a value); every answer it gives
// comes from that view, which it reads again whenever the dialog says
// something changed, while a progress figure runs, and before a screen reader
// walks the children. Each control keeps one ATK object for the window's
// life, in its place among the children, hidden or shown with its page.
//
// Threads: Changed and Announce may be called from any thread; everything
// else runs on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/AccessibleContent.h"
#include "ui/gtk/AccessibleChildList.h"

class AccessibleWindow {
public:
    AccessibleWindow() = default;
    ~AccessibleWindow();
    AccessibleWindow(const AccessibleWindow&) = delete;
    AccessibleWindow& operator=(const AccessibleWindow&) = delete;

    // Main thread: the window, its canvas (made by NewAccessibleCanvas with
    // this adapter) and, once there is one, the text entry.
    void Attach(GtkWindow* window, GtkWidget* canvas);
    void SetTextEntry(GtkWidget* entry) { entry_ = entry; }
    void SetContent(IAccessibleContent* content);
    // Main thread: the window is going; every child turns defunct.
    void Detach();

    // Main thread, after a Tab and when the canvas gets GTK's focus: screen
    // readers hear the focused control even when the focus did not move (the
    // first Tab only shows the ring; a window that comes back keeps its focus).
    void FocusShown();

    // Any thread.
    void Changed();
    void Announce(const std::string& text);

    // For the ATK objects, main thread.
    int ChildCount();
    AtkObject* Child(int index);  // borrowed
    int IndexOf(int key) const;
    const AccessibleNode* Node(int key) const;
    void Extents(int key, AtkCoordType coords, int& x, int& y, int& width, int& height) const;
    // Acts from the main loop, not inside the screen reader's call: the
    // action may open a modal message box, and the call must return first.
    void ActLater(int key);
    bool GrabFocus(int key);
    static void AddStates(const AccessibleNode& node, AtkStateSet* set);

private:
    struct PendingAction {
        AccessibleWindow* self;
        int key;
    };

    // Reads the description again and signals what changed; true when a
    // focus change was among it.
    bool Sync();
    void SyncIfStale();
    void ApplyWindow(const AccessibleView& view);
    void NameTextEntry(const AccessibleNode& node);
    void NotifyChanges(AtkObject* object, const AccessibleNode& now, const AccessibleNode& before);
    void ShowAnnouncement(const std::string& text);
    void UpdateProgressTimer(bool running);
    static gboolean OnSyncIdle(gpointer self);
    static gboolean OnAnnounceIdle(gpointer self);
    static gboolean OnProgressTick(gpointer self);
    static gboolean OnAct(gpointer pending);
    static gboolean OnCanvasFocusIn(GtkWidget* widget, GdkEvent* event, gpointer self);

    GtkWindow* window_ = nullptr;  // borrowed: the host owns it
    GtkWidget* canvas_ = nullptr;  // borrowed: owned by window_
    GtkWidget* entry_ = nullptr;   // borrowed: owned by window_
    IAccessibleContent* content_ = nullptr;  // borrowed: the dialog outlives its window
    AccessibleChildList children_;  // the described controls, then the live text
    std::optional<AccessibleNode> announcement_;  // the live text, from the first announcement on
    AccessibleView view_;  // what screen readers were last told
    std::int64_t lastSyncUs_ = 0;
    bool focusSignalled_ = false;  // set by the Sync running now
    std::int64_t focusSignalledUs_ = 0;
    guint progressTimer_ = 0;

    // Shared with other threads.
    std::atomic<bool> detached_{false};
    std::atomic<bool> syncQueued_{false};
    std::mutex announceMutex_;
    std::vector<std::string> pendingAnnouncements_;
};
