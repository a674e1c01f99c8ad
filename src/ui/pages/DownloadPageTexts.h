// The download page's line of figures as data: the sampled speed at the left,
// "Downloading setup file..." in the middle and the percent at the right while
// bytes arrive; one waiting message otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "download/DownloadTypes.h"
#include "ui/pages/PageText.h"

struct DownloadPageTexts {
    std::vector<PageText> texts;
    int progressPercent = 0;  // the percent truncated; 0 while waiting
};

// written and total in bytes, sampledSpeed in bytes per second.
DownloadPageTexts LayOutDownloadTexts(std::int64_t written, std::int64_t total, std::uint32_t sampledSpeed);

// After the download, until the installation begins: the checking message
// alone, at 100 %.
DownloadPageTexts LayOutFinishedDownloadTexts();

// The sum of the speeds of the connection items that are still running.
std::uint64_t SumRunningSpeeds(const DownloadSnapshot& snapshot);
