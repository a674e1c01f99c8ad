// The block bookkeeping: when a block counts as complete, what a repair
// forgets, and which runs a resumed download still fetches.
#include <gtest/gtest.h>

#include "download/BlockLedger.h"
#include "download/DownloadTypes.h"

namespace {

// Every offset below is built from kBlockSize, so the cases hold for whatever size it has.
constexpr std::int64_t kMiB = kBlockSize;

struct Write {
    std::int64_t offset;
    std::int64_t size;
};

TEST(BlockLedger, BlockIsCompleteWhenItsLastByteLandsWhateverTheOrder) {
    const struct {
        const char* name;
        std::int64_t total;
        std::vector<Write> writes;
        // Block indexes in the order Landed reported them across all writes; in the
        // shorter-last-block case, block 1 (100 bytes) completes first.
        std::vector<std::size_t> complete;  // after the last write, in the order reported over all writes
    } cases[] = {
        {"one block in two halves", kMiB, {{0, kMiB / 2}, {kMiB / 2, kMiB / 2}}, {0}},
        {"back half first", kMiB, {{kMiB / 2, kMiB / 2}, {0, kMiB / 2}}, {0}},
        {"one byte missing", kMiB, {{0, kMiB - 1}}, {}},
        {"a write across two blocks", 3 * kMiB, {{kMiB - 10, 20}, {0, kMiB - 10}, {kMiB + 10, kMiB - 10}}, {0, 1}},
        {"the shorter last block", kMiB + 100, {{kMiB, 100}, {0, kMiB}}, {1, 0}},
        {"the same bytes twice count once", kMiB, {{0, 100}, {0, 100}, {100, kMiB - 200}}, {}},
    };
    // In the duplicate case the writes cover only bytes 0 to kMiB-101; counting the repeated 100
    // bytes twice would reach kMiB and wrongly complete the block.
    for (const auto& c : cases) {
        BlockLedger ledger;
        ledger.Reset(c.total);
        std::vector<std::size_t> complete;
        for (const Write& write : c.writes) {
            ledger.Landed(write.offset, write.size, complete);
        }
        EXPECT_EQ(complete, c.complete) << c.name;
        // A block whose last byte has landed waits in Checking for its digest; it is not yet
        // Verified.
        for (std::size_t block : c.complete) {
            EXPECT_EQ(ledger.State(block), BlockLedger::BlockState::Checking) << c.name;
        }
    }
}

TEST(BlockLedger, RefilledBlockMustLandAgainAndVerifiedBlocksAreNotFetched) {
    BlockLedger ledger;
    // The flags mark blocks 0 and 2 as already verified; runs are inclusive byte pairs, so blocks
    // 1, 3 and 4 give two runs totalling 2 MiB plus 5 bytes.
    ledger.Reset(4 * kMiB + 5, {true, false, true, false, false});
    EXPECT_EQ(ledger.MissingRuns(), (std::vector<ByteRun>{{kMiB, 2 * kMiB - 1}, {3 * kMiB, 4 * kMiB + 4}}));
    EXPECT_EQ(ledger.MissingBytes(), 2 * kMiB + 5);

    std::vector<std::size_t> complete;
    ledger.Landed(kMiB, kMiB, complete);
    ASSERT_EQ(complete, std::vector<std::size_t>{1});
    ledger.Refill(1);  // its digest did not match
    // Refill counts one repair and puts the block back to Filling, forgetting the bytes it had.
    EXPECT_EQ(ledger.Repairs(1), 1);
    EXPECT_EQ(ledger.State(1), BlockLedger::BlockState::Filling);
    complete.clear();
    ledger.Landed(kMiB, kMiB / 2, complete);
    EXPECT_TRUE(complete.empty()) << "the refilled block's old bytes no longer count";
    ledger.Landed(kMiB + kMiB / 2, kMiB / 2, complete);
    EXPECT_EQ(complete, std::vector<std::size_t>{1});
    EXPECT_EQ(ledger.State(0), BlockLedger::BlockState::Verified) << "its neighbours are untouched";

    ledger.MarkVerified(1);
    // One write covers block 3 and the 5-byte-longer last block 4, completing both.
    ledger.Landed(3 * kMiB, kMiB + 5, complete);
    ledger.MarkVerified(3);
    EXPECT_FALSE(ledger.AllVerified());
    ledger.MarkVerified(4);
    EXPECT_TRUE(ledger.AllVerified());
    EXPECT_TRUE(ledger.MissingRuns().empty());
}

TEST(BlockLedger, EmptyFileHasNothingToVerify) {
    BlockLedger ledger;
    // Zero bytes means zero blocks, and a ledger with no blocks counts as all verified.
    ledger.Reset(0);
    EXPECT_EQ(ledger.BlockCount(), 0u);
    EXPECT_TRUE(ledger.AllVerified());
    EXPECT_TRUE(ledger.MissingRuns().empty());
}

}  // namespace
