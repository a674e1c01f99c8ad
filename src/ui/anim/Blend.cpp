/*
 * Mixes two pixels channel by channel, from red (bit 16) to blue, each result floored and clamped
 * to 0..255, so the top byte stays zero.
 */
#include "ui/anim/Blend.h"

#include <cmath>

std::uint32_t Blend(std::uint32_t a, std::uint32_t b, double f) {
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double ca = (a >> shift) & 0xFFu;
        const double cb = (b >> shift) & 0xFFu;
        const double mixed = std::floor((1.0 - f) * cb + f * ca);
        const std::uint32_t channel = mixed <= 0.0 ? 0u : mixed >= 255.0 ? 255u : static_cast<std::uint32_t>(mixed);
        out |= channel << shift;
    }
    return out;
}
