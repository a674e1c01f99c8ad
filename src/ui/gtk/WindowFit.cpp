/*
 * Sizes and places a window inside the primary monitor's work area. PrimaryWorkArea reads that
 * area from GDK, FitScale turns a design size into one shrink factor for it, and CentredCorner
 * picks the top-left corner from the current and largest sizes.
 */
#include "ui/gtk/WindowFit.h"

#include <algorithm>

double FitScale(int width, int height, const GdkRectangle& workArea) {
    if (width <= 0 || height <= 0 || workArea.width <= 0 || workArea.height <= 0) {
        return 1.0;
    }
    // The margin is taken off both sides of each axis. For a 1280 × 720 area and an 800 × 900
    // window, roomX is 1232 and roomY is 672, so the factor is min(1, 1.54, 0.747), about 0.747.
    const double roomX = std::max(1, workArea.width - 2 * kWorkAreaMargin);
    const double roomY = std::max(1, workArea.height - 2 * kWorkAreaMargin);
    return std::min({1.0, roomX / width, roomY / height});
}

GdkRectangle PrimaryWorkArea() {
    GdkRectangle area{0, 0, 0, 0};
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return area;
    }
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor != nullptr) {
        gdk_monitor_get_workarea(monitor, &area);
    }
    return area;
}

GdkPoint CentredCorner(int width, int height, int largestWidth, int largestHeight, const GdkRectangle& workArea) {
    int x = workArea.x + (workArea.width - width) / 2;
    int y = workArea.y + (workArea.height - height) / 2;
    // Room for the largest size below and right of the corner.
    x = std::min(x, workArea.x + workArea.width - std::max(width, largestWidth));
    y = std::min(y, workArea.y + workArea.height - std::max(height, largestHeight));
    return GdkPoint{std::max(x, workArea.x), std::max(y, workArea.y)};
}
