// The rows of the developer's connection list, as texts: one row per
// connection item in id order with its range, progress, speed, state and
// mirror, then a "Total Speed:" row summing the running items. Offsets and
// sizes are 64-bit and shown in full.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "download/DownloadTypes.h"

inline constexpr int kInfoViewColumnCount = 8;

struct InfoViewColumn {
    const char* title;
    int width;  // pixels
};

// Num, Start, End, Current, Rate, Speed, Status, Url.
extern const std::array<InfoViewColumn, kInfoViewColumnCount> kInfoViewColumns;

using InfoViewRow = std::array<std::string, kInfoViewColumnCount>;

// "%dByte" up to 1024 bytes, "%.2fKB" up to 1 MiB, "%.2fMB" above.
std::string FormatSizeText(std::int64_t bytes);

std::vector<InfoViewRow> BuildInfoViewRows(const DownloadSnapshot& snapshot);
