// The developer's download info view: a plain GTK window listing the
// download's connection items live ("Info") and, on a second page, the
// install log's lines as they are written ("Log"). It exists only when the
// developer configuration asks for it; ordinary users never see it.
//
// Threads: the window is made, shown and changed on the main thread only.
// Refresh and AppendLog may be called from any thread: they copy what they
// are given under a short lock and let the main loop apply it, so neither a
// painting thread nor a logging thread ever waits for the window.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/DownloadTypes.h"
#include "download/infoview/InfoViewTable.h"
#include "download/infoview/RefreshGate.h"

// The list is rebuilt at most this often, whatever the painting rate.
inline constexpr std::uint32_t kInfoViewRefreshMs = 1000;

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkListStore GtkListStore;

class InfoViewDlg {
public:
    using Clock = std::function<std::uint32_t()>;

    // Builds the window (hidden) on the main thread. clock gives the
    // millisecond tick for the refresh rule; the platform tick when empty.
    explicit InfoViewDlg(Clock clock = {});
    ~InfoViewDlg();  // main thread; drops anything still queued
    InfoViewDlg(const InfoViewDlg&) = delete;
    InfoViewDlg& operator=(const InfoViewDlg&) = delete;

    // Centres the window on the screen and shows it (main thread).
    void Show();

    // Any thread. Less than a second after the last refresh: nothing.
    // Otherwise the snapshot is copied and the list rebuilt on the main loop.
    void Refresh(const DownloadSnapshot& snapshot);
    // Any thread: the line is queued and added to the log page on the main loop.
    void AppendLog(const std::string& line);

    // The "Info" and "Log" buttons (main thread).
    void ShowInfoPage();
    void ShowLogPage();

    // What the window shows (main thread), for tests and screenshots.
    std::vector<InfoViewRow> Rows() const;
    std::vector<std::string> LogLines() const;
    bool InfoPageVisible() const;
    GtkWidget* Window() const { return window_; }

    // The one open view, if any. The static calls below reach it safely from
    // any thread and do nothing when there is none; the setup window's paint
    // calls RefreshIfOpen and the log's line hook calls AppendLogIfOpen.
    // A view unregisters itself when destroyed.
    static void SetOpenView(InfoViewDlg* view);
    static void RefreshIfOpen(const DownloadSnapshot& snapshot);
    static void AppendLogIfOpen(const std::string& line);

private:
    void Build();
    void ScheduleDrain();  // mutex_ held
    static int OnDrain(void* self);
    void Drain();
    void ApplySnapshot(const DownloadSnapshot& snapshot);

    Clock clock_;
    GtkWidget* window_ = nullptr;  // owned: destroyed with the view
    GtkWidget* list_ = nullptr;
    GtkWidget* listScroll_ = nullptr;
    GtkWidget* log_ = nullptr;
    GtkWidget* logScroll_ = nullptr;
    GtkListStore* rows_ = nullptr;
    GtkListStore* lines_ = nullptr;

    mutable std::mutex mutex_;  // guards everything below
    RefreshGate gate_{kInfoViewRefreshMs};
    std::optional<DownloadSnapshot> pendingSnapshot_;
    std::deque<std::string> pendingLines_;
    unsigned drainSource_ = 0;  // the queued main-loop call, 0 when none
};
