// The end of a download against mirrors that slow down, stall or die: the
// idle connections take over what is left, and ranges never go back to a
// mirror that failed until it delivers again.
#include <gtest/gtest.h>

#include <chrono>

#include "download/DownloadFixture.h"
#include "platform/Tick.h"
#include "support/LogCapture.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST_F(EngineRun, StallInTheLastTenPercentIsTakenOverWithinSixSeconds) {
    config_ = FastConfig();
    config_.stallTimeMs = kStallTimeMs;
    config_.dispatchIntervalMs = kDispatchIntervalMs;
    config_.takeoverSilenceMs = kTakeoverSilenceMs;
    MakePayload(8 * kMiB);
    AddMirror("127.0.0.2");
    // Every answer of this mirror stops for 40 s after 450000 bytes: by then
    // the idle connections have split its ranges down to their last 300 KB,
    // more than 90 % of the file is in, and the stall rule spares the rest.
    MirrorServer* stalling = AddMirror("127.0.0.3", StallAfter(450000, 40));
    LogCapture log;
    const Clock::time_point start = Clock::now();
    RunWithAllMirrors();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName() << "\n" << log.Text();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    EXPECT_LT(took.count(), 7000) << "the low-speed limit would have ended it only after the stall time and more\n"
                                  << log.Text();
    bool takenOver = false;
    for (const std::string& line : log.lines()) {
        takenOver = takenOver || line.find(" takes over bytes ") != std::string::npos;
    }
    EXPECT_TRUE(takenOver);
    for (const DownloadItem& item : ItemsOn(Items(), stalling->Url())) {
        EXPECT_LE(item.current, item.end + 1) << "item " << item.id;
    }
    Finish();
}

TEST_F(EngineRun, RangesOfDeadMirrorsGoToALiveMirrorOrTheFallbackAtOnce) {
    MakePayload(12 * kMiB);
    MirrorServer* fast = AddMirror("127.0.0.2", Rate(4000000));
    MirrorServer* second = AddMirror("127.0.0.3", Rate(1500000));
    MirrorServer* fallback = AddMirror("127.0.0.4", Rate(1500000));
    config_.fallbackMainHost = fallback->Host();
    const std::string fastUrl = fast->Url();
    const std::string secondUrl = second->Url();
    Start(ManifestText(payload_, Urls()));
    const auto written = [this] {
        DownloadSnapshot snapshot;
        engine_->GetDownloadInfo(snapshot);
        return snapshot.bytesWritten;
    };
    ASSERT_TRUE(WaitUntil([&] { return written() > static_cast<std::int64_t>(2 * kMiB); }, 20000));
    fast->Stop();
    ASSERT_TRUE(WaitUntil([&] { return written() > static_cast<std::int64_t>(5 * kMiB); }, 20000));
    second->Stop();
    ASSERT_TRUE(events_.WaitForEnd(30000));
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    const ItemTable items = Items();
    for (const std::string& dead : {fastUrl, secondUrl}) {
        // The first failure on the dead mirror benches it for good.
        std::uint32_t firstFailure = 0;
        bool failed = false;
        for (const DownloadItem& item : ItemsOn(items, dead)) {
            if ((item.state == ItemState::Replaced || item.state == ItemState::Fail) && item.current <= item.end &&
                (!failed || static_cast<std::int32_t>(item.endTick - firstFailure) < 0)) {
                firstFailure = item.endTick;
                failed = true;
            }
        }
        ASSERT_TRUE(failed) << dead;
        for (const DownloadItem& item : ItemsOn(items, dead)) {
            EXPECT_LE(static_cast<std::int32_t>(item.creationTick - firstFailure), 0)
                << "item " << item.id << " went to " << dead << " after it had died";
        }
    }
    EXPECT_FALSE(ItemsOn(items, fallback->Url()).empty());
    Finish();
}

// Every mirror dies in the middle: the download fails soon, without handing
// the ranges back and forth between dead mirrors many times over.
TEST_F(EngineRun, WhenEveryMirrorDiesTheDownloadFailsWithoutBouncingRanges) {
    MakePayload(24 * kMiB);
    MirrorServer* first = AddMirror("127.0.0.2", Rate(3000000));
    MirrorServer* second = AddMirror("127.0.0.3", Rate(3000000));
    Start(ManifestText(payload_, Urls()));
    ASSERT_TRUE(WaitUntil(
        [this] {
            DownloadSnapshot snapshot;
            engine_->GetDownloadInfo(snapshot);
            return snapshot.bytesWritten > static_cast<std::int64_t>(2 * kMiB);
        },
        20000));
    first->Stop();
    second->Stop();
    ASSERT_TRUE(events_.WaitForEnd(30000));
    EXPECT_EQ(events_.FirstEnd().event, kEventFailed);
    EXPECT_EQ(engine_->GetErrorName(), "DispatchFailError");
    // The four first ranges and the ranges split off on the way, each handed
    // on about once to the other dead mirror: not the dozens of items
    // (49 and 56 in two runs) of ranges bounced between dead mirrors.
    EXPECT_LE(Items().size(), 20u);
    Finish();
}

}  // namespace
