// Mixes two 0x00RRGGBB pixels: each channel becomes ⌊(1 − f)·b + f·a⌋ in double
// precision, so f = 1 gives a and f = 0 gives b.
#pragma once

#include <cstdint>

std::uint32_t Blend(std::uint32_t a, std::uint32_t b, double f);
