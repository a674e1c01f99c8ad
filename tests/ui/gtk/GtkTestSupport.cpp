/*
 * Gives window tests their low-level tools: xdotool runs bounded by kXToolTimeout, a polling wait
 * with a deadline, a copy of the root window's pixels, and a folder for screenshots. The functions
 * share no state. ReadScreen calls GDK, so it belongs on the main thread; the others also run on
 * driver threads.
 */
#include "ui/gtk/GtkTestSupport.h"

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <thread>

bool Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Only exit code 0 counts as success, and the tool's output is dropped.
    return RunTool(argv, kXToolTimeout).exitCode == 0;
}

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // cond is asked once more at the deadline, so a condition that turns true during the
            // last sleep still counts; with timeoutMs 0 it is asked twice.
            return cond();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

PixelBuffer ReadScreen(int x, int y, int width, int height) {
    PixelBuffer out;
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, x, y, width, height);
    if (pixbuf == nullptr) {
        return out;
    }
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    out = PixelBuffer(w, h, 0);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const guchar* p = data + row * stride + col * channels;
            // Packs the first three bytes of each pixel as 0x00RRGGBB, skipping any alpha byte and
            // the row padding through stride: bytes 0x12, 0x34, 0x56 give 0x00123456.
            out.At(col, row) = (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
        }
    }
    g_object_unref(pixbuf);
    return out;
}

std::string ScreenshotDir() {
    // The build folder is the nearest folder above the test program that
    // holds a CMakeCache.txt.
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    while (!dir.empty() && dir != dir.parent_path() && !std::filesystem::exists(dir / "CMakeCache.txt", ec)) {
        dir = dir.parent_path();
    }
    // Reached when the link cannot be read, which gives an empty path, or when the walk hit the
    // root without finding the cache; errors are collected in ec and ignored.
    if (dir.empty() || dir == dir.parent_path()) {
        dir = std::filesystem::temp_directory_path(ec);
    }
    std::filesystem::path shots = dir / "screenshots";
    std::filesystem::create_directories(shots, ec);
    return shots.string();
}
