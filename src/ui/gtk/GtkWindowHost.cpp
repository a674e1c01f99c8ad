#include "ui/gtk/GtkWindowHost.h"

#include <algorithm>
#include <cmath>

#include "app/log/ILog.h"
#include "ui/SkinMessageBox.h"
#include "ui/gtk/AccessibleObjects.h"
#include "ui/gtk/GtkShadowWindow.h"
#include "ui/gtk/GtkTextEntry.h"
#include "ui/gtk/SystemDialogs.h"
#include "ui/gtk/UrlOpener.h"
#include "ui/gtk/WindowFit.h"
#include "ui/gtk/WindowIcon.h"

namespace {

// Repaints asked for with Invalidate are delivered at most this often. Controls
// ask for a repaint while they are being painted; delivering at idle priority
// would turn that into a busy loop.
constexpr guint kPaintDelayMs = 15;
// Shorter timer periods are raised to this, as the system does for its timers.
constexpr unsigned kMinTimerPeriodMs = 10;

int ToClient(double v) { return static_cast<int>(std::floor(v)); }

}  // namespace

struct GtkWindowHost::TimerTag {
    GtkWindowHost* host;
    int id;
};

GtkWindowHost::GtkWindowHost(CommonDlg& dialog, GtkWindowHost* owner, const GtkRunOptions& options)
    : dialog_(dialog), owner_(owner), options_(options), frames_([this] {
          if (area_ != nullptr) {
              gtk_widget_queue_draw(area_);
          }
      }),
      posted_([this](unsigned message, WPARAM wparam, LPARAM lparam) { Deliver(message, wparam, lparam); }) {}

GtkWindowHost::~GtkWindowHost() {
    if (!closed_.load() && window_ != nullptr) {
        Close();
    }
}

void GtkWindowHost::Open() {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Set before the dialog composes its first frame in WM_INITDIALOG.
    deviceScale_.store(std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))));
    if (deviceScale_.load() > 1 && owner_ == nullptr) {
        LogPrintf("Screen scale factor %d: the window is drawn at that scale.", deviceScale_.load());
    }
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_resizable(window_, FALSE);
    fixed_ = gtk_fixed_new();
    // A drawing area whose accessible lists the drawn controls.
    area_ = NewAccessibleCanvas(accessible_.get());
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    // Focusable, so that the keyboard focus can leave the text entry.
    gtk_widget_set_can_focus(area_, TRUE);
    gtk_fixed_put(GTK_FIXED(fixed_), area_, 0, 0);
    gtk_container_add(GTK_CONTAINER(window_), fixed_);
    gtk_widget_show(area_);
    gtk_widget_show(fixed_);

    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    accessible_->Attach(window_, area_);

    if (owner_ != nullptr && owner_->Toplevel() != nullptr) {
        gtk_window_set_transient_for(window_, owner_->Toplevel());
        gtk_window_set_modal(window_, TRUE);
        ownerChildToken_ = owner_->AddModalChild([this] { EndDialog(IDCANCEL); });
    }
    if (options_.shadow) {
        shadow_ = GtkShadowWindow::Attach(window_);
    }
    Deliver(WM_INITDIALOG);
}

int GtkWindowHost::RunLoop() {
    if (window_ == nullptr) {
        return -1;
    }
    if (!ended_) {
        // Presenting also gives the window the keyboard focus, which a window
        // manager would do on its own; without one, Enter and Escape would
        // otherwise go wherever the pointer happens to be.
        gtk_window_present(window_);
    }
    if (!ended_) {
        loop_ = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
        loop_ = nullptr;
    }
    return result_;
}

void GtkWindowHost::Close() {
    if (closed_.exchange(true)) {
        return;
    }
    frames_.Close();
    posted_.Close();
    invoker_.Shutdown();
    modalChildren_.EndAll();
    for (auto& [id, source] : timers_) {
        g_source_remove(source);
    }
    timers_.clear();
    if (owner_ != nullptr && ownerChildToken_ != 0) {
        owner_->RemoveModalChild(ownerChildToken_);
        ownerChildToken_ = 0;
    }
    accessible_->Detach();
    shadow_.reset();
    entry_.reset();
    if (window_ != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
    window_ = nullptr;
    fixed_ = nullptr;
    area_ = nullptr;
}

LRESULT GtkWindowHost::Deliver(unsigned message, WPARAM wparam, LPARAM lparam) {
    if (closed_.load()) {
        return 0;
    }
    LRESULT r = dialog_.DialogProc(this, message, wparam, lparam);
    // A dialog that leaves WM_CLOSE to the default handling gets the Cancel
    // command, which ends it when its end-dialog mask allows.
    if (message == WM_CLOSE && r == 0 && !closed_.load() && !ended_) {
        r = dialog_.DialogProc(this, WM_COMMAND, IDCANCEL, 0);
    }
    return r;
}

// --- any thread ---

void GtkWindowHost::PresentFrame(std::shared_ptr<const PixelBuffer> frame) { frames_.Present(std::move(frame)); }

void GtkWindowHost::Invalidate() {
    if (closed_.load() || paintQueued_.exchange(true)) {
        return;
    }
    g_timeout_add(kPaintDelayMs, OnPaintRequest, this);
}

gboolean GtkWindowHost::OnPaintRequest(gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    self->paintQueued_.store(false);
    self->Deliver(WM_PAINT);
    return G_SOURCE_REMOVE;
}

void GtkWindowHost::PostMessage(unsigned message, WPARAM wparam, LPARAM lparam) {
    posted_.Post(message, wparam, lparam);
}

void GtkWindowHost::RunOnMainThread(const std::function<void()>& work) { invoker_.Run(work); }

void GtkWindowHost::ShowSkinMessageBox(const std::string& title, const std::string& message,
                                       const std::string& buttonText) {
    RunOnMainThread([&] {
        if (closed_.load()) {
            return;
        }
        SkinMessageBox box(title, message, buttonText);
        SkinMessageBox* previous = SkinMessageBox::Current();
        SkinMessageBox::SetCurrent(&box);
        GtkRunModal(box, this);
        box.Finish();
        SkinMessageBox::SetCurrent(previous);
    });
}

void GtkWindowHost::ShowPlainMessageBox(bool owned, const std::string& message, const std::string& caption) {
    RunOnMainThread([&] { RunPlainMessageBox(closed_.load() ? nullptr : this, owned, message, caption); });
}

std::optional<std::string> GtkWindowHost::BrowseForFolder(const std::string& title, const std::string& preselect) {
    std::optional<std::string> chosen;
    RunOnMainThread([&] {
        if (!closed_.load()) {
            chosen = RunFolderChooser(this, title, preselect);
        }
    });
    return chosen;
}

void GtkWindowHost::OpenUrl(const std::string& url) { OpenUrlDetached(url); }

void GtkWindowHost::AccessibleChanged() {
    if (!closed_.load()) {
        accessible_->Changed();
    }
}

void GtkWindowHost::Announce(const std::string& text) {
    if (!closed_.load()) {
        accessible_->Announce(text);
    }
}

void GtkWindowHost::SetAccessibleContent(IAccessibleContent* content) {
    if (!closed_.load()) {
        accessible_->SetContent(content);
    }
}

// --- main thread ---

int GtkWindowHost::GetDpi() const {
    GdkScreen* screen = gdk_screen_get_default();
    const double dpi = screen != nullptr ? gdk_screen_get_resolution(screen) : -1.0;
    return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}

void GtkWindowHost::SetLargestSize(int width, int height) {
    largestWidth_ = width;
    largestHeight_ = height;
}

LPARAM GtkWindowHost::DesignPoint(double x, double y) const {
    return MakePointParam(ToClient(x / viewScale_), ToClient(y / viewScale_));
}

void GtkWindowHost::SetClientSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    if (area_ == nullptr) {
        return;
    }
    if (!scaleFixed_) {
        scaleFixed_ = true;
        viewScale_ = FitScale(std::max(width_, largestWidth_), std::max(height_, largestHeight_), PrimaryWorkArea());
        if (viewScale_ < 1.0) {
            LogPrintf("Window shown at %.0f%% to fit the screen's work area.", viewScale_ * 100.0);
        }
    }
    const int shownWidth = static_cast<int>(std::lround(width_ * viewScale_));
    const int shownHeight = static_cast<int>(std::lround(height_ * viewScale_));
    // A window that is not resizable takes the size its content asks for.
    gtk_widget_set_size_request(area_, shownWidth, shownHeight);
    gtk_window_resize(window_, shownWidth, shownHeight);
}

void GtkWindowHost::CenterAtSize(int width, int height) {
    if (window_ == nullptr) {
        return;
    }
    SetClientSize(width, height);
    // Placed here rather than left to a window manager: there may be none.
    // Centred in the work area, with room below for the largest size the
    // window grows to with its top-left corner kept.
    const GdkRectangle workArea = PrimaryWorkArea();
    const auto shown = [this](int design) { return static_cast<int>(std::lround(design * viewScale_)); };
    const GdkPoint corner = CentredCorner(shown(width_), shown(height_), shown(largestWidth_), shown(largestHeight_),
                                          workArea);
    gtk_window_move(window_, corner.x, corner.y);
}

void GtkWindowHost::ResizeKeepTopLeft(int width, int height) {
    if (window_ != nullptr) {
        SetClientSize(width, height);
    }
}

void GtkWindowHost::SetTitle(const std::string& title) {
    if (window_ != nullptr) {
        gtk_window_set_title(window_, title.c_str());
    }
}

void GtkWindowHost::SetIcon(int resourceId) {
    if (window_ == nullptr) {
        return;
    }
    SetWindowIconFromResource(window_, resourceId);
}

void GtkWindowHost::Minimize() {
    if (window_ != nullptr) {
        gtk_window_iconify(window_);
    }
}

void GtkWindowHost::Hide() {
    if (window_ != nullptr) {
        gtk_widget_hide(GTK_WIDGET(window_));
    }
}

void GtkWindowHost::BeginMove(int, int) {
    // The move needs the press's own button, time and screen point; outside a
    // press there is nothing to start from. A window manager runs the move;
    // without one (a bare X server) GDK moves the window itself while the
    // button is held, so both cases need nothing more here.
    if (window_ == nullptr || currentPress_ == nullptr) {
        return;
    }
    gtk_window_begin_move_drag(window_, static_cast<gint>(currentPress_->button), ToClient(currentPress_->x_root),
                               ToClient(currentPress_->y_root), currentPress_->time);
}

void GtkWindowHost::EndDialog(int result) {
    if (ended_) {
        return;
    }
    result_ = result;
    ended_ = true;
    modalChildren_.EndAll();
    if (loop_ != nullptr) {
        g_main_loop_quit(loop_);
    }
}

void GtkWindowHost::SetTimer(int id, unsigned periodMs) {
    if (closed_.load()) {
        return;
    }
    KillTimer(id);
    timers_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max(periodMs, kMinTimerPeriodMs), OnTimer,
                                     new TimerTag{this, id}, [](gpointer tag) { delete static_cast<TimerTag*>(tag); });
}

void GtkWindowHost::KillTimer(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) {
        g_source_remove(it->second);
        timers_.erase(it);
    }
}

gboolean GtkWindowHost::OnTimer(gpointer data) {
    auto* tag = static_cast<TimerTag*>(data);
    if (tag->host->closed_.load()) {
        return G_SOURCE_REMOVE;
    }
    // The handler may kill or replace this very timer; GLib then has already
    // destroyed the source and ignores what is returned here.
    tag->host->Deliver(WM_TIMER, static_cast<WPARAM>(tag->id), 0);
    return G_SOURCE_CONTINUE;
}

void GtkWindowHost::CreateTextEntry(const CommonRect& rect, const FontSpec& font, const std::string& text) {
    if (fixed_ == nullptr) {
        return;
    }
    if (entry_ != nullptr) {
        gtk_widget_destroy(entry_->Widget());
    }
    // Laid over the frame, so it is shown smaller with it.
    const auto shown = [this](int design) { return static_cast<int>(std::lround(design * viewScale_)); };
    FontSpec shownFont = font;
    shownFont.height = shown(font.height);
    entry_ = std::make_unique<GtkTextEntry>(
        GTK_FIXED(fixed_), CommonRect(shown(rect.Left()), shown(rect.Top()), shown(rect.Right()), shown(rect.Bottom())),
        shownFont, text);
    accessible_->SetTextEntry(entry_->Widget());
}

void GtkWindowHost::SetTextEntryText(const std::string& text) {
    if (entry_ != nullptr) {
        entry_->SetText(text);
    }
}

std::string GtkWindowHost::GetTextEntryText() const { return entry_ != nullptr ? entry_->GetText() : std::string(); }

void GtkWindowHost::ShowTextEntry(bool visible) {
    if (entry_ != nullptr) {
        entry_->Show(visible);
    }
}

void GtkWindowHost::FocusTextEntry(bool focused) {
    if (entry_ != nullptr && focused) {
        gtk_widget_grab_focus(entry_->Widget());  // selects the whole folder, ready to be retyped
        return;
    }
    if (entry_ != nullptr) {
        // The selection made on the way in would stay highlighted.
        GtkEditable* editable = GTK_EDITABLE(entry_->Widget());
        const gint position = gtk_editable_get_position(editable);
        gtk_editable_select_region(editable, position, position);
    }
    if (area_ != nullptr) {
        // The drawn area takes it back, so typing no longer reaches the entry.
        gtk_widget_grab_focus(area_);
    }
}

bool GtkWindowHost::TextEntryHasFocus() const {
    return entry_ != nullptr && gtk_widget_has_focus(entry_->Widget());
}

// --- GTK events ---

gboolean GtkWindowHost::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    if (!self->frames_.HasFrame()) {
        self->Deliver(WM_PAINT);  // nothing composed yet: ask the dialog for its first frame
    }
    self->frames_.Paint(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                        self->viewScale_);
    return TRUE;
}

gboolean GtkWindowHost::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    // Double and triple clicks arrive as extra events after the second and
    // third plain press; the dialog sees only the plain presses.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) {
        return FALSE;
    }
    self->currentPress_ = event;
    self->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, self->DesignPoint(event->x, event->y));
    self->currentPress_ = nullptr;
    return TRUE;
}

gboolean GtkWindowHost::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != GDK_BUTTON_PRIMARY) {
        return FALSE;
    }
    auto* self = static_cast<GtkWindowHost*>(data);
    self->Deliver(WM_LBUTTONUP, 0, self->DesignPoint(event->x, event->y));
    return TRUE;
}

gboolean GtkWindowHost::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    const WPARAM buttons = (event->state & GDK_BUTTON1_MASK) != 0 ? MK_LBUTTON : 0;
    auto* self = static_cast<GtkWindowHost*>(data);
    self->Deliver(WM_MOUSEMOVE, buttons, self->DesignPoint(event->x, event->y));
    return TRUE;
}

gboolean GtkWindowHost::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    const LPARAM modifiers = (event->state & GDK_SHIFT_MASK) != 0 ? kKeyShift : 0;
    switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
        // Always ours: GTK's own focus chain knows nothing of the drawn controls.
        self->Deliver(WM_KEYDOWN, VK_TAB, event->keyval == GDK_KEY_ISO_Left_Tab ? kKeyShift : modifiers);
        if (!self->closed_.load()) {
            self->accessible_->FocusShown();
        }
        return TRUE;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        // Not taken: a space typed into the text entry.
        return self->Deliver(WM_KEYDOWN, VK_SPACE, modifiers) != 0 ? TRUE : FALSE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        if (self->Deliver(WM_KEYDOWN, VK_RETURN, modifiers) == 0) {
            self->Deliver(WM_COMMAND, IDOK, 0);
        }
        return TRUE;
    case GDK_KEY_Escape:
        if (self->Deliver(WM_KEYDOWN, VK_ESCAPE, modifiers) == 0) {
            self->Deliver(WM_COMMAND, IDCANCEL, 0);
        }
        return TRUE;
    default:
        return FALSE;  // typing goes on to the text entry
    }
}

gboolean GtkWindowHost::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    // The dialog decides whether and how its window closes; GTK must not
    // destroy it behind the dialog's back.
    static_cast<GtkWindowHost*>(data)->Deliver(WM_CLOSE);
    return TRUE;
}
