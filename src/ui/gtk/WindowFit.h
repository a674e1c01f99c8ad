// Keeping a window inside the screen's work area. A window is laid out in
// design pixels; on a screen with a large scale factor (GDK_SCALE=2 on a
// 1024-line screen) its largest size may not fit, and then the whole window
// is shown smaller, by one factor for its whole life, rather than running
// past the screen's edge.
#pragma once

#include <gtk/gtk.h>

// Room kept between the window and the work area's edges (the drop shadow).
inline constexpr int kWorkAreaMargin = 24;

// The factor (at most 1) by which a window of width × height logical pixels
// must shrink to fit the work area with the margin on every side.
double FitScale(int width, int height, const GdkRectangle& workArea);

// The primary monitor's work area in logical pixels (the whole screen when
// the system reports no work area); 0 × 0 without a display.
GdkRectangle PrimaryWorkArea();

// The top-left corner that centres a window of width × height in the work
// area, moved up and left as far as needed for a window that later grows to
// largestWidth × largestHeight with its corner kept, but never past the
// work area's top-left.
GdkPoint CentredCorner(int width, int height, int largestWidth, int largestHeight, const GdkRectangle& workArea);
