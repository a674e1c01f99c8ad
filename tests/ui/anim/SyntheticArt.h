// Skin pictures of the shipped sizes, each one solid colour, so a pixel of a
// composed frame tells which picture it came from. Corners of the icons are
// white, as in the real skin, to show that keyed copies leave them out.
#pragma once

#include <cstdint>

#include "ui/Colors.h"
#include "ui/anim/ProgressArt.h"
#include "ui/anim/ProgressGeometry.h"

namespace synthetic {

inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kEmptyRing = 0x0000AA;  // 190
inline constexpr std::uint32_t kFullRing = 0x00AA00;   // 183
inline constexpr std::uint32_t kInstallIcon = 0xAA0000;  // 132
inline constexpr std::uint32_t kMascot = 0x123456;     // 133
inline constexpr std::uint32_t kRetry = 0x445566;      // 182
inline constexpr std::uint32_t kDark = 0x201040;       // 185
inline constexpr std::uint32_t kPurple = ColorToPixel(RGB(66, 35, 126));

inline PixelBuffer Icon(std::uint32_t colour) {
    PixelBuffer icon(311, 311, colour);
    icon.At(0, 0) = kWhite;
    icon.At(310, 310) = 0xFFFFFFFFu;  // white with the unused top byte set
    return icon;
}

inline ProgressArt Art() {
    ProgressArt art;
    art.downloadIcon = Icon(kEmptyRing);
    art.fullRing = Icon(kFullRing);
    art.installIcon = Icon(kInstallIcon);
    art.retryPicture = PixelBuffer(311, 311, kRetry);
    art.finishBackground = PixelBuffer(622, 405, kDark);
    // The mascot's key colour marks its transparent parts; its top byte is
    // set, as a decoder may leave it, and must not stop the key matching.
    art.mascot = PixelBuffer(200, 150, kMascot);
    for (int y = 0; y < 150; ++y) {
        for (int x = 100; x < 200; ++x) {
            art.mascot.At(x, y) = 0xFF000000u | kPurple;
        }
    }
    return art;
}

inline ProgressGeometry Geometry() {
    return ProgressGeometry(311, 311);
}

}  // namespace synthetic
