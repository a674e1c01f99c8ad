// The start page as one frame: white, the options area in its own pale tint
// while the panel is open, the footer band, and the drawn controls over it.
// The install folder box is a real widget above the window, so the frame
// leaves its place plain and the widget is never painted over.
#pragma once

#include <memory>

#include "ui/PixelBuffer.h"
#include "ui/pages/PageLayout.h"

inline constexpr COLORREF kOptionsAreaColour = RGB(252, 254, 255);

// clientHeight: 405, or 580 while the options panel is open; scale: the
// frame's (see PixelBuffer).
std::shared_ptr<PixelBuffer> PaintStartPage(const DrawnControls& controls, bool optionsOpen, int clientHeight,
                                            int scale = 1);
