/*
 * Tests the download info view through its public calls and by driving GLib's default main context
 * by hand. Each fixture builds the view with a clock that returns the fixture's own tick, `now`,
 * so a test decides when one second has passed. Refresh and AppendLog show up in Rows and LogLines
 * only after the main loop runs, so the tests pump it: PumpUntil waits for a result to appear, and
 * PumpPending runs the loop for a fixed time to show that nothing changed. The last two tests go
 * through the startup helpers and the global log, not through a view the test owns.
 */
#include "download/infoview/InfoViewDlg.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/log/ILog.h"
#include "download/infoview/InfoViewStartup.h"
#include "support/SandboxHome.h"

namespace {

// Runs the main loop until cond holds; false after 5 s.
bool PumpUntil(const std::function<bool()>& cond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // The inner loop runs every ready source without blocking, since may_block is FALSE, and
        // the condition is checked again only after the context has nothing left to do.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs whatever the main loop has queued.
void PumpPending() {
    // No condition to wait for: twenty rounds with a 2 ms sleep each give work queued by other
    // threads a chance to land, so a test can then assert that the view is unchanged.
    for (int i = 0; i < 20; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Depth-first search that returns the first button whose label matches exactly and stops the walk
// once one is found; g_list_free frees the list itself but not the widgets it points to.
GtkWidget* FindButton(GtkWidget* widget, const std::string& label) {
    if (GTK_IS_BUTTON(widget)) {
        const char* text = gtk_button_get_label(GTK_BUTTON(widget));
        if (text != nullptr && label == text) {
            return widget;
        }
    }
    if (!GTK_IS_CONTAINER(widget)) {
        return nullptr;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = FindButton(GTK_WIDGET(child->data), label);
    }
    g_list_free(children);
    return found;
}

// Builds one 125 MiB range per item (131072000 bytes each) out of a 1310720000-byte total, with
// doneEach bytes done in each. Item 3 is Replaced, item 4 is Fail and the rest are Runing, so one
// snapshot shows every status.
DownloadSnapshot DownloadAt(int items, std::int64_t doneEach) {
    DownloadSnapshot snapshot;
    snapshot.connectionCount = items;
    snapshot.totalSize = 1310720000;
    for (int id = 0; id < items; ++id) {
        DownloadItem item;
        item.id = id;
        item.start = static_cast<std::int64_t>(id) * 131072000;
        item.current = item.start + doneEach;
        item.end = item.start + 131071999;
        item.speed = 180000 + 1000 * id;
        item.state = id == 3 ? ItemState::Replaced : id == 4 ? ItemState::Fail : ItemState::Runing;
        item.url = "http://127.0.0." + std::to_string(2 + id % 3) + ":8080/download/MirvakSeracStudio_full.exe";
        snapshot.items[id] = item;
    }
    return snapshot;
}

class InfoViewDlgTest : public ::testing::Test {
protected:
    // The tick starts at 100000 and moves only when a test adds to it, so the once-a-second gate
    // never depends on wall time.
    std::atomic<std::uint32_t> now{100000};
    std::unique_ptr<InfoViewDlg> view = std::make_unique<InfoViewDlg>([this] { return now.load(); });
};

TEST_F(InfoViewDlgTest, RefreshesAtMostOnceASecond) {
    view->Refresh(DownloadAt(2, 1024));
    // Two items plus the total row make 3 rows, and column 3 shows the done bytes: 1024 stays in
    // bytes.
    ASSERT_TRUE(PumpUntil([&] { return view->Rows().size() == 3; }));
    EXPECT_EQ(view->Rows()[0][3], "1024Byte");

    // Only 500 ms after the shown refresh, so this snapshot is dropped even though the main loop
    // runs.
    now += 500;
    view->Refresh(DownloadAt(4, 1048577));
    PumpPending();
    EXPECT_EQ(view->Rows().size(), 3u) << "500 ms later the list stays as it was";

    // Now a full 1000 ms after the last shown refresh, so 4 items plus the total row arrive, and
    // 1048577 done bytes read as 1.00MB.
    now += 500;
    view->Refresh(DownloadAt(4, 1048577));
    ASSERT_TRUE(PumpUntil([&] { return view->Rows().size() == 5; }));
    EXPECT_EQ(view->Rows()[1][3], "1.00MB");
    EXPECT_EQ(view->Rows()[3][6], "E_Status_Replaced");
    EXPECT_EQ(view->Rows()[4][0], "Total Speed:");
}

TEST_F(InfoViewDlgTest, EmptySnapshotShowsOnlyTheTotalRow) {
    view->Refresh(DownloadSnapshot{});
    ASSERT_TRUE(PumpUntil([&] { return view->Rows().size() == 1; }));
    const InfoViewRow row = view->Rows()[0];
    EXPECT_EQ(row[0], "Total Speed:");
    EXPECT_EQ(row[1], "0Byte");
}

TEST_F(InfoViewDlgTest, InfoAndLogButtonsSwitchPages) {
    view->Show();
    ASSERT_TRUE(view->InfoPageVisible());
    GtkWidget* info = FindButton(view->Window(), "Info");
    GtkWidget* log = FindButton(view->Window(), "Log");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(log, nullptr);
    // The clicks switch pages at once, without any pumping of the main loop.
    gtk_button_clicked(GTK_BUTTON(log));
    EXPECT_FALSE(view->InfoPageVisible());
    gtk_button_clicked(GTK_BUTTON(info));
    EXPECT_TRUE(view->InfoPageVisible());
}

TEST_F(InfoViewDlgTest, CallsFromOtherThreadsNeverWaitForTheMainLoop) {
    // The main loop does not run while the threads work: if a call waited for
    // it, the threads would never finish.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 100; ++i) {
                view->AppendLog("thread " + std::to_string(t) + " line " + std::to_string(i));
                view->Refresh(DownloadAt(t + 1, i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Four threads times 100 lines each make 400 lines.
    ASSERT_TRUE(PumpUntil([&] { return view->LogLines().size() == 400; }));
    // Each thread's lines arrive in the order it wrote them.
    std::vector<int> next(4, 0);
    for (const std::string& line : view->LogLines()) {
        // "thread " is seven characters long, so index 7 holds the thread's single digit.
        const int t = line[7] - '0';
        EXPECT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(next[t]));
        ++next[t];
    }
    EXPECT_EQ(view->Rows().back()[0], "Total Speed:") << "one of the snapshots was shown";
}

TEST_F(InfoViewDlgTest, DestroyingTheViewDropsWhatIsStillQueued) {
    // Registering the view lets the static ...IfOpen calls reach it; resetting it afterwards must
    // leave them doing nothing.
    InfoViewDlg::SetOpenView(view.get());
    InfoViewDlg::AppendLogIfOpen("queued but never shown");
    view.reset();
    InfoViewDlg::AppendLogIfOpen("after the view is gone");
    InfoViewDlg::RefreshIfOpen(DownloadSnapshot{});
    PumpPending();  // a queued call into the destroyed view would crash here
}

TEST(InfoViewStartup, OpensOnlyWhenTheDeveloperConfigurationSaysOne) {
    SandboxHome home;
    EXPECT_FALSE(OpenDownloadInfoViewIfConfigured()) << "no configuration";
    // Only the value 1 opens the view; 2 is turned down the same way as having no configuration at
    // all.
    home.WriteDeveloperConfig("show_info_view=2\n");
    EXPECT_FALSE(OpenDownloadInfoViewIfConfigured());
    home.WriteDeveloperConfig("show_info_view=1\n");
    EXPECT_TRUE(OpenDownloadInfoViewIfConfigured());
    CloseDownloadInfoView();
}

TEST(InfoViewStartup, TheLogFeedsTheOpenViewFromAnyThread) {
    ASSERT_TRUE(OpenDownloadInfoView());
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                LogPrintf("writer %d line %d\n", t, i);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    InfoViewDlg* view = OpenedDownloadInfoView();
    ASSERT_NE(view, nullptr);
    std::vector<std::string> written;
    // Lines are kept only if they start with "writer ", because the global log can also carry
    // other lines; 3 writers times 20 lines make 60.
    ASSERT_TRUE(PumpUntil([&] {
        written.clear();
        for (const std::string& line : view->LogLines()) {
            if (line.rfind("writer ", 0) == 0) {
                written.push_back(line);
            }
        }
        return written.size() == 60;
    }));
    std::vector<int> next(3, 0);
    for (const std::string& line : written) {
        const int t = line[7] - '0';
        EXPECT_EQ(line, "writer " + std::to_string(t) + " line " + std::to_string(next[t]));
        ++next[t];
    }
    CloseDownloadInfoView();
}

}  // namespace
