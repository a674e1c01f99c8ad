/*
 * Turns the byte runs still to fetch into inclusive ranges for the first connections. Cut treats a
 * whole file as one run. CutRuns shares the connection count among runs by length and deals the
 * ranges to mirrors in turn across all runs.
 */
#include "download/RangePlan.h"

#include <algorithm>
#include <cmath>

#include "download/DownloadTypes.h"

int RangePlan::ConnectionsPerMirror(int requested) {
    return requested >= 1 && requested <= kMaxMirrors ? requested : kDefaultConnectionsPerMirror;
}

std::vector<PlannedRange> RangePlan::Cut(std::int64_t total, int mirrorCount, int perMirror) {
    if (total <= 0) {
        return {};
    }
    return CutRuns({ByteRun{0, total - 1}}, mirrorCount, perMirror);
}

std::vector<PlannedRange> RangePlan::CutRuns(const std::vector<ByteRun>& runs, int mirrorCount, int perMirror) {
    std::vector<PlannedRange> ranges;
    std::int64_t missing = 0;
    for (const ByteRun& run : runs) {
        missing += std::max<std::int64_t>(run.end - run.start + 1, 0);
    }
    if (missing <= 0 || mirrorCount < 1) {
        return ranges;
    }
    const std::int64_t connections = static_cast<std::int64_t>(mirrorCount) * ConnectionsPerMirror(perMirror);
    // Counts across all runs, so the mirror turns continue where the previous run stopped.
    int next = 0;
    for (const ByteRun& run : runs) {
        const std::int64_t length = run.end - run.start + 1;
        if (length <= 0) {
            continue;
        }
        // One run of 100 bytes, 100 missing, 6 connections: share 6, chunk 16, ranges 0-15 up to
        // 80-99, the last taking the 4 spare bytes, mirrors 0,1,0,1,0,1.
        const auto share = static_cast<std::int64_t>(std::llround(static_cast<double>(length) *
                                                                  static_cast<double>(connections) /
                                                                  static_cast<double>(missing)));
        // At least one range, at most one per byte: a 3-byte run with 6 connections gets three
        // one-byte ranges.
        const std::int64_t count = std::min(std::max<std::int64_t>(share, 1), length);
        const std::int64_t chunk = length / count;
        for (std::int64_t i = 0; i < count; ++i) {
            PlannedRange range;
            range.mirror = next++ % mirrorCount;
            range.start = run.start + i * chunk;
            range.end = i + 1 == count ? run.end : run.start + (i + 1) * chunk - 1;
            ranges.push_back(range);
        }
    }
    return ranges;
}
