// What the engine's getters show: the state of the current start as its
// owner (the thread that starts it, then the dispatcher thread) last
// published it. A published view is never changed: the owner builds a new
// one after every step that changes what a getter shows and swaps it in, so a
// getter reads one consistent moment without waiting for the engine's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/DownloadTypes.h"

// What one start found out; emptied when a start begins.
struct StartOutcome {
    DownloadStatus status = DownloadStatus::None;
    std::int32_t error = kNoError;
    std::int32_t curlError = 0;
    std::string lastFailLink;
    std::string repairLink;
    bool repairing = false;  // a block repair was started: later dispatch failures are repair failures
    std::vector<FallbackEvent> fallbackEvents;
};

struct EngineView {
    StartOutcome outcome;
    bool usingFallback = false;
    std::vector<UrlCfg> allUrls;
    std::vector<UrlCfg> usedUrls;
    DownloadSnapshot info;  // the counters and the item table
};
