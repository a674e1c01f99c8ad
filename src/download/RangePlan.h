// Cutting what is to be fetched into the ranges the first connections fetch.
#pragma once

#include <cstdint>
#include <vector>

// Bytes start .. end of the file, inclusive.
struct ByteRun {
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const ByteRun&) const = default;
};

struct PlannedRange {
    int mirror = 0;           // index into the used mirrors
    std::int64_t start = 0;
    std::int64_t end = 0;     // inclusive

    bool operator==(const PlannedRange&) const = default;
};

class RangePlan {
public:
    // Connections per mirror as the request asks, or the default outside 1..10.
    static int ConnectionsPerMirror(int requested);

    // mirrorCount × perMirror ranges of total / count bytes, the last one taking
    // the remainder; range i goes to mirror i mod mirrorCount. A file smaller
    // than the connection count gets one range per byte, never an empty range;
    // an empty file gets none.
    static std::vector<PlannedRange> Cut(std::int64_t total, int mirrorCount, int perMirror);

    // The same over several runs of missing bytes (a download resumed over the
    // blocks already on disk): each run gets a share of the connections in
    // proportion to its length, at least one, cut as above; no range crosses
    // from one run into the next. Ranges go to the mirrors in turn.
    static std::vector<PlannedRange> CutRuns(const std::vector<ByteRun>& runs, int mirrorCount, int perMirror);
};
