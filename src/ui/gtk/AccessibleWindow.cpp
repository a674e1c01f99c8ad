/*
 * Keeps a skinned window's drawn controls in step with screen readers, doing all the ATK work on
 * the main thread. Other threads only queue work. Changed coalesces its requests into one idle
 * Sync through syncQueued_. Announce queues texts under announceMutex_, and an idle callback turns
 * them into the live-text child. Sync reads the dialog's description, names GTK's own entry,
 * updates the child list and compares each kept child's new node with its previous one to emit ATK
 * notifications. The ATK objects call back through ChildCount, Child, Node, Extents, ActLater and
 * GrabFocus, and detached_ makes queued callbacks return early once Detach has run.
 */
#include "ui/gtk/AccessibleWindow.h"

#include "ui/gtk/AccessibleObjects.h"

namespace {

// The live text's key: no control uses a negative one.
constexpr int kAnnouncerKey = -1;
// While a progress figure shows, its value and text are read this often.
constexpr guint kProgressPeriodMs = 500;
// A walk of the children reads the description again when it is older.
constexpr std::int64_t kStaleUs = 200000;
// Both happen within the handling of one key press.
constexpr std::int64_t kRepeatFocusUs = 50000;

// Only check boxes and toggle buttons report a checked state; NotifyChanges and AddStates both ask
// here, so the state set and the change signals agree.
bool Checkable(AccessibleRole role) { return role == AccessibleRole::CheckBox || role == AccessibleRole::ToggleButton; }

}  // namespace

AccessibleWindow::~AccessibleWindow() { Detach(); }

void AccessibleWindow::Attach(GtkWindow* window, GtkWidget* canvas) {
    window_ = window;
    canvas_ = canvas;
    // Connected after the canvas's own focus-in handling, so FocusShown runs last.
    g_signal_connect_after(canvas_, "focus-in-event", G_CALLBACK(OnCanvasFocusIn), this);
}

gboolean AccessibleWindow::OnCanvasFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<AccessibleWindow*>(data)->FocusShown();
    // FALSE leaves the event to any other handlers.
    return FALSE;
}

void AccessibleWindow::FocusShown() {
    // A focus said a moment ago (the canvas taking GTK's focus back during
    // the same Tab) is not said twice.
    if (Sync() || g_get_monotonic_time() - focusSignalledUs_ < kRepeatFocusUs) {
        return;
    }
    focusSignalledUs_ = g_get_monotonic_time();
    // Every child marked focused gets the signal, whether or not its focus just changed.
    for (std::size_t i = 0; i < children_.Count(); ++i) {
        if (children_.At(i).node.focused) {
            atk_object_notify_state_change(children_.At(i).object, ATK_STATE_FOCUSED, TRUE);
        }
    }
}

void AccessibleWindow::SetContent(IAccessibleContent* content) {
    content_ = content;
    // Reads the new dialog's description at once, so the children exist before a screen reader
    // asks for them.
    Sync();
}

void AccessibleWindow::Detach() {
    // exchange makes a second call, such as the destructor's after an explicit Detach, do nothing.
    if (detached_.exchange(true)) {
        return;
    }
    if (progressTimer_ != 0) {
        g_source_remove(progressTimer_);
        progressTimer_ = 0;
    }
    // After this ChildCount reports nothing, because Sync returns early once detached_ is set.
    children_.Clear();
    content_ = nullptr;
    window_ = nullptr;
    canvas_ = nullptr;
    entry_ = nullptr;
}

// --- any thread ---

void AccessibleWindow::Changed() {
    // At most one idle Sync is queued: a burst of Changed calls costs one read of the description.
    // OnSyncIdle clears the flag before it syncs, so a change that arrives during that Sync queues
    // another.
    if (detached_.load() || syncQueued_.exchange(true)) {
        return;
    }
    g_idle_add(OnSyncIdle, this);
}

gboolean AccessibleWindow::OnSyncIdle(gpointer data) {
    auto* self = static_cast<AccessibleWindow*>(data);
    self->syncQueued_.store(false);
    self->Sync();
    return G_SOURCE_REMOVE;
}

void AccessibleWindow::Announce(const std::string& text) {
    if (detached_.load()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(announceMutex_);
        pendingAnnouncements_.push_back(text);
    }
    // Each call queues its own idle source; the first one to run takes every pending text, and the
    // later ones find an empty list.
    g_idle_add(OnAnnounceIdle, this);
}

gboolean AccessibleWindow::OnAnnounceIdle(gpointer data) {
    auto* self = static_cast<AccessibleWindow*>(data);
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> lock(self->announceMutex_);
        // Texts are swapped out under the lock and shown outside it, so ShowAnnouncement's Sync
        // never holds announceMutex_ while another thread announces.
        texts.swap(self->pendingAnnouncements_);
    }
    for (const std::string& text : texts) {
        self->ShowAnnouncement(text);
    }
    return G_SOURCE_REMOVE;
}

// --- main thread ---

bool AccessibleWindow::Sync() {
    if (detached_.load() || content_ == nullptr || canvas_ == nullptr) {
        return false;
    }
    // The time stamp SyncIfStale compares against.
    lastSyncUs_ = g_get_monotonic_time();
    // Reset so that NotifyChanges, called below, can record whether this Sync signalled a focus.
    focusSignalled_ = false;
    AccessibleView view = content_->DescribeAccessible();
    ApplyWindow(view);

    std::vector<AccessibleNode> nodes;
    nodes.reserve(view.nodes.size() + 1);
    for (const AccessibleNode& node : view.nodes) {
        if (node.role == AccessibleRole::TextEntry) {
            NameTextEntry(node);  // GTK's own entry is the accessible
        } else {
            nodes.push_back(node);
        }
    }
    // Appended after every described control, so the live text stays the last child.
    if (announcement_) {
        nodes.push_back(*announcement_);
    }
    AtkObject* parent = gtk_widget_get_accessible(canvas_);
    const std::vector<AccessibleChildList::Updated> updated =
        children_.Update(parent, nodes, [this, parent](const AccessibleNode& node, bool progress) {
            return NewControlAccessible(this, node.key, parent, progress);
        });
    // view_ is replaced only after ApplyWindow has compared the new view with the previous one.
    view_ = std::move(view);
    bool progressShown = false;
    for (const AccessibleChildList::Updated& change : updated) {
        const AccessibleChildList::Child& child = children_.At(change.index);
        // The progress timer runs while any child in the update list is a visible progress figure.
        progressShown = progressShown || (child.progress && child.node.visible);
        if (!change.added) {
            NotifyChanges(child.object, child.node, change.before);
        } else if (child.node.focused) {
            atk_object_notify_state_change(child.object, ATK_STATE_FOCUSED, TRUE);
            focusSignalled_ = true;
        }
    }
    UpdateProgressTimer(progressShown);
    if (focusSignalled_) {
        focusSignalledUs_ = g_get_monotonic_time();
    }
    return focusSignalled_;
}

void AccessibleWindow::NameTextEntry(const AccessibleNode& node) {
    if (entry_ == nullptr) {
        return;
    }
    AtkObject* entry = gtk_widget_get_accessible(entry_);
    const char* name = atk_object_get_name(entry);
    // Set only when it differs, so an unchanged name is not set again on every Sync.
    if (name == nullptr || node.name != name) {
        atk_object_set_name(entry, node.name.c_str());
    }
}

void AccessibleWindow::SyncIfStale() {
    // lastSyncUs_ starts at 0, so the first walk always syncs; after that, only descriptions older
    // than 200 ms are read again.
    if (g_get_monotonic_time() - lastSyncUs_ > kStaleUs) {
        Sync();
    }
}

void AccessibleWindow::ApplyWindow(const AccessibleView& view) {
    if (window_ == nullptr) {
        return;
    }
    AtkObject* window = gtk_widget_get_accessible(GTK_WIDGET(window_));
    // An Alert view becomes ATK_ROLE_ALERT; every other role becomes a frame.
    const AtkRole role = view.role == AccessibleWindowRole::Alert ? ATK_ROLE_ALERT : ATK_ROLE_FRAME;
    if (atk_object_get_role(window) != role) {
        atk_object_set_role(window, role);
    }
    // An empty name keeps whatever name the window had before.
    if (!view.name.empty() && view.name != view_.name) {
        atk_object_set_name(window, view.name.c_str());
    }
    if (view.description != view_.description) {
        atk_object_set_description(window, view.description.c_str());
    }
}

void AccessibleWindow::NotifyChanges(AtkObject* child, const AccessibleNode& now, const AccessibleNode& before) {
    GObject* object = G_OBJECT(child);
    if (now.name != before.name) {
        g_object_notify(object, "accessible-name");
    }
    if (now.description != before.description) {
        g_object_notify(object, "accessible-description");
    }
    // VISIBLE and SHOWING always change together, matching the pairs AddStates reports.
    if (now.visible != before.visible) {
        atk_object_notify_state_change(child, ATK_STATE_VISIBLE, now.visible);
        atk_object_notify_state_change(child, ATK_STATE_SHOWING, now.visible);
    }
    if (now.enabled != before.enabled) {
        atk_object_notify_state_change(child, ATK_STATE_ENABLED, now.enabled);
        atk_object_notify_state_change(child, ATK_STATE_SENSITIVE, now.enabled);
    }
    if (now.checked != before.checked && Checkable(now.role)) {
        atk_object_notify_state_change(child, ATK_STATE_CHECKED, now.checked);
        if (now.role == AccessibleRole::ToggleButton) {
            atk_object_notify_state_change(child, ATK_STATE_PRESSED, now.checked);
        }
    }
    if (now.focused != before.focused) {
        atk_object_notify_state_change(child, ATK_STATE_FOCUSED, now.focused);
        // Only a gained focus counts toward Sync's result; a lost focus does not.
        focusSignalled_ = focusSignalled_ || now.focused;
    }
    // Value signals go out only for progress bars, and they carry the node's description as text.
    if (now.value != before.value && now.role == AccessibleRole::ProgressBar) {
        g_object_notify(object, "accessible-value");
        g_signal_emit_by_name(child, "value-changed", static_cast<gdouble>(now.value),
                              now.description.c_str());
    }
}

void AccessibleWindow::ShowAnnouncement(const std::string& text) {
    if (detached_.load() || canvas_ == nullptr) {
        return;
    }
    // The live text is the last child, there from the first announcement on.
    announcement_ = AccessibleNode{.key = kAnnouncerKey, .role = AccessibleRole::Notification, .name = text};
    Sync();  // the page the text belongs to, and the text
    const int index = children_.IndexOf(kAnnouncerKey);
    if (index >= 0) {
        // Screen readers speak a notification when it shows.
        atk_object_notify_state_change(children_.At(static_cast<std::size_t>(index)).object, ATK_STATE_SHOWING, TRUE);
    }
}

void AccessibleWindow::UpdateProgressTimer(bool running) {
    // Calling this repeatedly with the same value neither adds a second timer nor removes one
    // twice.
    if (running && progressTimer_ == 0) {
        progressTimer_ = g_timeout_add(kProgressPeriodMs, OnProgressTick, this);
    } else if (!running && progressTimer_ != 0) {
        g_source_remove(progressTimer_);
        progressTimer_ = 0;
    }
}

gboolean AccessibleWindow::OnProgressTick(gpointer data) {
    auto* self = static_cast<AccessibleWindow*>(data);
    self->Sync();
    // Sync removed the timer when the figure went away; then the source is
    // already destroyed and this return value is ignored.
    return G_SOURCE_CONTINUE;
}

int AccessibleWindow::ChildCount() {
    // A screen reader's walk of the children starts here, so a stale description is read again
    // first. Child does not sync, so indexes stay steady while the walk goes on.
    SyncIfStale();
    return static_cast<int>(children_.Count());
}

AtkObject* AccessibleWindow::Child(int index) {
    // An index out of range gives nullptr.
    return index >= 0 && static_cast<std::size_t>(index) < children_.Count()
               ? children_.At(static_cast<std::size_t>(index)).object
               : nullptr;
}

int AccessibleWindow::IndexOf(int key) const { return children_.IndexOf(key); }

const AccessibleNode* AccessibleWindow::Node(int key) const { return children_.Node(key); }

void AccessibleWindow::Extents(int key, AtkCoordType coords, int& x, int& y, int& width, int& height) const {
    const AccessibleNode* node = Node(key);
    // The live text has no place on screen; the outputs are then left untouched.
    if (node == nullptr || canvas_ == nullptr || node->role == AccessibleRole::Notification) {
        return;
    }
    // Design pixels grow with the window's scale.
    const int shown = gtk_widget_get_allocated_width(canvas_);
    // Example: designWidth 400 and a canvas 800 wide give a scale of 2.0, so a rect left of 10
    // lands 20 pixels in. A designWidth of 0 or an unallocated canvas gives 1.0.
    const double scale = view_.designWidth > 0 && shown > 0 ? static_cast<double>(shown) / view_.designWidth : 1.0;
    int originX = 0;
    int originY = 0;
    if (coords == ATK_XY_SCREEN) {
        GdkWindow* surface = gtk_widget_get_window(canvas_);
        if (surface != nullptr) {
            gdk_window_get_origin(surface, &originX, &originY);
        }
    } else if (coords == ATK_XY_WINDOW) {
        gtk_widget_translate_coordinates(canvas_, gtk_widget_get_toplevel(canvas_), 0, 0, &originX, &originY);
    }
    // Products are truncated toward zero, not rounded.
    x = originX + static_cast<int>(node->rect.Left() * scale);
    y = originY + static_cast<int>(node->rect.Top() * scale);
    width = static_cast<int>(node->rect.Width() * scale);
    height = static_cast<int>(node->rect.Height() * scale);
}

void AccessibleWindow::ActLater(int key) {
    if (detached_.load()) {
        return;
    }
    // The heap-allocated PendingAction is freed by OnAct.
    g_idle_add(OnAct, new PendingAction{this, key});
}

gboolean AccessibleWindow::OnAct(gpointer data) {
    auto* pending = static_cast<PendingAction*>(data);
    AccessibleWindow* self = pending->self;
    const int key = pending->key;
    // Freed before acting, so it is released even when the window has detached.
    delete pending;
    if (!self->detached_.load() && self->content_ != nullptr) {
        self->content_->DoAccessibleAction(key);
        // Syncing after the action lets screen readers hear its result at once.
        self->Sync();
    }
    return G_SOURCE_REMOVE;
}

bool AccessibleWindow::GrabFocus(int key) {
    // When the dialog refuses the focus, nothing is synced and ATK is told the grab failed.
    if (detached_.load() || content_ == nullptr || !content_->FocusAccessible(key)) {
        return false;
    }
    Sync();
    return true;
}

// Built from the node alone; a flag that is false simply adds no state.
void AccessibleWindow::AddStates(const AccessibleNode& node, AtkStateSet* set) {
    if (node.visible) {
        atk_state_set_add_state(set, ATK_STATE_VISIBLE);
        atk_state_set_add_state(set, ATK_STATE_SHOWING);
    }
    if (node.enabled) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    if (node.focusable) {
        atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    }
    if (node.focused) {
        atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    }
    if (Checkable(node.role)) {
        atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
        if (node.checked) {
            atk_state_set_add_state(set, ATK_STATE_CHECKED);
            if (node.role == AccessibleRole::ToggleButton) {
                atk_state_set_add_state(set, ATK_STATE_PRESSED);
            }
        }
    }
}
