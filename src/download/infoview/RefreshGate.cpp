#include "download/infoview/RefreshGate.h"

bool RefreshGate::Pass(std::uint32_t nowMs) {
    // Tick differences in unsigned arithmetic: the tick's wrap is harmless.
    if (passedOnce_ && nowMs - lastMs_ < intervalMs_) {
        return false;
    }
    passedOnce_ = true;
    lastMs_ = nowMs;
    return true;
}
