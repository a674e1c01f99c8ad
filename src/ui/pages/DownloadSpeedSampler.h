// The download speed the page shows: bytes written since the last sample over
// the time since then, taken at most about once a second so the figure does
// not flicker with every 10 ms paint (and at every paint while it reads 0, so
// the first figure appears as soon as data flows, measured from where the
// bytes last moved). Kept for the whole run.
//
// The engine writes in pieces, so on a slow line a whole second can pass
// without a byte written while the download goes on: such a sample shows the
// last figure that was not zero. Zero shows only once no byte has moved for
// kSpeedStallMs, or after a restart.
//
// Threads: the refresh thread and the window thread both paint; a small lock
// keeps the three values consistent.
#pragma once

#include <cstdint>
#include <mutex>

inline constexpr std::uint32_t kSpeedSampleIntervalMs = 1000;
inline constexpr std::uint32_t kSpeedStallMs = 5000;

class DownloadSpeedSampler {
public:
    // Takes a sample when due and returns the speed to show (bytes per
    // second). A sample over no elapsed time keeps the previous figure; bytes
    // written going down (a restarted download) count as no progress.
    std::uint32_t Sample(std::int64_t written, std::uint32_t nowMs);

private:
    std::uint32_t TakeSample(std::int64_t written, std::uint32_t nowMs);

    std::mutex mutex_;
    bool started_ = false;
    std::int64_t lastWritten_ = 0;
    std::uint32_t lastTick_ = 0;
    std::uint32_t speed_ = 0;
    std::int64_t seenWritten_ = 0;
    std::uint32_t lastMoveTick_ = 0;
    std::uint32_t lastNonZero_ = 0;
};

// written over the seconds since startMs, truncated; 0 before any time has passed.
std::uint32_t AverageDownloadSpeed(std::int64_t written, std::uint32_t nowMs, std::uint32_t startMs);
