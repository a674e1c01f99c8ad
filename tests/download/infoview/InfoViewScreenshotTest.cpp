// Pictures of the info view during a download, written under the build
// folder for people to look at (screenshots/infoview_*.png).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "download/infoview/InfoViewDlg.h"
#include "ui/pages/ScreenshotDir.h"

namespace {

// Runs the main loop for a fixed time rather than until some condition holds, so the window can
// map and draw before its pixels are read.
void Pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Reads the window's pixels back from the X server, as the user sees them,
// and writes them as PNG.
bool SaveWindow(GtkWidget* window, const std::string& name) {
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    // A widget that has not been realized has no GdkWindow, and so there is nothing to capture.
    if (gdkWindow == nullptr) {
        return false;
    }
    const int width = gdk_window_get_width(gdkWindow);
    const int height = gdk_window_get_height(gdkWindow);
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, width, height);
    if (pixels == nullptr) {
        return false;
    }
    const bool written = gdk_pixbuf_save(pixels, (ScreenshotDir() + "/" + name).c_str(), "png", nullptr, nullptr) != FALSE;
    g_object_unref(pixels);
    // A save still counts as failed when the window is 100 pixels or less on either side, because
    // such a picture shows no list.
    return written && width > 100 && height > 100;
}

// Splits 1342177280 bytes into six ranges of 223696213 bytes each, using integer division. Item 3
// is Replaced after 1048577 bytes, and item 6 covers the rest of that range: it starts 1048577
// bytes into range 3 and ends where range 3 ends. Items that are not running report a speed of
// zero.
DownloadSnapshot ADownloadUnderWay() {
    DownloadSnapshot snapshot;
    snapshot.connectionCount = 6;
    snapshot.totalSize = 1342177280;
    const std::int64_t range = snapshot.totalSize / 6;
    const ItemState states[] = {ItemState::Runing, ItemState::Runing,  ItemState::Succeed, ItemState::Replaced,
                                ItemState::Runing, ItemState::Runing, ItemState::Runing};
    const std::int64_t done[] = {range * 2 / 5, range / 3, range, 1048577, range / 2, range / 4, 524288};
    for (int id = 0; id < 7; ++id) {
        DownloadItem item;
        item.id = id;
        item.start = id < 6 ? id * range : 3 * range + 1048577;
        item.end = id < 6 ? item.start + range - 1 : 4 * range - 1;
        item.current = item.start + done[id];
        item.speed = states[id] == ItemState::Runing ? 150000 + 23456 * id : 0;
        item.state = states[id];
        item.url = "http://127.0.0." + std::to_string(2 + id % 3) + ":8080/download/MirvakSeracStudio_full.exe";
        snapshot.items[id] = item;
        snapshot.bytesWritten += done[id];
    }
    return snapshot;
}

TEST(InfoViewScreenshot, ConnectionListAndLogDuringADownload) {
    InfoViewDlg view;
    view.Show();
    view.Refresh(ADownloadUnderWay());
    for (const char* line : {"Setup Init. Version 1.0.6.0", "System Mode : x64", "Test Mode : true\n", "Download_Dispatch : split item 3",
                             "CheckPing 127.0.0.2 : 1 ms", "Begin download..."}) {
        view.AppendLog(line);
    }
    Pump(500);
    // Seven items plus the total row make 8 rows.
    ASSERT_EQ(view.Rows().size(), 8u);
    EXPECT_TRUE(SaveWindow(view.Window(), "infoview_list.png"));
    // The second picture is taken on the log page, after a shorter pump so that the switch can be
    // drawn.
    view.ShowLogPage();
    Pump(300);
    EXPECT_TRUE(SaveWindow(view.Window(), "infoview_log.png"));
}

}  // namespace
