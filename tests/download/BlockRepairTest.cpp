// The repair decisions for a block that failed its digest.
#include <gtest/gtest.h>

#include "download/BlockRepair.h"

namespace {

// The mirrors and the fallback are on different hosts, so the chosen URL shows which source got
// the block.
const std::string kA = "http://a.example.org/download/f";
const std::string kB = "http://b.example.org/download/f";
const std::string kFallback = "http://dl.fallback.example.com/download/f";
constexpr std::uint32_t kNow = 50000;
// Block 2 covers bytes 2097152 to 3145727 inclusive, the third block of 1048576 bytes.
const BadBlock kBlock{2, 2097152, 3145727};

// A finished item spanning start..end inclusive, with current one past end and data last seen at
// kNow.
DownloadItem Item(std::int32_t id, std::int64_t start, std::int64_t end, const std::string& url, std::uint32_t speed) {
    DownloadItem item;
    item.id = id;
    item.start = start;
    item.current = end + 1;
    item.end = end;
    item.url = url;
    item.state = ItemState::Succeed;
    item.speed = speed;
    item.lastDataTick = kNow;
    return item;
}

// A connection that is running but has not received a byte yet.
DownloadItem Starting(std::int32_t id, std::int64_t start, std::int64_t end, const std::string& url) {
    DownloadItem item = Item(id, start, end, url, 0);
    item.current = start;
    item.state = ItemState::Runing;
    // Created 20000 ticks before kNow with no bytes yet: a connection that has started but has no
    // speed.
    item.creationTick = kNow - 20000;
    return item;
}

TEST(BlockRepair, BlockGoesToTheFastestMirrorOtherThanTheOneWhoseBytesAreOnDisk) {
    const struct {
        const char* name;
        std::vector<DownloadItem> items;
        // How often this block was fetched again before; 3 matches maxRepairs and stops any
        // further repair.
        int repairs;
        // Mirror URLs not to be chosen.
        std::set<std::string> benched;
        bool fallback;
        RepairVerdict verdict;
        std::string url;
        bool fallbackEvent;
    } cases[] = {
        {"the other mirror", {Item(0, 0, 4194303, kA, 900), Item(1, 4194304, 8388607, kB, 100)}, 0, {}, false,
         RepairVerdict::Fetch, kB, false},
        // After a first repair on B, B's bytes are the ones on disk: the next goes back to A.
        {"after a repair, its writer",
         {Item(0, 0, 4194303, kA, 900), Item(1, 4194304, 8388607, kB, 100), Item(2, 2097152, 3145727, kB, 100)}, 1,
         {}, false, RepairVerdict::Fetch, kA, false},
        {"no other mirror: the fallback", {Item(0, 0, 8388607, kA, 900)}, 0, {}, true, RepairVerdict::Fetch,
         kFallback, true},
        {"the other mirror is benched", {Item(0, 0, 4194303, kA, 900), Item(1, 4194304, 8388607, kB, 100)}, 0,
         {kB}, true, RepairVerdict::Fetch, kFallback, true},
        {"no other mirror, no fallback", {Item(0, 0, 8388607, kA, 900)}, 0, {}, false, RepairVerdict::NoMirror,
         "", false},
        {"fetched again three times already", {Item(0, 0, 4194303, kA, 900), Item(1, 4194304, 8388607, kB, 100)},
         3, {}, true, RepairVerdict::TooManyRepairs, "", false},
        // B answered later than A and has no speed yet: it takes the block, before the fallback.
        {"the other mirror has only begun", {Item(0, 0, 4194303, kA, 900), Starting(1, 4194304, 8388607, kB)}, 0,
         {}, true, RepairVerdict::Fetch, kB, false},
        {"a benched mirror that has only begun is no resort",
         {Item(0, 0, 4194303, kA, 900), Starting(1, 4194304, 8388607, kB)}, 0, {kB}, false, RepairVerdict::NoMirror,
         "", false},
        {"no single range covers it: none excluded",
         {Item(0, 0, 2500000, kA, 900), Item(1, 2500001, 8388607, kB, 100)}, 0, {}, false, RepairVerdict::Fetch,
         kA, false},
    };
    for (const auto& c : cases) {
        ItemTable items;
        for (const DownloadItem& item : c.items) {
            items[item.id] = item;
        }
        RepairContext context;
        context.now = kNow;
        context.maxRepairs = 3;
        context.benched = c.benched;
        if (c.fallback) {
            context.fallbackUrl = kFallback;
        }
        // The mirror whose single item covers the block is excluded (its last writer after a
        // repair); the fastest other one wins, then the fallback, else NoMirror. In the first
        // case, A's item 0..4194303 covers the block, so B is chosen even though its speed is
        // lower.
        const RepairPlan plan = BlockRepair::Plan(items, kBlock, c.repairs, context);
        EXPECT_EQ(plan.verdict, c.verdict) << c.name;
        EXPECT_EQ(plan.url, c.url) << c.name;
        EXPECT_EQ(plan.fallbackEvent.has_value(), c.fallbackEvent) << c.name;
        // Every case that switches to the fallback names the excluded writer's host, which is
        // always A here.
        if (plan.fallbackEvent) {
            EXPECT_EQ(plan.fallbackEvent->kind, FallbackKind::Repair) << c.name;
            EXPECT_EQ(plan.fallbackEvent->host, "a.example.org") << c.name;
        }
    }
}

}  // namespace
