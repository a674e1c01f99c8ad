// The dispatcher's decisions over hand-made item tables: which range moves
// where, when a split happens, when the download gives up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "download/DispatchTable.h"
#include "download/Dispatcher.h"

namespace {

using namespace dispatch_table;

DownloadItem Item(std::int32_t id, std::int64_t start, std::int64_t current, std::int64_t end,
                  const std::string& url, ItemState state, std::uint32_t speed = 0,
                  std::uint32_t lastData = kNow) {
    DownloadItem item;
    item.id = id;
    item.start = start;
    item.current = current;
    item.end = end;
    item.url = url;
    item.state = state;
    item.speed = speed;
    item.lastDataTick = lastData;
    item.result = state == ItemState::Fail ? 56 : 0;
    return item;
}

ItemTable Table(std::initializer_list<DownloadItem> items) {
    ItemTable table;
    for (const DownloadItem& item : items) {
        table[item.id] = item;
    }
    return table;
}

class DispatcherTest : public DispatchTableTest {
protected:
    DispatcherTest() {
        context_.total = 10000000;
        context_.written = 5000000;
        context_.connectionCount = 4;
        context_.stallTimeMs = 6000;
        context_.maxRangeHandoffs = 16;
    }
};

TEST_F(DispatcherTest, FailedRangeMovesToTheFastestOtherMirror) {
    ItemTable items = Table({
        Item(0, 0, 500, 999, kA, ItemState::Fail),
        Item(1, 1000, 1200, 1999, kB, ItemState::Runing, 100),
        Item(2, 2000, 2100, 2999, kC, ItemState::Runing, 300),
        Item(3, 3000, 3100, 3999, kA, ItemState::Runing, 900),  // faster, but the failing mirror
    });
    const DispatchResult result = Pass(items);
    ASSERT_FALSE(result.failed);
    ASSERT_EQ(result.newItems, std::vector<std::int32_t>{4});
    const DownloadItem& moved = items.at(4);
    EXPECT_EQ(moved.url, kC);
    EXPECT_EQ(moved.start, 500);
    EXPECT_EQ(moved.current, 500);
    EXPECT_EQ(moved.end, 999);
    EXPECT_EQ(moved.state, ItemState::Runing);
    EXPECT_EQ(moved.speed, 0u);
    EXPECT_EQ(moved.handoffs, 1);
    EXPECT_EQ(items.at(0).state, ItemState::Replaced);
    EXPECT_TRUE(result.fallbackEvents.empty());
}

TEST_F(DispatcherTest, FailedRangeThatArrivedInFullIsSimplyStopped) {
    ItemTable items = Table({Item(0, 0, 1000, 999, kA, ItemState::Fail), Item(1, 1000, 1000, 1999, kB,
                                                                               ItemState::Runing, 50)});
    const DispatchResult result = Pass(items);
    EXPECT_TRUE(result.newItems.empty());
    EXPECT_EQ(items.at(0).state, ItemState::StopByDispatch);
}

TEST_F(DispatcherTest, FailedRangeGoesToTheFallbackWhenNoMirrorDeliversAndTheDownloadFailsWithout) {
    const struct {
        const char* name;
        std::optional<std::string> fallback;
        std::string failingUrl;
        bool repairing;
        bool expectFailure;
        DownloadError error;
    } cases[] = {
        {"fallback takes it", kFallback, kA, false, false, kNoError},
        {"the fallback itself failed it", kFallback, kFallback, false, true, kDispatchFailError},
        {"no fallback", std::nullopt, kA, false, true, kDispatchFailError},
        {"no fallback while repairing", std::nullopt, kA, true, true, kRepairFailError},
    };
    for (const auto& c : cases) {
        context_.fallbackUrl = c.fallback;
        context_.repairing = c.repairing;
        ItemTable items = Table({
            Item(0, 0, 500, 999, c.failingUrl, ItemState::Fail),
            Item(1, 1000, 1000, 1999, kB, ItemState::Runing, 0),  // no speed measured: never chosen
        });
        const DispatchResult result = Pass(items);
        EXPECT_EQ(result.failed, c.expectFailure) << c.name;
        if (c.expectFailure) {
            EXPECT_EQ(result.error, c.error) << c.name;
            EXPECT_EQ(result.curlError, 56) << c.name;
            EXPECT_EQ(result.failLink, c.failingUrl) << c.name;
            EXPECT_TRUE(result.newItems.empty()) << c.name;
        } else {
            ASSERT_EQ(result.newItems.size(), 1u) << c.name;
            EXPECT_EQ(items.at(result.newItems[0]).url, kFallback) << c.name;
            EXPECT_TRUE(result.usedFallback) << c.name;
            ASSERT_EQ(result.fallbackEvents.size(), 1u) << c.name;
            EXPECT_EQ(result.fallbackEvents[0].host, "a.example.org") << c.name;
            EXPECT_EQ(result.fallbackEvents[0].kind, FallbackKind::Fail) << c.name;
        }
    }
}

TEST_F(DispatcherTest, FailedRangeWaitsWhileAnotherMirrorHasOnlyJustBegun) {
    // The other mirror's connections started 300 ms ago and have not measured
    // a speed: neither the fallback nor a failure yet, the range stays failed
    // for a later pass. A second later the mirror counts as not delivering.
    context_.fallbackUrl = std::nullopt;
    for (const std::uint32_t age : {300u, 1000u}) {
        ItemTable items = Table({
            Item(0, 0, 500, 999, kA, ItemState::Fail),
            Item(1, 1000, 1000, 1999, kB, ItemState::Runing, 0),
        });
        items[1].creationTick = kNow - age;
        const DispatchResult result = Pass(items);
        EXPECT_EQ(result.failed, age >= 1000) << age;
        EXPECT_TRUE(result.newItems.empty()) << age;
        EXPECT_EQ(items.at(0).state, ItemState::Fail) << age;
    }
}

TEST_F(DispatcherTest, RangeFailedOnTooManyMirrorsEndsTheDownload) {
    context_.maxRangeHandoffs = 3;
    context_.repairing = true;
    ItemTable items = Table({Item(0, 0, 500, 999, kA, ItemState::Fail), Item(1, 1000, 1000, 1999, kB,
                                                                              ItemState::Runing, 500)});
    items[0].handoffs = 3;
    const DispatchResult result = Pass(items);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, kDispatchFailError);

    items[0].handoffs = 2;
    items[0].state = ItemState::Fail;
    const DispatchResult retry = Pass(items);
    ASSERT_FALSE(retry.failed);
    EXPECT_EQ(items.at(retry.newItems.at(0)).handoffs, 3);
}

TEST_F(DispatcherTest, StalledRangeMovesUnlessNearlyDoneOrOnTheFallback) {
    context_.fallbackUrl = kFallback;
    const struct {
        const char* name;
        std::uint32_t silentMs;
        std::int64_t written;
        std::string url;
        bool moved;
    } cases[] = {
        {"silent for the stall time", 6000, 5000000, kA, true},
        {"silent 1 ms less", 5999, 5000000, kA, false},
        {"exactly 90 % written", 6000, 9000000, kA, true},
        {"past 90 % written", 7000, 9000001, kA, false},
        {"on the fallback", 60000, 1000000, kFallback, false},
    };
    for (const auto& c : cases) {
        context_.written = c.written;
        ItemTable items = Table({
            Item(0, 0, 400, 999, c.url, ItemState::Runing, 10, kNow - c.silentMs),
            Item(1, 1000, 1500, 1999, kB, ItemState::Runing, 700),
        });
        const DispatchResult result = Pass(items);
        if (!c.moved) {
            EXPECT_TRUE(result.newItems.empty()) << c.name;
            EXPECT_EQ(items.at(0).state, ItemState::Runing) << c.name;
            EXPECT_EQ(items.at(0).end, 999) << c.name;
            continue;
        }
        ASSERT_EQ(result.newItems, std::vector<std::int32_t>{2}) << c.name;
        EXPECT_EQ(items.at(0).state, ItemState::StopByDispatch) << c.name;
        EXPECT_EQ(items.at(0).end, 399) << c.name << ": the old connection keeps only what it wrote";
        EXPECT_EQ(items.at(2).start, 400) << c.name;
        EXPECT_EQ(items.at(2).end, 999) << c.name;
        EXPECT_EQ(items.at(2).url, kB) << c.name;
    }
}

TEST_F(DispatcherTest, StalledRangeWithNoOtherMirrorGoesToTheFallbackOrStays) {
    for (const bool haveFallback : {true, false}) {
        context_.fallbackUrl = haveFallback ? std::optional<std::string>(kFallback) : std::nullopt;
        ItemTable items = Table({Item(0, 0, 400, 999, kA, ItemState::Runing, 10, kNow - 8000)});
        const DispatchResult result = Pass(items);
        if (haveFallback) {
            ASSERT_EQ(result.newItems.size(), 1u);
            EXPECT_EQ(items.at(1).url, kFallback);
            ASSERT_EQ(result.fallbackEvents.size(), 1u);
            EXPECT_EQ(result.fallbackEvents[0].kind, FallbackKind::Stall);
            EXPECT_EQ(result.fallbackEvents[0].host, "a.example.org");
        } else {
            EXPECT_TRUE(result.newItems.empty());
            EXPECT_EQ(items.at(0).state, ItemState::Runing);
        }
    }
}

TEST_F(DispatcherTest, FinishedConnectionSplitsTheLargestRangeFromHalfARangeOf512000Bytes) {
    // Below 512000 bytes the tail takeover decides instead; it is left out here.
    context_.takeoverMinMs = UINT32_MAX;
    for (const std::int64_t remaining : {511999, 512000, 512001}) {
        ItemTable items = Table({
            Item(0, 0, 1000, 1000, kA, ItemState::Succeed, 900),
            Item(1, 2000, 2000, 2000 + remaining, kB, ItemState::Runing, 100),
            Item(2, 900000, 900000, 900100, kC, ItemState::Runing, 50),
        });
        const DispatchResult result = Pass(items);
        if (remaining < 512000) {
            EXPECT_TRUE(result.newItems.empty()) << remaining;
            continue;
        }
        ASSERT_EQ(result.newItems, std::vector<std::int32_t>{3}) << remaining;
        const std::int64_t half = remaining / 2;
        EXPECT_EQ(items.at(3).start, 2000 + half) << remaining;
        EXPECT_EQ(items.at(3).end, 2000 + remaining) << remaining;
        EXPECT_EQ(items.at(1).end, 2000 + half - 1) << remaining << ": the halves share no byte";
        EXPECT_EQ(items.at(3).url, kA) << "the fastest mirror other than the split range's";
        EXPECT_EQ(items.at(3).handoffs, 0);
    }
}

TEST_F(DispatcherTest, NoSplitWhileEveryConnectionIsBusy) {
    context_.connectionCount = 2;
    ItemTable items = Table({
        Item(0, 0, 1000, 999, kA, ItemState::Succeed, 900),
        Item(1, 1000, 1000, 9000000, kB, ItemState::Runing, 100),
        Item(2, 9000001, 9000001, 9999999, kC, ItemState::Runing, 100),
    });
    EXPECT_TRUE(Pass(items).newItems.empty());
}

TEST_F(DispatcherTest, SplitWithoutAnotherMeasuredMirrorUsesTheFallbackElseTheFinishedMirror) {
    for (const bool haveFallback : {true, false}) {
        context_.fallbackUrl = haveFallback ? std::optional<std::string>(kFallback) : std::nullopt;
        ItemTable items = Table({
            Item(0, 0, 1000, 999, kA, ItemState::Succeed, 0),
            Item(1, 1000, 1000, 3000000, kB, ItemState::Runing, 100),
        });
        const DispatchResult result = Pass(items);
        ASSERT_EQ(result.newItems.size(), 1u);
        EXPECT_EQ(items.at(2).url, haveFallback ? kFallback : kA);
        if (haveFallback) {
            ASSERT_EQ(result.fallbackEvents.size(), 1u);
            EXPECT_EQ(result.fallbackEvents[0].kind, FallbackKind::Split);
            EXPECT_EQ(result.fallbackEvents[0].host, "a.example.org") << "the finished connection's host";
        }
    }
}

TEST_F(DispatcherTest, IdleConnectionTakesOverTheTailOfTheRangeThatWillFinishLast) {
    context_.takeoverSilenceMs = 2000;
    context_.takeoverMinMs = 300;
    const struct {
        const char* name;
        std::int64_t remaining;  // bytes left to the slow range (item 1)
        std::uint32_t speed;     // its speed
        std::uint32_t silentMs;  // since its last data
        std::int64_t startedBy;  // bytes it has already (0: none yet)
        bool otherMirror;        // another mirror has delivered
        std::int64_t kept;       // bytes it keeps; -1: no takeover
    } cases[] = {
        // 400000 bytes at 100 kB/s take 4 s; the fast mirror does 900 kB/s: the
        // slow one keeps a tenth, so both end together.
        {"slow range", 400000, 100000, 0, 5000, true, 40000},
        {"silent range gives up all of it", 400000, 100000, 2000, 5000, true, 0},
        {"range that ends within 300 ms", 20000, 100000, 0, 5000, true, -1},
        {"range that just began", 400000, 0, 0, 0, true, -1},
        {"no other mirror delivers", 400000, 100000, 0, 5000, false, -1},
    };
    for (const auto& c : cases) {
        const std::int64_t start = 1000000;
        const std::int64_t current = start + c.startedBy;
        ItemTable items = Table({
            Item(0, 0, 1000, 999, c.otherMirror ? kA : kB, ItemState::Succeed, 900000),
            Item(1, start, current, current + c.remaining - 1, kB, ItemState::Runing, c.speed, kNow - c.silentMs),
            Item(2, 5000000, 5000000, 5000100, kC, ItemState::Runing, 0),  // one that just began
        });
        items[1].creationTick = c.startedBy > 0 ? kNow - 10000 : kNow;
        items[2].creationTick = kNow;
        const DispatchResult result = Pass(items);
        if (c.kept < 0) {
            EXPECT_TRUE(result.newItems.empty()) << c.name;
            EXPECT_EQ(items.at(1).end, current + c.remaining - 1) << c.name;
            continue;
        }
        ASSERT_EQ(result.newItems, std::vector<std::int32_t>{3}) << c.name;
        const DownloadItem& tail = items.at(3);
        EXPECT_EQ(tail.url, kA) << c.name;
        EXPECT_EQ(tail.start, current + c.kept) << c.name;
        EXPECT_EQ(tail.end, current + c.remaining - 1) << c.name;
        EXPECT_EQ(items.at(1).end, tail.start - 1) << c.name << ": each byte has one writer";
        EXPECT_EQ(items.at(1).state, c.kept == 0 ? ItemState::StopByDispatch : ItemState::Runing) << c.name;
        EXPECT_EQ(result.benched, c.kept == 0 ? std::vector<std::string>{kB} : std::vector<std::string>{})
            << c.name << ": a silent mirror is benched";
    }
}

TEST_F(DispatcherTest, TailIsCutWhereBothMirrorsEndTogetherAfterAllTheyCarry) {
    // A mirror's connections share what it can send: A's finished connection
    // (item 0) leaves its cap to A's running range, and B's ranges share B's.
    // Moving bytes between mirrors that will end together anyway only costs
    // requests (at their caps they would pass the same bytes back and forth).
    context_.takeoverSilenceMs = 2000;
    context_.takeoverMinMs = 300;
    context_.connectionCount = 5;
    const struct {
        const char* name;
        std::int64_t aRemaining;         // item 3, A's running range at 16 MB/s
        std::int64_t bRemaining;         // items 1 and 2 each
        std::uint32_t bSpeed;            // each of B's ranges
        bool bSecondRange;               // item 2 runs
        std::int32_t takenFrom;          // -1: nothing moves, nothing is split
        std::int64_t kept;
    } cases[] = {
        {"A will end with B once its other connection's share is its range's", 39000000, 10000000, 8000000, true, -1,
         0},
        {"B's other range alone outlasts both: this one gives up all of its rest", 3900000, 10000000, 1000000, true, 1,
         0},
        {"one range on B: cut where both end together", 3900000, 10000000, 1000000, false, 1, 421212},
        {"one range on B, over 50 times slower than A: it keeps none", 3900000, 10000000, 500000, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemTable items = Table({
            Item(0, 0, 1000, 999, kA, ItemState::Succeed, 16000000),
            Item(1, 100000000, 100000000, 100000000 + c.bRemaining - 1, kB, ItemState::Runing, c.bSpeed),
            Item(2, 200000000, 200000000, 200000000 + c.bRemaining - 1, kB, ItemState::Runing, c.bSpeed),
            Item(3, 300000000, 300000000, 300000000 + c.aRemaining - 1, kA, ItemState::Runing, 16000000),
        });
        if (!c.bSecondRange) {
            items.erase(2);
        }
        for (auto& [id, item] : items) {
            item.creationTick = kNow - 5000;
            item.start -= 1000;  // each has begun
        }
        const std::size_t before = items.size();
        const DispatchResult result = Pass(items);
        if (c.takenFrom < 0) {
            EXPECT_TRUE(result.newItems.empty());
            EXPECT_EQ(items.size(), before);
            continue;
        }
        ASSERT_EQ(result.newItems.size(), 1u);
        const DownloadItem& tail = items.at(result.newItems[0]);
        const DownloadItem& from = items.at(c.takenFrom);
        EXPECT_EQ(tail.url, kA);
        EXPECT_EQ(tail.start, from.current + c.kept);
        EXPECT_EQ(from.end, tail.start - 1);
    }
}

TEST_F(DispatcherTest, TailGoesFromTheSilentMirrorToOneThatDelivers) {
    // On a busy machine a healthy mirror's range can fall silent for the
    // takeover time while another of its connections has just finished a
    // range. Its tail must not go to a mirror that is silent too (which would
    // then be all that is left), and the healthy mirror is not benched.
    context_.takeoverSilenceMs = 2000;
    context_.takeoverMinMs = 300;
    const struct {
        const char* name;
        std::uint32_t finishedAgoMs;  // item 0 on mirror A ended this long ago
        int aSilentMs;                // item 1, A's running range; -1: A runs nothing
        std::uint32_t bSilentMs;      // item 2, on mirror B
        std::int32_t takenFrom;       // the item whose tail moves
        std::string to;
        std::vector<std::string> benched;
    } cases[] = {
        {"both silent: the silent mirror's range goes to the delivering one", 0, 2100, 2500, 2, kA, {kB}},
        {"the other mirror delivers: the silent range goes to it, its own mirror stays", 0, 2100, 0, 1, kB, {}},
        {"only the other mirror is silent", 0, 0, 2500, 2, kA, {kB}},
        {"a mirror that finished all its ranges long ago is idle, not silent", 5000, -1, 2500, 2, kA, {kB}},
    };
    for (const auto& c : cases) {
        ItemTable items = Table({
            Item(0, 0, 1000, 999, kA, ItemState::Succeed, 900000, kNow - c.finishedAgoMs),
            Item(1, 1000000, 1100000, 1399999, kA, c.aSilentMs < 0 ? ItemState::Succeed : ItemState::Runing, 900000,
                 kNow - static_cast<std::uint32_t>(std::max(c.aSilentMs, 0)) - c.finishedAgoMs),
            Item(2, 2000000, 2450000, 2799999, kB, ItemState::Runing, 900000, kNow - c.bSilentMs),
        });
        if (c.aSilentMs < 0) {
            items[1].current = items[1].end + 1;
        }
        items[1].creationTick = kNow - 10000;
        items[2].creationTick = kNow - 10000;
        const DispatchResult result = Pass(items);
        ASSERT_EQ(result.newItems, std::vector<std::int32_t>{3}) << c.name;
        EXPECT_EQ(items.at(3).url, c.to) << c.name;
        EXPECT_EQ(items.at(c.takenFrom).end, items.at(3).start - 1) << c.name << ": the tail is cut from this item";
        EXPECT_EQ(result.benched, c.benched) << c.name;
    }
}

TEST_F(DispatcherTest, ASecondSilentRangeBenchesItsMirrorWhileItsNewestRangeLooksFresh) {
    // B's range 1 delivered and then fell silent; range 2, which B began a
    // moment ago, got its first bytes at once (as a mirror that stalls after
    // the start of every answer sends them). One silence beside a fresh
    // range may be a busy machine; a second one within the stall time is the
    // mirror, and the fresh range must not keep it in play.
    context_.takeoverSilenceMs = 2000;
    context_.takeoverMinMs = 300;
    enum class Other { None, SilentOnB, SilentOnBButComplete, SilentOnC };
    const struct {
        const char* name;
        std::set<std::string> recentlySilent;
        Other other;  // item 3
        std::vector<std::string> benched;
    } cases[] = {
        {"the first silence: not benched", {}, Other::None, {}},
        {"a range of B fell silent within the stall time before", {kB}, Other::None, {kB}},
        {"another range of B is silent now", {}, Other::SilentOnB, {kB}},
        {"another range of B has all its bytes, only its connection lingers", {}, Other::SilentOnBButComplete, {}},
        {"a silence of another mirror says nothing about B", {kC}, Other::SilentOnC, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context_.recentlySilent = c.recentlySilent;
        ItemTable items = Table({
            Item(0, 0, 1000, 999, kA, ItemState::Succeed, 900000),
            Item(1, 1000000, 1100000, 1499999, kB, ItemState::Runing, 900000, kNow - 2100),
            Item(2, 3000000, 3100000, 3499999, kB, ItemState::Runing, 900000, kNow - 300),
        });
        items[1].creationTick = kNow - 10000;
        items[2].creationTick = kNow - 400;
        if (c.other != Other::None) {
            DownloadItem other = Item(3, 5000000, 5050000, 5099999, c.other == Other::SilentOnC ? kC : kB,
                                      ItemState::Runing, 900000, kNow - 2050);
            other.creationTick = kNow - 10000;
            if (c.other == Other::SilentOnBButComplete) {
                other.current = other.end + 1;
            }
            items[3] = other;
        }
        const std::int32_t tail = static_cast<std::int32_t>(items.size());
        const DispatchResult result = Pass(items);
        ASSERT_EQ(result.newItems, std::vector<std::int32_t>{tail});
        EXPECT_EQ(items.at(tail).url, kA);
        EXPECT_EQ(items.at(tail).start, 1100000) << "the silent range gives up all of its rest";
        EXPECT_EQ(result.benched, c.benched);
        EXPECT_EQ(result.silent, std::vector<std::string>{kB}) << "its silence is remembered either way";
    }
}

TEST_F(DispatcherTest, MirrorsThatFailedOrStalledAreNotChosenUntilTheyDeliverAgain) {
    // A was the fastest but just failed a range, and so did B: both ranges go
    // to C, the one mirror still delivering, not back to a dead one.
    context_.fallbackUrl = kFallback;
    context_.connectionCount = 3;  // no split or takeover in this pass
    ItemTable items = Table({
        Item(0, 0, 500, 999, kA, ItemState::Fail),
        Item(1, 1000, 1500, 1999, kB, ItemState::Fail),
        Item(2, 2000, 3000, 2999, kA, ItemState::Succeed, 90000),
        Item(3, 3000, 3100, 9999, kC, ItemState::Runing, 100),
    });
    const DispatchResult result = Pass(items);
    ASSERT_EQ(result.newItems, (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(items.at(4).url, kC);
    EXPECT_EQ(items.at(5).url, kC);
    EXPECT_EQ(result.benched, (std::vector<std::string>{kA, kB}));

    // With every mirror benched, only the fallback is left.
    context_.benched = {kA, kB, kC};
    items[4].state = ItemState::Fail;
    items[4].speed = 0;
    const DispatchResult next = Pass(items);
    ASSERT_FALSE(next.failed);
    EXPECT_EQ(items.at(next.newItems.at(0)).url, kFallback);
}

TEST_F(DispatcherTest, FailedRangeWithEveryMirrorBenchedGoesBackToOneThatServedDataWithinTheStallTime) {
    // Near the end of a download B's last connection dropped once (benched,
    // and no connection of B left to clear it) and now A's range fails: B
    // served data a moment ago, so it takes the range rather than the whole
    // download failing. A mirror silent for the stall time and a mirror that
    // never served a byte are no such resort, nor is the failing mirror A,
    // however fresh its other connection.
    context_.fallbackUrl = std::nullopt;
    context_.connectionCount = 2;  // no split or takeover in this pass
    const struct {
        const char* name;
        std::uint32_t bLastData;
        std::int64_t bCurrent;
        std::set<std::string> benched;
        std::optional<std::string> fallback;
        std::optional<std::string> taker;  // none: the download fails
    } cases[] = {
        {"B served 1 s ago", kNow - 1000, 1999, {kA, kB}, std::nullopt, kB},
        {"B served just before the stall time", kNow - 5999, 1999, {kA, kB}, std::nullopt, kB},
        {"B silent for the stall time", kNow - 6000, 1999, {kA, kB}, std::nullopt, std::nullopt},
        {"B never served a byte", kNow - 1000, 1000, {kA, kB}, std::nullopt, std::nullopt},
        {"a fallback comes first", kNow - 1000, 1999, {kA, kB}, kFallback, kFallback},
    };
    for (const auto& c : cases) {
        context_.benched = c.benched;
        context_.fallbackUrl = c.fallback;
        ItemTable items = Table({
            Item(0, 0, 500, 999, kA, ItemState::Fail),
            Item(1, 1000, c.bCurrent, 1999, kB, ItemState::Succeed, 80000, c.bLastData),
            Item(2, 2000, 2600, 2999, kA, ItemState::Runing, 90000),
        });
        const DispatchResult result = Pass(items);
        if (!c.taker) {
            EXPECT_TRUE(result.failed) << c.name;
            EXPECT_EQ(result.error, kDispatchFailError) << c.name;
            continue;
        }
        ASSERT_FALSE(result.failed) << c.name;
        ASSERT_EQ(result.newItems.size(), 1u) << c.name;
        const DownloadItem& moved = items.at(result.newItems[0]);
        EXPECT_EQ(moved.url, *c.taker) << c.name;
        EXPECT_EQ(moved.start, 500) << c.name;
        EXPECT_EQ(moved.end, 999) << c.name;
        EXPECT_EQ(moved.handoffs, 1) << c.name;
    }
}

TEST(DispatcherBestUrl, SpeedsAgeOnceAMirrorStopsDelivering) {
    constexpr std::uint32_t now = 100000;
    const struct {
        const char* name;
        std::uint32_t fastSilentMs;  // since the fast mirror's last data
        std::set<std::string> benched;
        std::optional<std::string> best;
    } cases[] = {
        {"fresh: the faster wins", 1000, {}, kA},
        {"ten seconds silent counts a tenth", 10000, {}, kB},
        {"a benched mirror is never chosen", 0, {kA}, kB},
        {"nothing left", 0, {kA, kB}, std::nullopt},
    };
    for (const auto& c : cases) {
        const ItemTable items = Table({
            Item(0, 0, 9, 9, kA, ItemState::Succeed, 5000, now - c.fastSilentMs),
            Item(1, 0, 5, 9, kB, ItemState::Runing, 800, now),
        });
        EXPECT_EQ(Dispatcher::BestUrl(items, nullptr, now, c.benched), c.best) << c.name;
    }
    EXPECT_EQ(Dispatcher::AgedSpeed(Item(0, 0, 0, 9, kA, ItemState::Runing, 800, now + 5), now), 800u)
        << "a tick taken just after now counts as fresh";
}

TEST(DispatcherBestUrl, FastestMeasuredItemWinsFirstInIdOrderOnATie) {
    const ItemTable items = Table({
        Item(0, 0, 0, 9, kA, ItemState::Fail, 9999),        // failed items are not asked
        Item(1, 0, 0, 9, kB, ItemState::StopByDispatch, 300),
        Item(2, 0, 0, 9, kC, ItemState::Succeed, 300),
        Item(3, 0, 0, 9, kA, ItemState::Replaced, 9999),
    });
    EXPECT_EQ(Dispatcher::BestUrl(items, nullptr), kB);
    EXPECT_EQ(Dispatcher::BestUrl(items, &kB), kC);
    // Its whole range in before the error (a transfer ended where its range
    // was cut): the mirror served, so it is asked even before a pass stops it.
    ItemTable servedInFull = items;
    servedInFull[0].current = 10;
    EXPECT_EQ(Dispatcher::BestUrl(servedInFull, nullptr), kA);
    const ItemTable unmeasured = Table({Item(0, 0, 0, 9, kA, ItemState::Runing, 0), Item(1, 0, 0, 9, kB,
                                                                                        ItemState::Runing, 0)});
    EXPECT_EQ(Dispatcher::BestUrl(unmeasured, &kA), std::nullopt) << "every other item has speed 0";
}

}  // namespace
