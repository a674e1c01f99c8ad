// The mirror check before a download: every manifest mirror is pinged and
// probed, the good ones are sorted by round trip and cut to five, and one
// fallback URL (the CDN or the maker's main download host) stands apart. It
// tops up a list of one or two mirrors, and carries the download alone, with
// five connections, when no regular mirror is usable.
// The mirrors are examined at the same time, each on its own thread and
// within its own questions' time limits, so the check lasts as long as its
// slowest mirror rather than the sum of them all.
#pragma once

#include <functional>
#include <vector>

#include "download/DownloadConfig.h"
#include "download/DownloadTypes.h"
#include "download/IMirrorProbe.h"

struct MirrorSelection {
    std::vector<UrlCfg> all;   // every slot as examined, usable or not, in slot order
    std::vector<UrlCfg> used;  // the mirrors the connections are spread over
    UrlCfg fallback;           // usable when a fallback mirror exists
    int connectionsPerMirror = kDefaultConnectionsPerMirror;
};

class MirrorSelector {
public:
    static constexpr std::size_t kMaxUsedMirrors = 5;
    // A list shorter than this is topped up with the fallback mirror.
    static constexpr std::size_t kTopUpBelow = 3;

    // Both are borrowed for the selector's life. The probe is asked from
    // several threads at once.
    MirrorSelector(const DownloadConfig& config, IMirrorProbe& probe);

    // Examines the request's ten slots. cancelled is asked (from the check's
    // threads too) before each mirror and between its questions; once it says
    // yes no further question is asked and the selection comes back with no
    // used mirror. Returns when every mirror's examination has ended.
    MirrorSelection Select(const DownloadRequest& request, const std::function<bool()>& cancelled);

private:
    // Ping, size probe and reachability page of one regular mirror.
    void ExamineRegular(int slot, UrlCfg& mirror, std::int64_t total, const std::function<bool()>& stop);
    // The fallback is not pinged: it is a CDN, used whatever its round trip.
    void ExamineFallback(UrlCfg& mirror, std::int64_t total);

    const DownloadConfig& config_;
    IMirrorProbe& probe_;
};
