// The skin pictures the progress pages are drawn from, loaded once for the
// window's life. A picture that is missing from the resource table stays
// empty (0 × 0) and the composers simply copy nothing from it, so a broken
// skin shows a plainer window instead of stopping the installation.
#pragma once

#include "ui/PixelBuffer.h"

struct ProgressArt {
    PixelBuffer downloadIcon;   // 190: the product icon with the empty ring
    PixelBuffer installIcon;    // 132: the icon shown while the circle grows
    PixelBuffer mascot;         // 133: the installed picture's mascot
    PixelBuffer fullRing;       // 183: the icon with the full ring
    PixelBuffer retryPicture;   // 182: the download-failed picture
    PixelBuffer finishBackground;  // 185: the dark background, also the circle's reveal

    // Loads all six pictures; logs each one that is missing.
    static ProgressArt Load();
};

inline constexpr int kBitmapDownloadIcon = 190;
inline constexpr int kBitmapInstallIcon = 132;
inline constexpr int kBitmapMascot = 133;
inline constexpr int kBitmapFullRing = 183;
inline constexpr int kBitmapRetryPicture = 182;
inline constexpr int kBitmapFinishBackground = 185;
