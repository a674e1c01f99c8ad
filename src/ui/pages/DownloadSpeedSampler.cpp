#include "ui/pages/DownloadSpeedSampler.h"

#include <limits>

namespace {

// Bytes over milliseconds as whole bytes per second, saturating.
std::uint32_t BytesPerSecond(std::int64_t bytes, std::uint32_t elapsedMs) {
    if (bytes <= 0 || elapsedMs == 0) {
        return 0;
    }
    const double speed = static_cast<double>(bytes) / (elapsedMs / 1000.0);
    if (speed >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(speed);
}

}  // namespace

std::uint32_t DownloadSpeedSampler::Sample(std::int64_t written, std::uint32_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || written > seenWritten_) {
        lastMoveTick_ = nowMs;
    } else if (written < seenWritten_) {
        lastNonZero_ = 0;  // a restart: the old figure belongs to the old download
    }
    seenWritten_ = written;
    const std::uint32_t speed = TakeSample(written, nowMs);
    if (speed != 0) {
        lastNonZero_ = speed;
        return speed;
    }
    return nowMs - lastMoveTick_ < kSpeedStallMs ? lastNonZero_ : 0;
}

std::uint32_t DownloadSpeedSampler::TakeSample(std::int64_t written, std::uint32_t nowMs) {
    if (!started_) {
        started_ = true;
        lastWritten_ = written;
        lastTick_ = nowMs;
        return speed_;
    }
    const std::uint32_t elapsed = nowMs - lastTick_;
    if (elapsed > kSpeedSampleIntervalMs || speed_ == 0) {
        // Two paints in the same millisecond have no interval to divide by:
        // the figure stays as it was until time has passed.
        if (elapsed == 0) {
            return speed_;
        }
        // While the figure reads 0 every paint looks again, but the interval
        // runs from where the bytes last moved: the engine writes in pieces of
        // a quarter MiB, and the first piece over one 10 ms paint interval
        // would read as tens of MB/s and stay on the page for a second.
        if (speed_ == 0 && written == lastWritten_) {
            return speed_;
        }
        speed_ = BytesPerSecond(written - lastWritten_, elapsed);
        lastWritten_ = written;
        lastTick_ = nowMs;
    }
    return speed_;
}

std::uint32_t AverageDownloadSpeed(std::int64_t written, std::uint32_t nowMs, std::uint32_t startMs) {
    return BytesPerSecond(written, nowMs - startMs);
}
