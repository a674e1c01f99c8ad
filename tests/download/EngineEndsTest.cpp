// How a start ends when the thread that ends it is not the one that owns it:
// a disk write that fails on a connection thread, a stop from the owner's
// thread at the same moment, and getters read from yet another thread all
// the while, across starts that finish, stop and fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <thread>

#include "download/DownloadFixture.h"

namespace {

// Lowers this process's file size limit: every write at or beyond the limit
// fails (EFBIG), also inside a file already that long, as a full disk would.
// Set once the download file exists at its full size (creating it would fail).
class FileSizeLimit {
public:
    void Set(rlim_t bytes) {
        if (set_.exchange(true)) {
            return;
        }
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        if (set_) {
            ::setrlimit(RLIMIT_FSIZE, &old_);
            ::signal(SIGXFSZ, oldSignal_);
        }
    }
    bool IsSet() const { return set_; }

private:
    std::atomic<bool> set_{false};
    rlimit old_{};
    sighandler_t oldSignal_ = SIG_DFL;
};

// Every item whose transfer started has exactly one item-ended event, and none follows the end event.
void ExpectOneItemEndedEachBeforeTheEnd(const std::vector<EventRecorder::Event>& events, const ItemTable& items) {
    std::map<std::int32_t, int> ended;
    bool afterEnd = false;
    for (const EventRecorder::Event& event : events) {
        if (event.event == kEventFailed || event.event == kEventFinished) {
            afterEnd = true;
        } else if (event.event == kEventItemEnded) {
            EXPECT_FALSE(afterEnd) << "item " << event.a << " ended after the download's end event";
            ++ended[event.a];
        }
    }
    for (const auto& [id, item] : items) {
        EXPECT_EQ(ended[id], 1) << "item " << id;
    }
}

TEST_F(EngineRun, AFailedDiskWriteEndsTheDownloadOnceAlsoWhenAStopComesAtTheSameMoment) {
    const struct {
        const char* name;
        bool stop;
    } cases[] = {{"the failed write alone", false},
                 {"a stop while writes fail", true},
                 {"a stop while writes fail, again", true},
                 {"a stop while writes fail, a third time", true}};
    MakePayload(8 * kMiB, 5);
    AddMirror("127.0.0.2", Rate(2000000));
    AddMirror("127.0.0.3", Rate(2000000));
    const std::string manifest = ManifestText(payload_, Urls());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events_.Clear();
        ::unlink(target_.c_str());  // each round fetches from the start
        FileSizeLimit limit;
        engine_ = std::make_unique<DownloaderCurl>(config_);
        const DownloadNotify record = events_.Notify();
        engine_->SetNotify([&limit, record](std::int32_t event, std::int32_t a, std::int32_t b) {
            if (event == kEventProgress) {
                limit.Set(3 * kMiB);  // the ranges beyond 3 MiB cannot be written from now on
            }
            return record(event, a, b);
        });
        ASSERT_EQ(engine_->DownloadByCfgData(manifest.data(), manifest.size(), target_), S_OK);
        ASSERT_TRUE(WaitUntil([&limit] { return limit.IsSet(); }, 20000));
        if (c.stop) {
            engine_->StopDownload();
            EXPECT_FALSE(engine_->IsDownloading());
            EXPECT_EQ(engine_->GetDownloadStatus(), DownloadStatus::Failed);
            EXPECT_EQ(events_.EndCount(), 1) << "the end event is delivered before StopDownload returns";
        }
        ASSERT_TRUE(events_.WaitForEnd(30000));
        EXPECT_EQ(events_.FirstEnd().event, kEventFailed);
        EXPECT_EQ(engine_->GetDownloadStatus(), DownloadStatus::Failed);
        if (!c.stop) {
            EXPECT_EQ(engine_->GetErrorName(), "DownloadExeError");
            EXPECT_EQ(engine_->GetFailureFacts().fileError, EFBIG);
        } else {
            EXPECT_TRUE(engine_->GetErrorCode() == kNoError || engine_->GetErrorCode() == kDownloadExeError)
                << engine_->GetErrorName();
        }
        const ItemTable items = Items();
        for (const auto& [id, item] : items) {
            EXPECT_NE(item.state, ItemState::Runing) << "item " << id;
        }
        Finish();  // joins every thread: a late event would show now
        EXPECT_EQ(events_.EndCount(), 1);
        ExpectOneItemEndedEachBeforeTheEnd(events_.Events(), items);
    }
}

// What a getter returns is one moment of one start: the counters never run
// ahead of the item table they come with, and no item is past its range.
void ExpectConsistent(const DownloadSnapshot& snapshot, std::atomic<int>& faults) {
    std::int64_t claimed = 0;
    for (const auto& [id, item] : snapshot.items) {
        if (item.id != id || item.current < item.start || item.current > item.end + 1) {
            ++faults;
        }
        claimed += item.current - item.start;
    }
    // Bytes are claimed by an item before they are written.
    if (snapshot.bytesWritten > snapshot.totalSize || snapshot.bytesWritten > claimed) {
        ++faults;
    }
}

TEST_F(EngineRun, GettersReadFromAnotherThreadAcrossStartsThatFinishStopAndFailSeeOneMomentEach) {
    MakePayload(6 * kMiB, 9);
    AddMirror("127.0.0.2", Rate(4000000));
    AddMirror("127.0.0.3", Rate(4000000));
    const std::string usable = ManifestText(payload_, Urls());
    const std::string unusable = ManifestText(payload_, {"http://127.0.0.1:1/download/payload.bin"});
    DownloaderCurl engine(config_);
    EventRecorder* current = nullptr;
    std::mutex currentMutex;
    engine.SetNotify([&](std::int32_t event, std::int32_t a, std::int32_t b) {
        std::lock_guard lock(currentMutex);
        return current != nullptr ? current->Notify()(event, a, b) : 0;
    });

    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!done) {
            DownloadSnapshot snapshot;
            engine.GetDownloadInfo(snapshot);
            ExpectConsistent(snapshot, faults);
            engine.GetDownloadStatus();
            engine.GetErrorCode();
            engine.GetLastFailLink();
            engine.GetRepairLink();
            engine.GetCurlError();
            engine.GetAllUrlCfg();
            engine.GetUsedUrlCfg();
            engine.GetFallbackEvents();
            engine.IsUsingFallback();
            engine.GetFailureFacts();
            engine.GetMirrorTraffic();
            ++reads;
        }
    });

    const struct {
        const char* name;
        const std::string* manifest;
        bool stop;
        DownloadStatus status;
        std::int32_t error;
    } rounds[] = {
        {"finishes", &usable, false, DownloadStatus::Finished, kNoError},
        {"stopped mid-way", &usable, true, DownloadStatus::Failed, kNoError},
        {"no usable mirror", &unusable, false, DownloadStatus::Failed, kDownloadCheckUrlError},
        {"finishes again", &usable, false, DownloadStatus::Finished, kNoError},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        ::unlink(target_.c_str());
        EventRecorder events;
        {
            std::lock_guard lock(currentMutex);
            current = &events;
        }
        ASSERT_EQ(engine.DownloadByCfgData(round.manifest->data(), round.manifest->size(), target_), S_OK);
        if (round.stop) {
            ASSERT_TRUE(WaitUntil(
                [&engine] {
                    DownloadSnapshot snapshot;
                    engine.GetDownloadInfo(snapshot);
                    return snapshot.bytesWritten > static_cast<std::int64_t>(kMiB);
                },
                20000));
            engine.StopDownload();
            EXPECT_FALSE(engine.IsDownloading());
        }
        ASSERT_TRUE(events.WaitForEnd(30000));
        EXPECT_EQ(engine.GetDownloadStatus(), round.status);
        EXPECT_EQ(engine.GetErrorCode(), round.error) << engine.GetErrorName();
        DownloadSnapshot snapshot;
        engine.GetDownloadInfo(snapshot);
        for (const auto& [id, item] : snapshot.items) {
            EXPECT_NE(item.state, ItemState::Runing) << "item " << id;
        }
        {
            std::lock_guard lock(currentMutex);
            current = nullptr;
        }
        EXPECT_EQ(events.EndCount(), 1);
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(faults.load(), 0) << "of " << reads.load() << " reads";
}

}  // namespace
