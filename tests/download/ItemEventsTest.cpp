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
