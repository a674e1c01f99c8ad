// The keyboard focus ring: a thin frame in the skin's accent colour drawn
// around the focused control, a little outside its rectangle so it never
// covers the control's own edge (the main button's border has the same
// colour). It is drawn by the canvas like everything else in the window.
#pragma once

#include <cstdint>

#include "ui/Canvas.h"
#include "ui/Colors.h"
#include "ui/CommonRect.h"

class CommonCtrl;

// The skin's accent: the main button's blue. Over a dark background (the
// finish page's picture, the message box's title band) the ring is white, or
// it would vanish into the accent-coloured band.
inline constexpr COLORREF kFocusRingColour = RGB(71, 71, 167);
inline constexpr COLORREF kFocusRingOnDarkColour = RGB(255, 255, 255);
inline constexpr int kFocusRingWidth = 2;
// Pixels between the control's rectangle and the ring.
inline constexpr int kFocusRingGap = 2;

// The frame drawn for a control rectangle, kept inside the canvas so that a
// control at the window's edge (the title bar glyphs) still gets four sides.
CommonRect FocusRingRect(const CommonRect& control, int canvasWidth, int canvasHeight);

// The ring's colour over a background pixel (0x00RRGGBB).
COLORREF FocusRingColourOver(std::uint32_t backgroundPixel);

// Draws the ring of control when it is visible and shows the ring.
void DrawFocusRing(Canvas& canvas, const CommonCtrl& control);
