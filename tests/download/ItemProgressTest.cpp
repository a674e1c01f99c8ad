/*
 * Checks the bookkeeping of a single range without any network. It covers how much of an arriving
 * chunk a range may take, what a finished transfer leaves on its item, how speed is measured per
 * chunk and averaged at the end, and how bytes a connection claimed past a cut stay with it while
 * the new ranges behind them shrink. Ranges are inclusive: end is the last byte, and current = end
 * + 1 means the range is full. The curl header supplies the CURLE_ codes that Settle takes.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "download/ItemProgress.h"

namespace {

// Builds a range from byte 0 with its connection still attached, so each case varies only its
// progress, end and state.
DownloadItem Range(std::int64_t current, std::int64_t end, ItemState state = ItemState::Runing) {
    DownloadItem item;
    item.start = 0;
    item.current = current;
    item.end = end;
    item.state = state;
    item.hasTransfer = true;
    return item;
}

TEST(ItemProgress, ClaimStopsExactlyAtTheEndOfTheRange) {
    const struct {
        const char* name;
        DownloadItem item;
        std::size_t offered;
        std::size_t claimed;
    } cases[] = {
        {"chunk inside the range", Range(0, 99), 40, 40},
        {"chunk crossing the end", Range(90, 99), 40, 10},
        {"chunk ending on the last byte", Range(60, 99), 40, 40},
        {"range already full", Range(100, 99), 40, 0},
        {"item cut short", Range(10, 99, ItemState::StopByDispatch), 40, 0},
    };
    // Each case is copied so Claim can advance the copy's current while the table stays const. For
    // example, Range(90, 99) offered 40 bytes takes 10 (bytes 90..99), reports offset 90 and
    // leaves current at 100. A StopByDispatch item takes nothing despite the room it has left.
    for (auto c : cases) {
        std::int64_t offset = -1;
        const std::int64_t before = c.item.current;
        EXPECT_EQ(ItemProgress::Claim(c.item, c.offered, offset), c.claimed) << c.name;
        if (c.claimed > 0) {
            EXPECT_EQ(offset, before) << c.name;
            EXPECT_EQ(c.item.current, before + static_cast<std::int64_t>(c.claimed)) << c.name;
        } else {
            EXPECT_EQ(c.item.current, before) << c.name;
        }
    }
}

TEST(ItemProgress, TransferResultSettlesTheState) {
    const struct {
        const char* name;
        DownloadItem item;
        std::int32_t result;
        ItemState state;
        std::int32_t recorded;
    } cases[] = {
        {"whole range, no error", Range(100, 99), CURLE_OK, ItemState::Succeed, CURLE_OK},
        {"answer ended early without an error", Range(60, 99), CURLE_OK, ItemState::Fail, CURLE_PARTIAL_FILE},
        {"transfer error", Range(60, 99), CURLE_RECV_ERROR, ItemState::Fail, CURLE_RECV_ERROR},
        {"write error at the range's end", Range(100, 99), CURLE_WRITE_ERROR, ItemState::Fail, CURLE_WRITE_ERROR},
        {"cut short by the dispatcher", Range(60, 59, ItemState::StopByDispatch), CURLE_ABORTED_BY_CALLBACK,
         ItemState::StopByDispatch, CURLE_ABORTED_BY_CALLBACK},
    };
    // Copied for the same reason. Every outcome sets endTick and clears hasTransfer. CURLE_OK
    // becomes Succeed only when current is past end, so Range(60, 99) with CURLE_OK is recorded as
    // Fail with CURLE_PARTIAL_FILE. A StopByDispatch item keeps its state.
    for (auto c : cases) {
        ItemProgress::Settle(c.item, c.result, 777);
        EXPECT_EQ(c.item.state, c.state) << c.name;
        EXPECT_EQ(c.item.result, c.recorded) << c.name;
        EXPECT_EQ(c.item.endTick, 777u) << c.name;
        EXPECT_FALSE(c.item.hasTransfer) << c.name;
    }
}

TEST(ItemProgress, SpeedIsTheLastChunkOverTheTimeSinceThePreviousOne) {
    DownloadItem item = Range(0, 99);
    item.lastDataTick = 1000;
    // 5000 bytes arriving 250 ms after the chunk at tick 1000 make 20 bytes per millisecond, which
    // is stored as 20000 per second.
    ItemProgress::RecordChunk(item, 5000, 1250);
    EXPECT_EQ(item.speed, 20000u);
    EXPECT_EQ(item.lastDataTick, 1250u);
    ItemProgress::RecordChunk(item, 5000, 1250);
    EXPECT_EQ(item.speed, 20000u) << "a chunk in the same millisecond keeps the last speed";
}

TEST(ItemProgress, ARangeThatMeasuredNoSpeedGetsItsAverageWhenItEnds) {
    // Every piece in one millisecond: no speed measured on the way, so the
    // mirror would never be chosen again; at the end the whole life counts.
    const struct {
        const char* name;
        std::int64_t current;  // of the range 0..999999, started at tick 1000
        std::uint32_t measured;
        std::uint32_t endTick;
        std::uint32_t speed;
    } cases[] = {
        {"1 MB in 4 ms", 1000000, 0, 1004, 250000000},
        {"1 MB within its first millisecond", 1000000, 0, 1000, 1000000000},
        {"nothing arrived", 0, 0, 1004, 0},
        {"a measured speed stays", 1000000, 12345, 1004, 12345},
        {"a tick read just before the creation tick counts as fresh", 500, 0, 999, 500000},
    };
    // The expected speed is the bytes divided by the milliseconds since creationTick, scaled to
    // per second. The time counts as 1 ms when it is 0 or the end tick reads earlier. So 1000000
    // bytes over 4 ms give 250000000, over 0 ms give 1000000000, and 500 bytes at tick 999 give
    // 500000.
    for (const auto& c : cases) {
        DownloadItem item = Range(c.current, 999999);
        item.start = 0;
        item.creationTick = 1000;
        item.speed = c.measured;
        ItemProgress::Settle(item, CURLE_OK, c.endTick);
        EXPECT_EQ(item.speed, c.speed) << c.name;
    }
}

TEST(ItemProgress, BytesClaimedPastACutStayWithTheirConnection) {
    // Item 0 ran over 0..999; a pass cut it at cut and created the items
    // after it, which have not begun. Its connection had claimed up to held.
    struct Created {
        std::int64_t start;
        std::int64_t end;
    };
    const struct {
        const char* name;
        std::int64_t cut;
        std::vector<Created> created;
        std::int64_t held;
        std::vector<Created> after;  // the created items' ranges afterwards
        std::vector<std::int32_t> emptied;
    } cases[] = {
        {"nothing claimed past the cut", 499, {{500, 999}}, 499, {{500, 999}}, {}},
        {"a split: the new half starts after the claims", 499, {{500, 999}}, 599, {{600, 999}}, {}},
        {"the new range claimed whole", 499, {{500, 999}}, 999, {{1000, 999}}, {1}},
        {"the new range split again in the same pass", 499, {{500, 749}, {750, 999}}, 800, {{750, 749}, {801, 999}},
         {1}},
        {"the other new range lies elsewhere", 499, {{2000, 2999}, {500, 999}}, 520, {{2000, 2999}, {521, 999}}, {}},
    };
    // Item 0 always runs from current 300. The created items get ids 1 and 2 in order, because
    // each takes items.size() as its id.
    for (const auto& c : cases) {
        ItemTable items;
        DownloadItem cutItem;
        cutItem.id = 0;
        cutItem.current = 300;
        cutItem.end = c.cut;
        cutItem.hasTransfer = true;
        items[0] = cutItem;
        std::vector<std::int32_t> created;
        for (const Created& range : c.created) {
            DownloadItem item;
            item.id = static_cast<std::int32_t>(items.size());
            item.start = range.start;
            item.current = range.start;
            item.end = range.end;
            items[item.id] = item;
            created.push_back(item.id);
        }
        // KeepClaimed returns the ids of the created items it emptied. When held lies past the
        // cut, item 0's end grows to held and its current moves to held + 1. A created range under
        // the claims then starts at held + 1; one covered whole gets start = end + 1 and
        // StopByDispatch. With held 800, 500..749 becomes 750..749 and 750..999 becomes 801..999.
        EXPECT_EQ(ItemProgress::KeepClaimed(items, 0, c.held, created), c.emptied) << c.name;
        EXPECT_EQ(items.at(0).end, std::max(c.cut, c.held)) << c.name;
        if (c.held > c.cut) {
            EXPECT_EQ(items.at(0).current, c.held + 1) << c.name;
        }
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            const DownloadItem& item = items.at(created[i]);
            EXPECT_EQ(item.start, c.after[i].start) << c.name << " item " << item.id;
            EXPECT_EQ(item.current, c.after[i].start) << c.name << " item " << item.id;
            EXPECT_EQ(item.end, c.after[i].end) << c.name << " item " << item.id;
            const bool emptied = std::find(c.emptied.begin(), c.emptied.end(), item.id) != c.emptied.end();
            EXPECT_EQ(item.state, emptied ? ItemState::StopByDispatch : ItemState::Runing) << c.name;
        }
    }
}

}  // namespace
