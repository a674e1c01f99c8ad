#include "ui/pages/DownloadSpeedSampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t kMiB = 1048576;

struct Step {
    std::int64_t written;
    std::uint32_t nowMs;
    std::uint32_t expected;
    const char* why;
};

void RunSteps(const std::vector<Step>& steps) {
    DownloadSpeedSampler sampler;
    for (const Step& step : steps) {
        EXPECT_EQ(sampler.Sample(step.written, step.nowMs), step.expected) << step.why;
    }
}

TEST(DownloadSpeedSampler, SamplesAboutOnceASecondAndEveryPaintWhileZero) {
    RunSteps({
        {0, 100000, 0, "nothing written yet"},
        {0, 100010, 0, "still nothing: the interval keeps running from the first paint"},
        {3 * kMiB / 2, 101000, 1572864, "1.5 MiB over one second"},
        {2 * kMiB, 101500, 1572864, "within the second: the figure stays"},
        {2 * kMiB, 102000, 1572864, "exactly 1000 ms later is not yet more than 1000"},
        {4 * kMiB, 102001, 2618821, "2.5 MiB over 1001 ms, truncated"},
    });
}

TEST(DownloadSpeedSampler, TheFirstPieceIsMeasuredFromWhereTheBytesLastMoved) {
    // Paints every 10 ms while the first quarter MiB is on its way: the piece
    // arrives after 2 s and must read as about 128 KiB/s, not 25 MiB/s.
    RunSteps({
        {0, 50000, 0, "start"},
        {0, 50010, 0, "a paint later"},
        {0, 51990, 0, "still nothing"},
        {kMiB / 4, 52000, 131072, "a quarter MiB over two seconds"},
    });
}

TEST(DownloadSpeedSampler, TheTickWrapIsHarmless) {
    RunSteps({
        {0, 0xFFFFFF00u, 0, "before the wrap"},
        {kMiB, 0xFFFFFF00u + 1000u, 1048576, "one second later, across the wrap"},
    });
}

TEST(DownloadSpeedSampler, NoIntervalOrFewerBytesNeverGiveAGarbageFigure) {
    RunSteps({
        {0, 5000, 0, "start"},
        {kMiB, 5000, 0, "same millisecond: nothing to divide by, the figure stays 0"},
        {kMiB, 6000, 1048576, "then a real sample"},
        // A retried download starts again from 0 bytes; going backwards is no
        // progress, not four thousand megabytes a second.
        {0, 7500, 0, "restarted download"},
        {kMiB / 2, 8000, 1048576, "counts again from the restart"},
    });
}

TEST(DownloadSpeedSampler, ASecondWithoutAWriteWhileBytesMoveKeepsTheLastFigure) {
    // A slow line: a quarter MiB arrives every 1.5 s, so some one-second
    // samples see no byte at all; the page must not read 0 then.
    RunSteps({
        {0, 10000, 0, "start"},
        {kMiB / 4, 11500, 174762, "the first piece"},
        {kMiB / 4, 12600, 174762, "a sample without a write: the last figure"},
        {kMiB / 4, 12700, 174762, "every paint while the sample reads 0"},
        {kMiB / 2, 13000, 655360, "the next piece, since the empty sample"},
        {kMiB / 2, 14100, 655360, "empty again"},
        {kMiB / 2, 17990, 655360, "4.99 s after the last write"},
        {kMiB / 2, 18000, 0, "5 s without a byte: a stall shows as 0"},
        {kMiB, 18500, 119156, "bytes again: half a MiB since the sample at 14.1 s"},
        {0, 20000, 0, "a restart never shows the old download's figure"},
        {0, 21100, 0, "nothing since the restart"},
    });
}

TEST(AverageDownloadSpeed, IsBytesOverWholeRunTime) {
    EXPECT_EQ(AverageDownloadSpeed(10 * kMiB, 20000, 10000), 1048576u);
    EXPECT_EQ(AverageDownloadSpeed(1000, 10500, 10000), 2000u);
    EXPECT_EQ(AverageDownloadSpeed(1000, 10000, 10000), 0u) << "no time passed";
    EXPECT_EQ(AverageDownloadSpeed(0, 20000, 10000), 0u);
}

}  // namespace
