/*
 * Builds one hidden window whose two pages, the connection list and the log, sit in one box and
 * are switched by hiding one scrolled window. Refresh and AppendLog only store what they get under
 * mutex_ and queue at most one idle callback. Drain, on the main loop, takes everything pending
 * and writes it into the list stores. A static pointer with its own mutex lets the static IfOpen
 * calls reach the registered view from any thread. The destructor clears that pointer and then
 * drops any queued callback, so neither path reaches a destroyed view.
 */
#include "download/infoview/InfoViewDlg.h"

#include <gtk/gtk.h>

#include "platform/Tick.h"

namespace {

// The window's size in pixels: the dialog's 803 × 410 units at the system
// font's usual unit size.
constexpr int kWindowWidth = 1205;
constexpr int kWindowHeight = 666;

// The lock is held for the whole forwarded call, so the destructor, which takes it first, waits
// for any Refresh or AppendLog running through the static calls.
std::mutex gOpenViewMutex;  // guards gOpenView; held only to hand a call on
InfoViewDlg* gOpenView = nullptr;

GtkWidget* Scrolled(GtkWidget* child) {
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), child);
    gtk_widget_set_vexpand(scroll, TRUE);
    return scroll;
}

GtkTreeViewColumn* TextColumn(const char* title, int column, int width) {
    GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* view = gtk_tree_view_column_new_with_attributes(title, renderer, "text", column, nullptr);
    gtk_tree_view_column_set_sizing(view, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(view, width);
    gtk_tree_view_column_set_resizable(view, TRUE);
    return view;
}

std::vector<std::string> StoreColumn(GtkListStore* store, int column) {
    std::vector<std::string> texts;
    GtkTreeModel* model = GTK_TREE_MODEL(store);
    GtkTreeIter iter;
    // gtk_tree_model_get hands back a copy of each string, freed below; a row without text gives
    // an empty string.
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        gchar* text = nullptr;
        gtk_tree_model_get(model, &iter, column, &text, -1);
        texts.emplace_back(text != nullptr ? text : "");
        g_free(text);
    }
    return texts;
}

}  // namespace

InfoViewDlg::InfoViewDlg(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] { return platform::GetTickCount32(); };
    }
    Build();
}

InfoViewDlg::~InfoViewDlg() {
    {
        std::lock_guard<std::mutex> lock(gOpenViewMutex);
        if (gOpenView == this) {
            gOpenView = nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Removing the idle source under mutex_ keeps OnDrain from running on a view being
        // destroyed.
        if (drainSource_ != 0) {
            g_source_remove(drainSource_);
            drainSource_ = 0;
        }
    }
    gtk_widget_destroy(window_);
    // The tree views hold their own references to the stores; these unrefs drop the ones taken by
    // gtk_list_store_new.
    g_object_unref(rows_);
    g_object_unref(lines_);
}

void InfoViewDlg::Build() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Info View");
    gtk_window_set_default_size(GTK_WINDOW(window_), kWindowWidth, kWindowHeight);
    // Closing the developer window only hides it: the log keeps feeding it.
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

    GtkWidget* frame = gtk_frame_new("Info :");
    gtk_container_set_border_width(GTK_CONTAINER(frame), 10);
    gtk_container_add(GTK_CONTAINER(window_), frame);
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(page), 6);
    gtk_container_add(GTK_CONTAINER(frame), page);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* info = gtk_button_new_with_label("Info");
    GtkWidget* log = gtk_button_new_with_label("Log");
    gtk_widget_set_size_request(info, 75, -1);
    gtk_widget_set_size_request(log, 75, -1);
    gtk_box_pack_start(GTK_BOX(buttons), info, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), log, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), buttons, FALSE, FALSE, 0);
    // The unary plus turns each captureless lambda into a plain function pointer; the swapped
    // connect passes this as its only argument.
    g_signal_connect_swapped(info, "clicked", G_CALLBACK(+[](InfoViewDlg* self) { self->ShowInfoPage(); }), this);
    g_signal_connect_swapped(log, "clicked", G_CALLBACK(+[](InfoViewDlg* self) { self->ShowLogPage(); }), this);

    // One string column per kInfoViewColumns entry.
    rows_ = gtk_list_store_new(kInfoViewColumnCount, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                               G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    list_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(rows_));
    for (int column = 0; column < kInfoViewColumnCount; ++column) {
        gtk_tree_view_append_column(GTK_TREE_VIEW(list_),
                                    TextColumn(kInfoViewColumns[column].title, column, kInfoViewColumns[column].width));
    }
    listScroll_ = Scrolled(list_);
    gtk_box_pack_start(GTK_BOX(page), listScroll_, TRUE, TRUE, 0);

    lines_ = gtk_list_store_new(1, G_TYPE_STRING);
    log_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(lines_));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(log_), FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(log_), TextColumn("", 0, 1100));
    logScroll_ = Scrolled(log_);
    gtk_box_pack_start(GTK_BOX(page), logScroll_, TRUE, TRUE, 0);

    // Only the frame's tree is shown, so the window stays hidden until Show; hiding the log's
    // scroll leaves the Info page up.
    gtk_widget_show_all(frame);
    gtk_widget_hide(logScroll_);
}

void InfoViewDlg::Show() {
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_widget_show(window_);
}

void InfoViewDlg::ShowInfoPage() {
    gtk_widget_hide(logScroll_);
    gtk_widget_show(listScroll_);
}

void InfoViewDlg::ShowLogPage() {
    gtk_widget_hide(listScroll_);
    gtk_widget_show(logScroll_);
}

bool InfoViewDlg::InfoPageVisible() const {
    // True while the list's scrolled window is visible, even if the window itself is hidden.
    return gtk_widget_get_visible(listScroll_) != FALSE;
}

void InfoViewDlg::Refresh(const DownloadSnapshot& snapshot) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!gate_.Pass(clock_())) {
        return;
    }
    // Only the latest snapshot that passes the gate is kept, replacing one not yet drained; log
    // lines all accumulate.
    pendingSnapshot_ = snapshot;
    ScheduleDrain();
}

void InfoViewDlg::AppendLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingLines_.push_back(line);
    ScheduleDrain();
}

void InfoViewDlg::ScheduleDrain() {
    // At most one idle source is queued at a time, carrying this as its data.
    if (drainSource_ == 0) {
        // g_idle_add is safe from any thread; the call runs on the main loop.
        drainSource_ = g_idle_add_full(G_PRIORITY_DEFAULT, &InfoViewDlg::OnDrain, this, nullptr);
    }
}

int InfoViewDlg::OnDrain(void* self) {
    static_cast<InfoViewDlg*>(self)->Drain();
    // Each queued call runs once.
    return G_SOURCE_REMOVE;
}

void InfoViewDlg::Drain() {
    std::optional<DownloadSnapshot> snapshot;
    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Resetting drainSource_ in the same locked step that takes the pending data means
        // anything queued after this lock schedules a fresh drain rather than being left behind.
        drainSource_ = 0;
        snapshot.swap(pendingSnapshot_);
        lines.swap(pendingLines_);
    }
    if (snapshot) {
        ApplySnapshot(*snapshot);
    }
    if (lines.empty()) {
        return;
    }
    GtkTreeIter iter;
    for (std::string& line : lines) {
        // Many log messages end in a line feed; one row per message is enough.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        gtk_list_store_insert_with_values(lines_, &iter, -1, 0, line.c_str(), -1);
    }
    // iter is left on the last row inserted, so the log scrolls to its newest line.
    GtkTreePath* last = gtk_tree_model_get_path(GTK_TREE_MODEL(lines_), &iter);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(log_), last, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(last);
}

void InfoViewDlg::ApplySnapshot(const DownloadSnapshot& snapshot) {
    // The list is rebuilt whole from the snapshot each time.
    gtk_list_store_clear(rows_);
    for (const InfoViewRow& row : BuildInfoViewRows(snapshot)) {
        GtkTreeIter iter;
        gtk_list_store_insert_with_values(rows_, &iter, -1, 0, row[0].c_str(), 1, row[1].c_str(), 2, row[2].c_str(), 3,
                                          row[3].c_str(), 4, row[4].c_str(), 5, row[5].c_str(), 6, row[6].c_str(), 7,
                                          row[7].c_str(), -1);
    }
}

std::vector<InfoViewRow> InfoViewDlg::Rows() const {
    std::vector<InfoViewRow> rows;
    for (int column = 0; column < kInfoViewColumnCount; ++column) {
        const std::vector<std::string> texts = StoreColumn(rows_, column);
        // Every column walks the same store, so each pass gives the same row count and only the
        // first resize changes anything.
        rows.resize(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            rows[i][column] = texts[i];
        }
    }
    return rows;
}

std::vector<std::string> InfoViewDlg::LogLines() const {
    return StoreColumn(lines_, 0);
}

void InfoViewDlg::SetOpenView(InfoViewDlg* view) {
    std::lock_guard<std::mutex> lock(gOpenViewMutex);
    // Null unregisters the view.
    gOpenView = view;
}

void InfoViewDlg::RefreshIfOpen(const DownloadSnapshot& snapshot) {
    std::lock_guard<std::mutex> lock(gOpenViewMutex);
    if (gOpenView != nullptr) {
        gOpenView->Refresh(snapshot);
    }
}

void InfoViewDlg::AppendLogIfOpen(const std::string& line) {
    std::lock_guard<std::mutex> lock(gOpenViewMutex);
    if (gOpenView != nullptr) {
        gOpenView->AppendLog(line);
    }
}
