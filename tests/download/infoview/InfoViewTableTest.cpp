/*
 * Checks the pure parts behind the info view without any window: the text for byte sizes, the rows
 * built from a snapshot, and the gate that lets through at most one refresh per interval,
 * including when the 32-bit tick wraps around.
 */
#include "download/infoview/InfoViewTable.h"

#include <gtest/gtest.h>

#include "download/infoview/RefreshGate.h"

namespace {

// Sizes move to the next unit only when they are strictly above it: 1024 stays "1024Byte", while
// 1025 becomes "1.00KB".
TEST(InfoViewTable, SizeTextsStepAtOneKilobyteAndOneMegabyte) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0Byte"},
        {1024, "1024Byte"},
        {1025, "1.00KB"},
        {1048576, "1024.00KB"},
        {1048577, "1.00MB"},
        {5LL * 1024 * 1048576, "5120.00MB"},  // beyond 32 bits, in full
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(FormatSizeText(bytes), text) << bytes;
    }
}

DownloadItem Item(int id, std::int64_t start, std::int64_t current, std::int64_t end, std::uint32_t speed,
                  ItemState state) {
    DownloadItem item;
    item.id = id;
    item.start = start;
    item.current = current;
    item.end = end;
    item.speed = speed;
    item.state = state;
    item.url = "http://127.0.0.2:8080/download/demo-" + std::to_string(id) + ".exe";
    return item;
}

// The percentage divides by end minus start: row 3 gives 500 / 999 = 50.05, and row 0 gives
// 1048577 / 4194303 = 25.00. The total adds up only the running rows, 1048577 + 1024 = 1049601,
// shown as 1.00MB; the 2048 of the Replaced row is left out.
TEST(InfoViewTable, OneRowPerItemInIdOrderThenTheTotalOfRunningSpeeds) {
    DownloadSnapshot snapshot;
    snapshot.items[2] = Item(2, 5368709120LL, 5368709120LL + 1024, 5368709120LL + 2047, 2048, ItemState::Replaced);
    snapshot.items[0] = Item(0, 0, 1048577, 4194303, 1048577, ItemState::Runing);
    snapshot.items[1] = Item(1, 4194304, 4194304, 4194304, 0, ItemState::Fail);
    snapshot.items[3] = Item(3, 100, 600, 1099, 1024, ItemState::Runing);

    const std::vector<InfoViewRow> rows = BuildInfoViewRows(snapshot);
    ASSERT_EQ(rows.size(), 5u);
    const InfoViewRow expected[] = {
        {"0", "0Byte", "4.00MB", "1.00MB", "25.00", "1.00MB/s", "E_Status_Runing", snapshot.items[0].url},
        // A one-byte range has no length to divide by.
        {"1", "4.00MB", "4.00MB", "0Byte", "0.00", "0Byte/s", "E_Status_Fail", snapshot.items[1].url},
        {"2", "5120.00MB", "5120.00MB", "1024Byte", "50.02", "2.00KB/s", "E_Status_Replaced", snapshot.items[2].url},
        {"3", "100Byte", "1.07KB", "500Byte", "50.05", "1024Byte/s", "E_Status_Runing", snapshot.items[3].url},
        {"Total Speed:", "1.00MB", "", "", "", "", "", ""},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], expected[i]) << "row " << i;
    }
}

TEST(InfoViewTable, EmptySnapshotGivesOnlyTheTotalRow) {
    const std::vector<InfoViewRow> rows = BuildInfoViewRows(DownloadSnapshot{});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "Total Speed:");
    EXPECT_EQ(rows[0][1], "0Byte");
}

// Intervals are measured by unsigned subtraction: from 0xFFFFFFFF, a tick of 200 is 201 ms later
// and 999 is 1000 ms later, so the last call passes.
TEST(RefreshGate, PassesAtMostOncePerInterval) {
    RefreshGate gate(1000);
    const std::pair<std::uint32_t, bool> calls[] = {
        {50000, true},   // the first always passes
        {50500, false},  // 500 ms later: nothing
        {50999, false},
        {51000, true},  // a full second after the last refresh
        {51001, false},
        {0xFFFFFFFFu, true},
        {200, false},  // 201 ms later, across the tick's wrap
        {999, true},
    };
    for (const auto& [now, passes] : calls) {
        EXPECT_EQ(gate.Pass(now), passes) << now;
    }
}

}  // namespace
