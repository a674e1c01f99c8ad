// Helpers for tests that drive real windows: external X tools with a deadline,
// bounded waits, the screen's pixels, and where screenshots go.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/TestProcess.h"
#include "ui/PixelBuffer.h"

// How long an X tool (xdotool) may take before it counts as hung.
inline constexpr std::chrono::milliseconds kXToolTimeout{5000};

// xdotool with these arguments; true when it exited with 0.
bool Xdo(const std::vector<std::string>& args);

// Polls cond every 10 ms until it holds or timeoutMs passed; its last answer.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000);

// The screen's pixels in a rectangle of root coordinates, 0x00RRGGBB; empty
// when they cannot be read. Main thread only.
PixelBuffer ReadScreen(int x, int y, int width, int height);

// A folder under the build folder for the pictures tests leave behind.
std::string ScreenshotDir();
