// A connection claims bytes from its cursor while the dispatcher thread
// lowers the cursor's end (a split, then a takeover, or a cut of all that
// is left). Whatever the interleaving, no byte may be claimed twice, none
// may be lost, and no byte the connection claimed may be given away.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "download/RangeCursor.h"

namespace {

DownloadItem Range(std::int64_t start, std::int64_t end) {
    DownloadItem item;
    item.start = start;
    item.current = start;
    item.end = end;
    item.lastDataTick = 100;
    item.rateSince = 100;
    return item;
}

TEST(RangeCursor, ALoweredEndNeverFallsBelowTheClaimedBytes) {
    const struct {
        const char* name;
        std::int64_t claimBefore;  // bytes claimed before the end is lowered
        std::int64_t lowerTo;
        std::int64_t inForce;       // the end returned
        std::size_t claimableAfter;  // what a large chunk may still claim
    } cases[] = {
        {"cut ahead of the claims", 100, 599, 599, 500},
        {"cut exactly at the claims", 600, 599, 599, 0},
        {"cut behind the claims keeps them", 700, 599, 699, 0},
        {"cut of all that is left", 300, -1, 299, 0},
        {"a higher end is not raised", 100, 5000, 999, 900},
        {"whole range claimed", 1000, 499, 999, 0},
    };
    for (const auto& c : cases) {
        RangeCursor cursor;
        cursor.Begin(Range(0, 999));
        std::int64_t offset = -1;
        if (c.claimBefore > 0) {
            ASSERT_EQ(cursor.Claim(static_cast<std::size_t>(c.claimBefore), 200, offset),
                      static_cast<std::size_t>(c.claimBefore))
                << c.name;
        }
        EXPECT_EQ(cursor.LowerEnd(c.lowerTo), c.inForce) << c.name;
        EXPECT_EQ(cursor.Claim(100000, 300, offset), c.claimableAfter) << c.name;
        if (c.claimableAfter > 0) {
            EXPECT_EQ(offset, c.claimBefore) << c.name;
        }
        EXPECT_EQ(cursor.Read().pace.current, c.claimBefore + static_cast<std::int64_t>(c.claimableAfter)) << c.name;
    }
}

TEST(RangeCursor, ReadTellsThePaceAndTheTicksOfTheDataSinceTheLastRead) {
    RangeCursor cursor;
    cursor.Begin(Range(0, 999999));
    std::int64_t offset = 0;
    ASSERT_EQ(cursor.Claim(5000, 350, offset), 5000u);
    ASSERT_EQ(cursor.Claim(10000, 600, offset), 10000u);
    RangeCursor::Progress progress = cursor.Read();
    EXPECT_EQ(progress.pace.current, 15000);
    EXPECT_EQ(progress.pace.lastDataTick, 600u);
    EXPECT_EQ(progress.pace.speed, 40000u) << "the last chunk over the time since the one before";
    EXPECT_EQ(progress.pace.rate, 40000u) << "the window 350..600";
    EXPECT_TRUE(progress.served);
    EXPECT_EQ(progress.firstServed, 350u);
    EXPECT_EQ(progress.lastServed, 600u);
    progress = cursor.Read();
    EXPECT_FALSE(progress.served) << "nothing came since the last read";
    EXPECT_EQ(progress.pace.current, 15000);
}

TEST(RangeCursor, AReadBeforeAnyDataGivesBackTheWholePaceItBeganWith) {
    // A range handed on keeps its pace: a field the cursor dropped would
    // reset it in the item table at the dispatcher's first read.
    DownloadItem item = Range(4000, 999999);
    item.current = 6000;
    item.lastDataTick = 300;
    item.speed = 7000;
    item.rate = 6500;
    item.rateSince = 250;
    item.rateBytes = 1200;
    RangeCursor cursor;
    cursor.Begin(item);
    const RangeCursor::Progress progress = cursor.Read();
    EXPECT_EQ(progress.pace, static_cast<const ItemPace&>(item));
    EXPECT_EQ(progress.end, 999999);
    EXPECT_FALSE(progress.served);
}

// One connection against one dispatcher thread, many times over. The
// connection claims chunks until its range is full; the dispatcher lowers
// the end to each cut in turn and gives away everything after the end in force.
TEST(RangeCursor, ConcurrentCutsNeitherLoseNorDuplicateNorGiveAwayClaimedBytes) {
    constexpr std::int64_t kSize = 4 * 1024 * 1024;
    const struct {
        const char* name;
        std::size_t chunk;
        std::vector<std::int64_t> cuts;  // ends to lower to, in order
        int spinBetween;                 // the dispatcher's pause between cuts, in yields
    } cases[] = {
        {"split in the middle, small chunks", 4096, {kSize / 2 - 1}, 0},
        {"split then takeover of the tail", 16384, {kSize * 3 / 4 - 1, kSize / 2 - 1}, 2},
        {"cut of all that is left", 16384, {-1}, 1},
        {"many cuts closing in on the claims", 1024, {kSize - 1000001, kSize / 2, kSize / 4, kSize / 8, 4095}, 1},
        {"chunks larger than what a cut leaves", 1000000, {kSize / 3, kSize / 5}, 0},
        {"one-byte chunks", 1, {200000, 100000, 50000}, 3},
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 100; ++round) {
            RangeCursor cursor;
            cursor.Begin(Range(0, kSize - 1));
            std::atomic<bool> go{false};
            std::vector<std::pair<std::int64_t, std::size_t>> claims;
            std::thread connection([&] {
                while (!go) {
                    std::this_thread::yield();
                }
                std::int64_t offset = 0;
                std::uint32_t tick = 1000;
                for (;;) {
                    const std::size_t take = cursor.Claim(c.chunk, ++tick, offset);
                    if (take == 0) {
                        break;
                    }
                    claims.emplace_back(offset, take);
                }
            });
            std::vector<std::int64_t> inForce;
            go = true;
            for (const std::int64_t cut : c.cuts) {
                for (int spin = 0; spin < c.spinBetween * (round % 7); ++spin) {
                    std::this_thread::yield();
                }
                const std::int64_t end = cursor.LowerEnd(cut);
                EXPECT_GE(end, std::min<std::int64_t>(cut, kSize - 1)) << c.name;
                inForce.push_back(end);
            }
            connection.join();

            // Every claimed byte once, in order, from the range's start.
            std::int64_t next = 0;
            for (const auto& [offset, size] : claims) {
                ASSERT_EQ(offset, next) << c.name << " round " << round;
                next += static_cast<std::int64_t>(size);
            }
            // The end in force only falls, and the claims reach it exactly:
            // the bytes after it were given away, none of them claimed, and
            // none before it left unclaimed.
            for (std::size_t i = 1; i < inForce.size(); ++i) {
                EXPECT_LE(inForce[i], inForce[i - 1]) << c.name;
            }
            EXPECT_EQ(next - 1, inForce.back()) << c.name << " round " << round;
            EXPECT_EQ(cursor.Read().pace.current, next) << c.name;
        }
    }
}

}  // namespace
