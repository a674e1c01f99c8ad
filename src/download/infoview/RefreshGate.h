// Lets a refresh through at most once per interval. The first call always
// passes; every call that passes starts the next interval.
#pragma once

#include <cstdint>

class RefreshGate {
public:
    explicit RefreshGate(std::uint32_t intervalMs) : intervalMs_(intervalMs) {}

    // Not thread-safe: the caller holds its own lock.
    bool Pass(std::uint32_t nowMs);

private:
    std::uint32_t intervalMs_;
    bool passedOnce_ = false;
    std::uint32_t lastMs_ = 0;
};
