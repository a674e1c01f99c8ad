#include "ui/gtk/AccessibleWindow.h"

#include <algorithm>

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

AtkRole AtkRoleOf(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::ToggleButton:
        return ATK_ROLE_TOGGLE_BUTTON;
    case AccessibleRole::CheckBox:
        return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::Link:
        return ATK_ROLE_LINK;
    case AccessibleRole::TextEntry:
        return ATK_ROLE_ENTRY;
    case AccessibleRole::Image:
        return ATK_ROLE_IMAGE;
    case AccessibleRole::ProgressBar:
        return ATK_ROLE_PROGRESS_BAR;
    case AccessibleRole::Label:
    default:
        return ATK_ROLE_LABEL;
    }
}

bool Checkable(AccessibleRole role) { return role == AccessibleRole::CheckBox || role == AccessibleRole::ToggleButton; }

}  // namespace

AccessibleWindow::~AccessibleWindow() { Detach(); }

void AccessibleWindow::Attach(GtkWindow* window, GtkWidget* canvas) {
    window_ = window;
    canvas_ = canvas;
    g_signal_connect_after(canvas_, "focus-in-event", G_CALLBACK(OnCanvasFocusIn), this);
}

gboolean AccessibleWindow::OnCanvasFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<AccessibleWindow*>(data)->FocusShown();
    return FALSE;
}

void AccessibleWindow::FocusShown() {
    // A focus said a moment ago (the canvas taking GTK's focus back during
    // the same Tab) is not said twice.
    if (Sync() || g_get_monotonic_time() - focusSignalledUs_ < kRepeatFocusUs) {
        return;
    }
    focusSignalledUs_ = g_get_monotonic_time();
    for (const ChildObject& child : children_) {
        if (child.node.focused) {
            atk_object_notify_state_change(child.object, ATK_STATE_FOCUSED, TRUE);
        }
    }
}

void AccessibleWindow::SetContent(IAccessibleContent* content) {
    content_ = content;
    Sync();
}

void AccessibleWindow::Detach() {
    if (detached_.exchange(true)) {
        return;
    }
    if (progressTimer_ != 0) {
        g_source_remove(progressTimer_);
        progressTimer_ = 0;
    }
    for (ChildObject& child : children_) {
        DetachControlAccessible(child.object);
        g_object_unref(child.object);
    }
    children_.clear();
    if (announcer_ != nullptr) {
        DetachControlAccessible(announcer_);
        g_object_unref(announcer_);
        announcer_ = nullptr;
    }
    content_ = nullptr;
    window_ = nullptr;
    canvas_ = nullptr;
    entry_ = nullptr;
}

// --- any thread ---

void AccessibleWindow::Changed() {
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
    g_idle_add(OnAnnounceIdle, this);
}

gboolean AccessibleWindow::OnAnnounceIdle(gpointer data) {
    auto* self = static_cast<AccessibleWindow*>(data);
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> lock(self->announceMutex_);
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
    lastSyncUs_ = g_get_monotonic_time();
    focusSignalled_ = false;
    AccessibleView view = content_->DescribeAccessible();
    ApplyWindow(view);
    AtkObject* parent = gtk_widget_get_accessible(canvas_);

    std::vector<ChildObject> next;
    std::vector<AccessibleNode> before;  // the kept children's earlier nodes, by position in next
    std::vector<bool> kept(children_.size(), false);
    for (const AccessibleNode& node : view.nodes) {
        if (node.role == AccessibleRole::TextEntry) {
            // GTK's own entry is the accessible: it only needs its name.
            if (entry_ != nullptr) {
                AtkObject* entry = gtk_widget_get_accessible(entry_);
                const char* name = atk_object_get_name(entry);
                if (name == nullptr || node.name != name) {
                    atk_object_set_name(entry, node.name.c_str());
                }
            }
            continue;
        }
        ChildObject child;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            const bool sameKind = (children_[i].role == AccessibleRole::ProgressBar) ==
                                  (node.role == AccessibleRole::ProgressBar);
            if (!kept[i] && children_[i].key == node.key && sameKind) {
                kept[i] = true;
                child = children_[i];
                break;
            }
        }
        const bool isNew = child.object == nullptr;
        if (isNew) {
            child.key = node.key;
            child.object = NewControlAccessible(this, node.key, parent, node.role == AccessibleRole::ProgressBar);
        }
        before.push_back(isNew ? AccessibleNode{} : child.node);
        if (isNew || child.role != node.role) {
            atk_object_set_role(child.object, AtkRoleOf(node.role));
        }
        child.role = node.role;
        child.node = node;
        next.push_back(std::move(child));
    }

    for (std::size_t i = children_.size(); i-- > 0;) {
        if (!kept[i]) {
            g_signal_emit_by_name(parent, "children-changed::remove", static_cast<gint>(i), children_[i].object);
            DetachControlAccessible(children_[i].object);
            g_object_unref(children_[i].object);
        }
    }
    std::vector<bool> added;
    for (std::size_t i = 0; i < next.size(); ++i) {
        added.push_back(std::none_of(children_.begin(), children_.end(), [&](const ChildObject& old) {
            return old.object == next[i].object;
        }));
    }
    children_ = std::move(next);
    view_ = std::move(view);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (added[i]) {
            g_signal_emit_by_name(parent, "children-changed::add", static_cast<gint>(i), children_[i].object);
            if (children_[i].node.focused) {
                atk_object_notify_state_change(children_[i].object, ATK_STATE_FOCUSED, TRUE);
                focusSignalled_ = true;
            }
        } else {
            NotifyChanges(children_[i], before[i]);
        }
    }
    UpdateProgressTimer(std::any_of(children_.begin(), children_.end(),
                                    [](const ChildObject& c) { return c.role == AccessibleRole::ProgressBar; }));
    if (focusSignalled_) {
        focusSignalledUs_ = g_get_monotonic_time();
    }
    return focusSignalled_;
}

void AccessibleWindow::SyncIfStale() {
    if (g_get_monotonic_time() - lastSyncUs_ > kStaleUs) {
        Sync();
    }
}

void AccessibleWindow::ApplyWindow(const AccessibleView& view) {
    if (window_ == nullptr) {
        return;
    }
    AtkObject* window = gtk_widget_get_accessible(GTK_WIDGET(window_));
    const AtkRole role = view.role == AccessibleWindowRole::Alert ? ATK_ROLE_ALERT : ATK_ROLE_FRAME;
    if (atk_object_get_role(window) != role) {
        atk_object_set_role(window, role);
    }
    if (!view.name.empty() && view.name != view_.name) {
        atk_object_set_name(window, view.name.c_str());
    }
    if (view.description != view_.description) {
        atk_object_set_description(window, view.description.c_str());
    }
}

void AccessibleWindow::NotifyChanges(const ChildObject& child, const AccessibleNode& before) {
    const AccessibleNode& now = child.node;
    GObject* object = G_OBJECT(child.object);
    if (now.name != before.name) {
        g_object_notify(object, "accessible-name");
    }
    if (now.description != before.description) {
        g_object_notify(object, "accessible-description");
    }
    if (now.enabled != before.enabled) {
        atk_object_notify_state_change(child.object, ATK_STATE_ENABLED, now.enabled);
        atk_object_notify_state_change(child.object, ATK_STATE_SENSITIVE, now.enabled);
    }
    if (now.checked != before.checked && Checkable(now.role)) {
        atk_object_notify_state_change(child.object, ATK_STATE_CHECKED, now.checked);
        if (now.role == AccessibleRole::ToggleButton) {
            atk_object_notify_state_change(child.object, ATK_STATE_PRESSED, now.checked);
        }
    }
    if (now.focused != before.focused) {
        atk_object_notify_state_change(child.object, ATK_STATE_FOCUSED, now.focused);
        focusSignalled_ = focusSignalled_ || now.focused;
    }
    if (now.value != before.value && now.role == AccessibleRole::ProgressBar) {
        g_object_notify(object, "accessible-value");
        g_signal_emit_by_name(child.object, "value-changed", static_cast<gdouble>(now.value),
                              now.description.c_str());
    }
}

void AccessibleWindow::ShowAnnouncement(const std::string& text) {
    if (detached_.load() || canvas_ == nullptr) {
        return;
    }
    Sync();  // the page the text belongs to first
    announcement_.name = text;
    AtkObject* parent = gtk_widget_get_accessible(canvas_);
    if (announcer_ == nullptr) {
        announcer_ = NewControlAccessible(this, kAnnouncerKey, parent, false);
        atk_object_set_role(announcer_, ATK_ROLE_NOTIFICATION);
        g_signal_emit_by_name(parent, "children-changed::add", static_cast<gint>(children_.size()), announcer_);
    } else {
        g_object_notify(G_OBJECT(announcer_), "accessible-name");
    }
    // Screen readers speak a notification when it shows.
    atk_object_notify_state_change(announcer_, ATK_STATE_SHOWING, TRUE);
}

void AccessibleWindow::UpdateProgressTimer(bool running) {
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
    SyncIfStale();
    return static_cast<int>(children_.size()) + (announcer_ != nullptr ? 1 : 0);
}

AtkObject* AccessibleWindow::Child(int index) {
    if (index >= 0 && index < static_cast<int>(children_.size())) {
        return children_[static_cast<std::size_t>(index)].object;
    }
    return index == static_cast<int>(children_.size()) ? announcer_ : nullptr;
}

int AccessibleWindow::IndexOf(int key) const {
    if (key == kAnnouncerKey) {
        return announcer_ != nullptr ? static_cast<int>(children_.size()) : -1;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const AccessibleNode* AccessibleWindow::Node(int key) const {
    if (key == kAnnouncerKey) {
        return announcer_ != nullptr ? &announcement_ : nullptr;
    }
    const int index = IndexOf(key);
    return index >= 0 ? &children_[static_cast<std::size_t>(index)].node : nullptr;
}

void AccessibleWindow::Extents(int key, AtkCoordType coords, int& x, int& y, int& width, int& height) const {
    const AccessibleNode* node = Node(key);
    if (node == nullptr || canvas_ == nullptr || key == kAnnouncerKey) {
        return;
    }
    // Design pixels grow with the window's scale.
    const int shown = gtk_widget_get_allocated_width(canvas_);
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
    x = originX + static_cast<int>(node->rect.Left() * scale);
    y = originY + static_cast<int>(node->rect.Top() * scale);
    width = static_cast<int>(node->rect.Width() * scale);
    height = static_cast<int>(node->rect.Height() * scale);
}

void AccessibleWindow::ActLater(int key) {
    if (detached_.load()) {
        return;
    }
    g_idle_add(OnAct, new PendingAction{this, key});
}

gboolean AccessibleWindow::OnAct(gpointer data) {
    auto* pending = static_cast<PendingAction*>(data);
    AccessibleWindow* self = pending->self;
    const int key = pending->key;
    delete pending;
    if (!self->detached_.load() && self->content_ != nullptr) {
        self->content_->DoAccessibleAction(key);
        self->Sync();
    }
    return G_SOURCE_REMOVE;
}

bool AccessibleWindow::GrabFocus(int key) {
    if (detached_.load() || content_ == nullptr || !content_->FocusAccessible(key)) {
        return false;
    }
    Sync();
    return true;
}

void AccessibleWindow::AddStates(const AccessibleNode& node, AtkStateSet* set) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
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
