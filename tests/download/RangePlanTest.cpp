/*
 * Checks how RangePlan cuts a file, or the missing runs of a resumed one, into inclusive byte
 * ranges, each tagged with a mirror index. Every case compares the whole returned vector, so
 * order, mirror assignment and both bounds all count. CutRuns takes runs instead of a size, and
 * its ranges never span two runs.
 */
#include <gtest/gtest.h>

#include "download/RangePlan.h"

// gtest picks up this overload to print a PlannedRange in a failed EXPECT_EQ, as its mirror and
// inclusive span.
void PrintTo(const PlannedRange& r, std::ostream* out) {
    *out << "{mirror " << r.mirror << ", " << r.start << ".." << r.end << "}";
}

namespace {

struct CutCase {
    const char* name;
    std::int64_t total;
    int mirrors;
    int perMirror;
    std::vector<PlannedRange> expected;
};

// Traced from the first case: 3 mirrors × 2 gives 6 ranges of 10 / 6 = 1 byte, mirrors taken in
// turn 0, 1, 2, 0, 1, 2, and the last range, 5..9, also takes the 4 leftover bytes. With fewer
// bytes than ranges the count drops to the byte count.
TEST(RangePlan, CutsTheFileIntoEqualRangesWithTheRemainderLast) {
    const std::vector<CutCase> cases = {
        {"ten bytes, three mirrors, two each", 10, 3, 2,
         {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 3, 3}, {1, 4, 4}, {2, 5, 9}}},
        {"even split", 12, 2, 2, {{0, 0, 2}, {1, 3, 5}, {0, 6, 8}, {1, 9, 11}}},
        {"fewer bytes than connections: one byte each, no empty range", 4, 3, 2,
         {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 3, 3}}},
        {"one byte", 1, 5, 2, {{0, 0, 0}}},
        {"empty file: nothing to fetch", 0, 3, 2, {}},
        {"per-mirror count outside 1..10 counts as 2", 8, 1, 11, {{0, 0, 3}, {0, 4, 7}}},
        {"zero per mirror counts as 2", 8, 1, 0, {{0, 0, 3}, {0, 4, 7}}},
        {"fallback alone with five connections", 10, 1, 5, {{0, 0, 1}, {0, 2, 3}, {0, 4, 5}, {0, 6, 7}, {0, 8, 9}}},
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(RangePlan::Cut(c.total, c.mirrors, c.perMirror), c.expected) << c.name;
    }
}

TEST(RangePlan, ShippedFileOverFiveMirrorsGivesTenRangesTheLastFourBytesLonger) {
    // 1250109064 / 10 = 125010906 with 4 left over, so nine ranges have that length and the tenth
    // 125010910, ending at total − 1.
    const auto ranges = RangePlan::Cut(1250109064, 5, 2);
    ASSERT_EQ(ranges.size(), 10u);
    for (std::size_t i = 0; i + 1 < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].end - ranges[i].start + 1, 125010906);
        EXPECT_EQ(ranges[i + 1].start, ranges[i].end + 1);
    }
    EXPECT_EQ(ranges.back().end - ranges.back().start + 1, 125010910);
    EXPECT_EQ(ranges.back().end, 1250109063);
}

TEST(RangePlan, OffsetsBeyondFourGigabytesStayExact) {
    // 6 GiB + 3 lies beyond any 32-bit offset; the third range must start at exactly 2 × (total /
    // 4).
    const std::int64_t total = 6LL * 1024 * 1024 * 1024 + 3;
    const auto ranges = RangePlan::Cut(total, 2, 2);
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[3].end, total - 1);
    EXPECT_EQ(ranges[2].start, 2 * (total / 4));
}

// The mirror index keeps turning from one run to the next (0, 1, 0 over three runs), and a run
// gets ranges by its share of the missing bytes: with four connections, the 3 MiB run of 4 MiB
// missing gets three, the 1 MiB run one.
TEST(RangePlan, ResumedDownloadCutsOnlyTheMissingRunsAndNeverAcrossThem) {
    const std::int64_t mib = 1048576;
    const struct {
        const char* name;
        std::vector<ByteRun> runs;
        int mirrors;
        int perMirror;
        std::vector<PlannedRange> expected;
    } cases[] = {
        {"three single blocks, four connections", {{mib, 2 * mib - 1}, {5 * mib, 6 * mib - 1}, {9 * mib, 10 * mib - 1}},
         2, 2, {{0, mib, 2 * mib - 1}, {1, 5 * mib, 6 * mib - 1}, {0, 9 * mib, 10 * mib - 1}}},
        {"the last 40 % of ten blocks", {{6 * mib, 10 * mib - 1}}, 2, 2,
         {{0, 6 * mib, 7 * mib - 1}, {1, 7 * mib, 8 * mib - 1}, {0, 8 * mib, 9 * mib - 1}, {1, 9 * mib, 10 * mib - 1}}},
        {"a long run gets the share of its length", {{0, 3 * mib - 1}, {8 * mib, 9 * mib - 1}}, 1, 4,
         {{0, 0, mib - 1}, {0, mib, 2 * mib - 1}, {0, 2 * mib, 3 * mib - 1}, {0, 8 * mib, 9 * mib - 1}}},
        {"nothing missing", {}, 3, 2, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RangePlan::CutRuns(c.runs, c.mirrors, c.perMirror), c.expected) << c.name;
    }
}

}  // namespace
