// Places and colours the progress, retry and finish pages share. Coordinates
// are design pixels of the 622 × 405 window.
#pragma once

#include <vector>

#include "ui/Colors.h"
#include "ui/CommonRect.h"

class CommonCtrl;

// The controls a page draws over its picture, in paint order (borrowed; the
// window owns them). Hidden controls draw nothing.
using DrawnControls = std::vector<CommonCtrl*>;

inline constexpr COLORREF kPageBackground = RGB(255, 255, 255);
inline constexpr COLORREF kFooterBandColour = RGB(247, 251, 253);
inline const CommonRect kFooterBand{0, 338, 622, 405};

// The download page's line of figures, 47 to 27 pixels above the bottom.
inline constexpr COLORREF kDownloadTextColour = RGB(25, 140, 229);
inline const CommonRect kSpeedTextRect{20, 358, 120, 378};
inline const CommonRect kPercentTextRect{502, 358, 602, 378};
inline const CommonRect kDownloadingTextRect{161, 358, 461, 378};
inline const CommonRect kWaitingTextRect{40, 358, 582, 378};

inline constexpr COLORREF kRetryTextColour = RGB(55, 55, 55);
inline const CommonRect kRetryTextRect{30, 104, 592, 184};
// Why the download failed, under the message.
inline constexpr COLORREF kRetryCauseColour = RGB(196, 38, 47);
inline const CommonRect kRetryCauseRect{30, 146, 592, 180};

inline constexpr COLORREF kUnpackTextColour = RGB(255, 255, 255);
inline const CommonRect kUnpackTextRect{261, 325, 361, 385};

// UI text numbers the pages show.
inline constexpr int kTextDownloadFailed = 42;
inline constexpr int kTextCheckingData = 45;
inline constexpr int kTextGatheringInfo = 46;
inline constexpr int kTextDownloading = 51;

// Draws each control of the list onto the canvas, in order, then the
// keyboard focus ring of the one that shows it.
class Canvas;
void DrawControls(Canvas& canvas, const DrawnControls& controls);
