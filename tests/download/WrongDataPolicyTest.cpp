// The policies about mirrors that serve wrong bytes or keep stalling: whom a
// failing block blames, when the whole digest is to settle a block, which
// mirror stays benched, and what the dispatcher and the repair may give to
// whom. Hand-made inputs, no transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "download/BlockBlame.h"
#include "download/BlockRepair.h"
#include "download/DispatchTable.h"
#include "download/Dispatcher.h"
#include "download/MirrorBench.h"

namespace {

using namespace dispatch_table;

// One step of a block's life: written by some mirrors, each an equal share
// in the order given, and completed (when writers are given), then verified
// or failed with a digest.
struct Step {
    std::size_t block;
    // Empty writers leave the copy of an earlier step in place, so such a step only judges it.
    std::vector<std::string> writers;
    // Any other string is a failing digest: steps with the same string are copies that failed
    // alike, different strings copies that differ.
    const char* digest;  // nullptr: it verified; "-": not judged yet
};

// Plays the digest threads for BlockBlame: writes each step's bytes and
// brings the digests of the runs it asks for, as read from the copy on disk.
// A mirror among the liars serves wrong bytes wherever it writes.
class BlameBench {
public:
    // Each bench holds its own BlockBlame, reset before any step, and the liars whose writes turn
    // later run digests wrong.
    explicit BlameBench(std::set<std::string> liars) : liars_(std::move(liars)) { blame_.Reset(8); }

    // With writers, Play replaces the block's recorded copy, reports the writes and completes the
    // block; then, unless the digest is "-", it asks BlockBlame which runs to digest, answers each
    // from the recorded copy and reports the verdict. A judge-only step thus works on the copy an
    // earlier step wrote.
    void Play(const Step& step) {
        const std::int64_t first = static_cast<std::int64_t>(step.block) * kBlockSize;
        if (!step.writers.empty()) {
            written_[step.block].clear();
            // Integer share; the last writer's run reaches the block's last byte, so it also takes
            // whatever the division leaves.
            const std::int64_t share = kBlockSize / static_cast<std::int64_t>(step.writers.size());
            for (std::size_t i = 0; i < step.writers.size(); ++i) {
                const std::int64_t from = first + static_cast<std::int64_t>(i) * share;
                const std::int64_t to = i + 1 == step.writers.size() ? first + kBlockSize - 1 : from + share - 1;
                // In two pieces, as a connection writes: they join.
                const std::int64_t middle = from + (to - from) / 2;
                blame_.Wrote(from, middle - from + 1, step.writers[i]);
                blame_.Wrote(middle + 1, to - middle, step.writers[i]);
                written_[step.block].push_back({ByteRun{from, to}, step.writers[i]});
            }
            blame_.Completed(step.block);
        }
        // A block left unjudged here is judged by a later step with no writers.
        if (step.digest != nullptr && std::string(step.digest) == "-") {
            return;
        }
        const bool verified = step.digest == nullptr;
        RunDigests runs;
        // Run digests are keyed by inclusive start and end; a verified step answers the runs
        // BlockBlame asks for too, so they can be set against an earlier failing copy.
        for (const ByteRun& run : blame_.RunsToDigest(step.block, verified)) {
            runs[{run.start, run.end}] = Bytes(step.block, run, verified);
        }
        if (verified) {
            blame_.Verified(step.block, runs);
        } else {
            blame_.Failed(step.block, step.digest, runs);
        }
    }

    BlockBlame& blame() { return blame_; }

private:
    // The copy on disk over run: right everywhere when it verified, else
    // wrong where a liar wrote any of it.
    std::string Bytes(std::size_t block, const ByteRun& run, bool verified) {
        // The text names the run's bounds, so digests of different runs never match; swapping the
        // five letters of "right" gives the wrong variant of the same run.
        std::string bytes = "right " + std::to_string(run.start) + "-" + std::to_string(run.end);
        for (const auto& [span, writer] : written_[block]) {
            // A liar spoils a run if any of its span overlaps it, both ends inclusive; in a
            // verified step nothing reads wrong, whoever wrote it.
            if (!verified && liars_.count(writer) != 0 && span.start <= run.end && run.start <= span.end) {
                return "wrong" + bytes.substr(5);
            }
        }
        return bytes;
    }

    BlockBlame blame_;
    std::set<std::string> liars_;
    std::map<std::size_t, std::vector<std::pair<ByteRun, std::string>>> written_;  // each block's copy on disk now
};

// Each case plays its steps on a fresh bench, then checks which of kA, kB and kC end up
// distrusted, which blocks are disputed and how many writers of block 0 are still held to be
// wrong.
TEST(BlockBlame, FailingBlocksBlameTheMirrorsWhoseBytesWereWrongAndAgreeingCopiesAreDisputed) {
    const struct {
        const char* name;
        std::set<std::string> liars;
        std::vector<Step> steps;
        std::vector<std::string> distrusted;
        std::vector<std::size_t> disputed;
        // In these cases this is zero wherever block 0 ends with a verified copy.
        std::size_t wrongWritersOfBlock0;
    } cases[] = {
        {"the first judged block of a mirror fails: distrusted at once", {kA}, {{0, {kA}, "X"}}, {kA}, {}, 1},
        {"only blocks completed before the failing one had verified: distrusted",
         {kA},
         {{0, {kA}, nullptr}, {1, {kA}, nullptr}, {2, {kA}, "X"}},
         {kA},
         {},
         0},
        {"a block of its own completed after it had verified: one more chance",
         {kA},
         {{2, {kA}, "-"}, {3, {kA}, nullptr}, {2, {}, "X"}},
         {},
         {},
         0},
        {"then a second failing block: distrusted",
         {kA},
         {{2, {kA}, "-"}, {3, {kA}, nullptr}, {2, {}, "X"}, {4, {kA}, "Y"}},
         {kA},
         {},
         0},
        {"bytes from two mirrors, not yet repaired: nobody is blamed, nobody kept away",
         {kA},
         {{0, {kA, kB}, "X"}},
         {},
         {},
         0},
        {"two mirrors serve the same failing bytes: disputed, blame withdrawn",
         {kA, kB},
         {{0, {kA}, "X"}, {0, {kB}, "X"}},
         {},
         {0},
         2},
        {"different wrong bytes: both are to blame", {kA, kB}, {{0, {kA}, "X"}, {0, {kB}, "Y"}}, {kA, kB}, {}, 2},
        {"a copy that shares a writer confirms nothing",
         {kA},
         {{0, {kA, kB}, "X"}, {0, {kA}, "X"}},
         {kA},
         {},
         1},
        {"bytes from two mirrors, then one of them serves the block right: the other is to blame",
         {kA},
         {{0, {kA, kB}, "X"}, {0, {kB}, nullptr}},
         {kA},
         {},
         0},
        {"bytes from two mirrors, then a third serves it right: the one whose bytes differ is to blame",
         {kA},
         {{0, {kB, kA}, "X"}, {0, {kC}, nullptr}},
         {kA},
         {},
         0},
        {"a good copy written by several mirrors settles it as well",
         {kA},
         {{0, {kA, kB}, "X"}, {0, {kB, kC}, nullptr}},
         {kA},
         {},
         0},
        {"bytes from three mirrors, two of them wrong: both are to blame",
         {kA, kC},
         {{0, {kA, kB, kC}, "X"}, {0, {kB}, nullptr}},
         {kA, kC},
         {},
         0},
        {"two failing copies from several mirrors, the liar in both: named once the block verifies",
         {kA},
         {{0, {kB, kA}, "X"}, {0, {kA, kC}, "Y"}, {0, {kB}, nullptr}},
         {kA},
         {},
         0},
        {"a liar whose other blocks verified after: two co-written blocks make it distrusted",
         {kA},
         {{0, {kB, kA}, "-"}, {1, {kA}, nullptr}, {0, {}, "X"}, {0, {kC}, nullptr},
          {2, {kC, kA}, "Y"}, {2, {kB}, nullptr}},
         {kA},
         {},
         0},
        {"... and one co-written block alone gives it one more chance",
         {kA},
         {{0, {kB, kA}, "-"}, {1, {kA}, nullptr}, {0, {}, "X"}, {0, {kC}, nullptr}},
         {},
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlameBench bench(c.liars);
        for (const Step& step : c.steps) {
            bench.Play(step);
        }
        BlockBlame& blame = bench.blame();
        for (const std::string& mirror : {kA, kB, kC}) {
            const bool expected =
                std::find(c.distrusted.begin(), c.distrusted.end(), mirror) != c.distrusted.end();
            EXPECT_EQ(blame.IsDistrusted(mirror), expected) << mirror;
        }
        EXPECT_EQ(blame.Disputed(), c.disputed);
        EXPECT_EQ(blame.WrongWriters(0).size(), c.wrongWritersOfBlock0);
    }
}

TEST(BlockBlame, OnlyRunsWrittenByDifferentMirrorsAreAskedForAndAnUnreadRunBlamesNobody) {
    BlockBlame blame;
    blame.Reset(4);
    blame.Wrote(0, kBlockSize + 10, kA);  // block 0 and ten bytes of block 1
    blame.Wrote(kBlockSize + 10, kBlockSize - 10, kB);
    blame.Completed(0);
    blame.Completed(1);
    EXPECT_TRUE(blame.RunsToDigest(0, false).empty()) << "one writer: its digest is the block's";
    EXPECT_TRUE(blame.RunsToDigest(0, true).empty()) << "no failing copy to compare";
    // Block 1's runs split where the writer changes: kA's ten bytes, then kB's rest.
    EXPECT_EQ(blame.RunsToDigest(1, false),
              (std::vector<ByteRun>{{kBlockSize, kBlockSize + 9}, {kBlockSize + 10, 2 * kBlockSize - 1}}));
    // The check could not bring the runs: the good copy cannot say who was wrong.
    blame.Failed(1, "X");
    // kC rewrites all of block 1; the good copy is asked for both runs of the failing one, but
    // only kA's run is answered below.
    blame.Wrote(kBlockSize, kBlockSize, kC);
    blame.Completed(1);
    EXPECT_EQ(blame.RunsToDigest(1, true).size(), 2u);
    // kA's run reads right, yet the failing copy brought no run digests to set against it and kB's
    // run is unanswered, so neither writer is distrusted.
    const BlameVerdict verdict = blame.Verified(1, {{{kBlockSize, kBlockSize + 9}, "right"}});
    EXPECT_TRUE(verdict.distrusted.empty());
    EXPECT_FALSE(blame.IsDistrusted(kA));
    EXPECT_FALSE(blame.IsDistrusted(kB));
}

TEST(BlockBlame, LostDisputeBlamesTheAgreeingMirrorsAndRepairsCountOnlyMirrorsThatMayBeRight) {
    BlockBlame blame;
    blame.Reset(4);
    blame.Wrote(0, kBlockSize, kA);
    blame.Completed(0);
    // A lone writer whose block fails is distrusted at once.
    const BlameVerdict first = blame.Failed(0, "X");
    EXPECT_EQ(first.distrusted, std::vector<std::string>{kA});
    blame.Wrote(0, kBlockSize, kB);
    blame.Completed(0);
    // kB's copy fails with the same digest: the block becomes disputed, kA's blame is withdrawn,
    // and both copies count as failures of the block.
    const BlameVerdict second = blame.Failed(0, "X");
    EXPECT_TRUE(second.disputed);
    EXPECT_EQ(second.trusted, std::vector<std::string>{kA}) << "A's copy agrees with B's: A is trusted again";
    EXPECT_EQ(blame.CountedFailures(0), 2);

    // Losing the dispute distrusts both agreeing writers and ends the dispute; as copies from
    // distrusted writers no longer count, the failure count drops to zero.
    const BlameVerdict lost = blame.DisputeLost(0);
    EXPECT_EQ(lost.distrusted, (std::vector<std::string>{kA, kB}));
    EXPECT_FALSE(blame.IsDisputed(0));
    EXPECT_EQ(blame.CountedFailures(0), 0) << "copies from distrusted mirrors do not count toward the limit";
}

TEST(MirrorBench, DataClearsABenchOnlyWhenItKeepsComingAndTheSecondBenchIsForGood) {
    // Data must keep coming for kSettle with no gap over kGap before a bench clears: 1000 to 7000
    // in 1500 steps spans 6000 and clears it, while the 3000 gap from 1000 to 4000 restarts the
    // count and 6500, 7200 come too soon after it.
    constexpr std::uint32_t kSettle = 6000;
    constexpr std::uint32_t kGap = 2000;
    const struct {
        const char* name;
        std::vector<std::uint32_t> dataAt;  // after the first bench at 0
        bool benchAgainAt10s;
        std::vector<std::uint32_t> silentAt;  // a range of it fell silent (its rest taken over)
        bool benchedAfter;
    } cases[] = {
        {"no data: stays benched", {}, false, {}, true},
        {"a burst, then silence: stays benched", {100, 200, 300}, false, {}, true},
        {"data steadily for the settle time: back", {1000, 2500, 4000, 5500, 7000}, false, {}, false},
        {"data with a long gap: the settle time starts again", {1000, 4000, 6500, 7200}, false, {}, true},
        {"back, then benched again: for good", {1000, 2500, 4000, 5500, 7000, 10500, 12000, 13500, 15000, 16500, 18000},
         true, {}, true},
        // Another range's data hides the gap of the one that stalled.
        {"data followed by a range falling silent: the settle time starts again",
         {1000, 2500, 4000, 5500, 7000},
         false,
         {3000},
         true},
        {"steady for the settle time after that silence: back",
         {1000, 2500, 4000, 5500, 7000, 8500, 10000},
         false,
         {3000},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MirrorBench bench;
        bench.Reset(kSettle, kGap);
        EXPECT_TRUE(bench.Bench(kA, 0));
        EXPECT_FALSE(bench.Bench(kA, 50)) << "already benched";
        bool againDone = false;
        std::size_t silence = 0;
        // Silences and the second bench are fed in time order before the data at or after their
        // tick, so each lands where it belongs.
        for (const std::uint32_t at : c.dataAt) {
            if (c.benchAgainAt10s && !againDone && at >= 10000) {
                EXPECT_TRUE(bench.Bench(kA, 10000));
                againDone = true;
            }
            for (; silence < c.silentAt.size() && c.silentAt[silence] <= at; ++silence) {
                bench.FellSilent(kA, c.silentAt[silence]);
            }
            bench.ServedData(kA, at);
        }
        EXPECT_EQ(bench.IsBenched(kA), c.benchedAfter);
        EXPECT_FALSE(bench.IsBenched(kB));
    }
}

TEST(MirrorBench, ASilenceIsRecentForTheSettleTime) {
    MirrorBench bench;
    bench.Reset(6000, 2000);
    bench.FellSilent(kA, 1000);
    bench.Bench(kB, 1000);
    // kA's silence at 1000 is listed up to 6999, not at 7000 (1000 + 6000), and a read at 990
    // still lists it; kB is benched but never fell silent, so it never shows.
    const struct {
        std::uint32_t now;
        std::set<std::string> recent;
    } cases[] = {
        {1000, {kA}}, {6999, {kA}}, {7000, {}}, {990, {kA}} /* read just before the silence was noted */};
    for (const auto& c : cases) {
        EXPECT_EQ(bench.RecentlySilent(c.now), c.recent) << c.now;
    }
    EXPECT_FALSE(bench.IsBenched(kA)) << "a silence alone benches nobody";
    bench.FellSilent(kA, 9000);
    EXPECT_EQ(bench.RecentlySilent(9500), std::set<std::string>{kA}) << "the latest silence counts";
    bench.Reset(6000, 2000);
    EXPECT_TRUE(bench.RecentlySilent(1500).empty()) << "a new download forgets";
}

TEST(MirrorBench, DistrustIsForGoodUntilTrustIsRestored) {
    MirrorBench bench;
    bench.Reset(1000, 500);
    bench.Distrust(kA);
    // Data however steady leaves kA distrusted and counted among Benched(); only Trust lifts it.
    for (std::uint32_t at = 0; at < 5000; at += 100) {
        bench.ServedData(kA, at);
    }
    EXPECT_TRUE(bench.IsDistrusted(kA));
    EXPECT_EQ(bench.Benched(), std::set<std::string>{kA});
    bench.Trust(kA);
    EXPECT_FALSE(bench.IsBenched(kA)) << "it was never benched for a failure or a stall";
    EXPECT_TRUE(bench.Distrusted().empty());
}

// current is the next byte to fetch: start for an untouched range, end + 1 for a finished one.
// Every item got data at kNow and was created 5000 ticks before it.
DownloadItem Item(std::int32_t id, std::int64_t start, std::int64_t current, std::int64_t end,
                  const std::string& url, ItemState state, std::uint32_t speed) {
    DownloadItem item;
    item.id = id;
    item.start = start;
    item.current = current;
    item.end = end;
    item.url = url;
    item.state = state;
    item.speed = speed;
    item.lastDataTick = kNow;
    item.creationTick = kNow - 5000;
    return item;
}

class WrongDataDispatch : public DispatchTableTest {
protected:
    // An 8388608-byte file with 2000000 bytes written and three connections; tests set their items
    // and may change these.
    WrongDataDispatch() {
        context_.total = 8388608;
        context_.written = 2000000;
        context_.connectionCount = 3;
    }
};

// A repair of block 1 (bytes 1048576..2097151) written wrong by A runs on C;
// B has finished and is idle.
TEST_F(WrongDataDispatch, RangeInABlockWithAFailingCopyIsNeverSplit) {
    const struct {
        const char* name;
        std::map<std::size_t, std::set<std::string>> wrongWriters;
        std::set<std::string> benched;
        bool split;
        std::string to;
    } cases[] = {
        {"no failing copy: the range is split to A, the fastest", {}, {}, true, kA},
        {"A wrote a failing copy of block 1: one mirror writes the repair", {{1, {kA}}}, {}, false, ""},
        {"a failing copy from several mirrors: the same", {{1, {}}}, {kB}, false, ""},
        {"a failing copy of another block: split to a mirror that may serve it", {{5, {kA}}}, {}, true, kA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Items 0 on kA and 1 on kB are done; item 2 on kC still fetches block 1 from 1100000 on,
        // the only range left to split.
        ItemTable items;
        items[0] = Item(0, 0, 1048576, 1048575, kA, ItemState::Succeed, 9000000);
        items[1] = Item(1, 2097152, 8388608, 8388607, kB, ItemState::Succeed, 5000000);
        items[2] = Item(2, 1048576, 1100000, 2097151, kC, ItemState::Runing, 1000000);
        context_.wrongWriters = c.wrongWriters;
        context_.benched = c.benched;
        context_.connectionCount = 2;  // one split, no takeover after it
        const DispatchResult result = Pass(items);
        ASSERT_FALSE(result.failed);
        // A failing copy of block 1, whoever wrote it, keeps that block on one connection: no new
        // item.
        if (!c.split) {
            EXPECT_TRUE(result.newItems.empty());
            continue;
        }
        ASSERT_FALSE(result.newItems.empty());
        // The split goes to kA, faster at 9000000 than kB at 5000000, even when a failing copy of
        // another block names kA.
        EXPECT_EQ(items.at(result.newItems.back()).url, c.to);
    }
}

TEST_F(WrongDataDispatch, DistrustedMirrorLosesItsRunningRangesAtOnceEvenNearTheEnd) {
    context_.written = 8000000;  // past the share where stalls are spared
    context_.connectionCount = 2;
    ItemTable items;
    items[0] = Item(0, 0, 300000, 4194303, kA, ItemState::Runing, 9000000);
    items[1] = Item(1, 4194304, 8000000, 8388607, kB, ItemState::Runing, 5000000);
    items[2] = Item(2, 0, 0, 0, kC, ItemState::Succeed, 0);
    context_.distrusted = {kA};
    context_.benched = {kA};
    // Though 8000000 of 8388608 bytes are in, item 0 on the distrusted kA is cut at its current
    // byte: it stops by dispatch with end 299999, and a new item on kB takes 300000 on.
    const DispatchResult result = Pass(items);
    ASSERT_EQ(result.newItems.size(), 1u);
    const DownloadItem& moved = items.at(result.newItems[0]);
    EXPECT_EQ(moved.url, kB);
    EXPECT_EQ(moved.start, 300000);
    EXPECT_EQ(items.at(0).state, ItemState::StopByDispatch);
    EXPECT_EQ(items.at(0).end, 299999);
}

TEST_F(WrongDataDispatch, FailedRangeNeverGoesToADistrustedMirrorEvenAsTheLastResort) {
    ItemTable items;
    items[0] = Item(0, 0, 300000, 4194303, kA, ItemState::Fail, 9000000);
    items[1] = Item(1, 4194304, 5000000, 8388607, kB, ItemState::Runing, 5000000);
    context_.benched = {kB};
    context_.distrusted = {kB};
    // Item 0 failed; the only other writer, kB, is benched and distrusted, and distrust keeps it
    // out even as a last choice, so the pass fails.
    const DispatchResult result = Pass(items);
    EXPECT_TRUE(result.failed) << "B sent data a moment ago, but wrong data";
}

TEST(BlockRepairWrongData, RepairNeverGoesToAMirrorThatWroteAFailingCopyNorToSuchAFallback) {
    const BadBlock block{1, 1048576, 2097151};
    ItemTable items;
    items[0] = Item(0, 0, 4194304, 4194303, kA, ItemState::Succeed, 9000000);
    items[1] = Item(1, 4194304, 8388608, 8388607, kB, ItemState::Succeed, 5000000);
    items[2] = Item(2, 1048576, 2097152, 2097151, kB, ItemState::Succeed, 5000000);  // B's repair, on disk now
    RepairContext context;
    context.now = kNow;
    context.fallbackUrl = kFallback;
    // Both kA and kB wrote failing copies of block 1, so the repair can go only to kFallback.
    context.wrongWriters = {kA, kB};
    RepairPlan plan = BlockRepair::Plan(items, block, 1, context);
    EXPECT_EQ(plan.verdict, RepairVerdict::Fetch);
    EXPECT_EQ(plan.url, kFallback);
    // Once kFallback has written a failing copy too, no url is left and the plan gives NoMirror.
    context.wrongWriters.insert(kFallback);
    plan = BlockRepair::Plan(items, block, 1, context);
    EXPECT_EQ(plan.verdict, RepairVerdict::NoMirror);
}

}  // namespace
