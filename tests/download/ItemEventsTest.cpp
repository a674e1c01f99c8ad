// Every item whose transfer started gets exactly one item-ended event, and
// none comes after the download's end event, also when the download ends
// while transfers still run.
#include <gtest/gtest.h>

#include <map>

#include "download/DownloadFixture.h"

namespace {

TEST_F(EngineRun, EveryStartedItemGetsOneItemEndedEventBeforeTheEnd) {
    const struct {
        const char* name;
        bool stop;  // else: the only mirror serves a wrong first block, so the download fails at once
    } cases[] = {{"stopped by the owner", true}, {"failed while other ranges still run", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mirrors_.clear();
        events_.Clear();
        MakePayload(8 * kMiB, 21);
        MirrorServerFaults faults = Rate(1500000);
        if (!c.stop) {
            faults.corruptSpans.push_back({5, 1});
        }
        AddMirror("127.0.0.2", faults);
        if (c.stop) {
            AddMirror("127.0.0.3", Rate(1500000));
        }
        Start(ManifestText(payload_, Urls()));
        if (c.stop) {
            ASSERT_TRUE(WaitUntil(
                [this] {
                    DownloadSnapshot snapshot;
                    engine_->GetDownloadInfo(snapshot);
                    return snapshot.bytesWritten > static_cast<std::int64_t>(kMiB);
                },
                20000));
            engine_->StopDownload();
        }
        ASSERT_TRUE(events_.WaitForEnd(30000));
        const ItemTable items = Items();
        Finish();
        std::map<std::int32_t, int> ended;
        bool afterEnd = false;
        for (const EventRecorder::Event& event : events_.Events()) {
            if (event.event == kEventFailed || event.event == kEventFinished) {
                afterEnd = true;
            } else if (event.event == kEventItemEnded) {
                EXPECT_FALSE(afterEnd) << "item " << event.a << " ended after the download's end event";
                ++ended[event.a];
            }
        }
        ASSERT_FALSE(items.empty());
        for (const auto& [id, item] : items) {
            EXPECT_EQ(ended[id], 1) << "item " << id;
        }
    }
}

}  // namespace

namespace {

// The bytes of an item's transfer are counted (the progress event) before
// its item-ended event, and every byte before Finished: a listener that
// adds up what has ended never sees more than was reported written. Mirrors
// of different speed make the idle connections split and take over ranges
// that are still being fetched.
TEST_F(EngineRun, ProgressCoversTheBytesOfEveryEndedItemAndOnlyGrows) {
    MakePayload(12 * kMiB, 33);
    AddMirror("127.0.0.2");
    AddMirror("127.0.0.3", Rate(3000000));
    AddMirror("127.0.0.4", Rate(800000));
    RunWithAllMirrors();
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    const ItemTable items = Items();
    Finish();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);

    std::int64_t reported = 0;
    std::int64_t ended = 0;
    bool finished = false;
    for (const EventRecorder::Event& event : events_.Events()) {
        ASSERT_FALSE(finished) << "event " << event.event << " after Finished";
        if (event.event == kEventProgress) {
            EXPECT_GE(event.a, reported) << "progress went back";
            EXPECT_EQ(event.b, static_cast<std::int32_t>(payload_.bytes.size()));
            reported = event.a;
        } else if (event.event == kEventItemEnded) {
            const DownloadItem& item = items.at(event.a);
            ended += item.current - item.start;
            EXPECT_LE(ended, reported) << "item " << event.a << " ended before its bytes were counted";
        } else if (event.event == kEventFinished) {
            finished = true;
            EXPECT_EQ(reported, static_cast<std::int64_t>(payload_.bytes.size())) << "Finished before the last bytes";
        }
    }
    EXPECT_TRUE(finished);
}

}  // namespace
