// What the engine owes its owner whatever happens: an owner's callback may
// call back into it, a stop ends even a hanging mirror check at once, memory
// does not grow with the connections a download makes, and nothing looks
// busy once the end event has been sent.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "download/DownloadFixture.h"
#include "support/LogCapture.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST_F(EngineRun, CallbackThatDestroysOrRestartsTheEngineIsRefusedAndLogged) {
    MakePayload(8 * kMiB);
    AddMirror("127.0.0.2", Rate(2000000));
    AddMirror("127.0.0.3", Rate(2000000));
    const std::string manifest = ManifestText(payload_, Urls());
    LogCapture log;

    // Restart: refused, and the download it was asked from goes on to its end.
    {
        DownloaderCurl engine(config_);
        std::atomic<HRESULT> restart{S_OK};
        std::atomic<bool> asked{false};
        engine.SetNotify([&](std::int32_t event, std::int32_t a, std::int32_t b) {
            if (event == kEventProgress && !asked.exchange(true)) {
                restart = engine.DownloadByCfgData(manifest.data(), manifest.size(), target_);
            }
            return events_.Notify()(event, a, b);
        });
        ASSERT_EQ(engine.DownloadByCfgData(manifest.data(), manifest.size(), target_), S_OK);
        ASSERT_TRUE(events_.WaitForEnd());
        EXPECT_EQ(restart.load(), E_FAIL);
        EXPECT_EQ(events_.FirstEnd().event, kEventFinished) << engine.GetErrorName();
        EXPECT_TRUE(log.Contains("DownloaderCurl : a start from inside its own event callback is refused.\n"));
    }
    EXPECT_EQ(events_.EndCount(), 1);

    // Destroy: refused on the callback's thread; the engine stops, says no
    // more and is released elsewhere, with no thread left in freed memory.
    std::atomic<int> afterDelete{0};
    std::atomic<bool> deleted{false};
    IDownloader* downloader = nullptr;
    ASSERT_TRUE(CreateDownloader(&downloader, config_));
    downloader->SetNotify([&](std::int32_t event, std::int32_t, std::int32_t) {
        if (deleted) {
            ++afterDelete;
        } else if (event == kEventProgress) {
            deleted = true;
            delete downloader;
        }
        return 0;
    });
    ASSERT_EQ(downloader->DownloadByCfgData(manifest.data(), manifest.size(), dir_.Path("second/setup.exe")), S_OK);
    ASSERT_TRUE(WaitUntil(
        [&log] {
            return log.Contains("DownloaderCurl : destroying the downloader from inside its own event callback is refused.\n");
        },
        10000));
    // Stopped and released on the reaper's thread once its own threads have ended.
    EXPECT_TRUE(WaitUntil(
        [&log] { return log.Contains("DownloaderCurl : the engine destroyed from its callback is released.\n"); },
        10000));
    EXPECT_EQ(afterDelete.load(), 0) << "an owner that is gone hears nothing more";
}

TEST_F(EngineRun, StopEndsAHangingMirrorCheckAtOnce) {
    MakePayload(kMiB);
    // The reachability page never answers, and the probe would wait 30 s for it.
    config_.probeTimeoutMs = 30000;
    MirrorServerOptions options;
    options.address = "127.0.0.2";
    options.file = source_;
    options.name = "payload.bin";
    options.faults.noFlag = true;
    options.accessLog = dir_.Path("access.log");
    MirrorServer mirror;
    ASSERT_TRUE(mirror.Start(options));
    const std::string manifest = ManifestText(payload_, {mirror.Url()});
    const auto pageRequests = [&options] {
        const std::string text = TempDir::ReadFile(options.accessLog);
        std::size_t count = 0;
        for (std::size_t at = text.find("/flag.php"); at != std::string::npos; at = text.find("/flag.php", at + 1)) {
            ++count;
        }
        return count;
    };
    for (const char* how : {"StopDownload", "destruction"}) {
        events_.Clear();
        const std::size_t asked = pageRequests();
        Start(manifest);
        ASSERT_TRUE(WaitUntil([&] { return pageRequests() > asked; }, 10000)) << how;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well inside the page's wait
        const Clock::time_point before = Clock::now();
        if (std::string(how) == "StopDownload") {
            engine_->StopDownload();
            EXPECT_FALSE(engine_->IsDownloading()) << how;
        }
        engine_.reset();  // joins the loader thread that runs the check
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
        EXPECT_LT(took.count(), 500) << how;
        EXPECT_EQ(events_.EndCount(), 1) << how;
        EXPECT_EQ(events_.FirstEnd().event, kEventFailed) << how;
    }
}

TEST_F(EngineRun, MemoryStaysFlatInTheConnectionsADownloadMakes) {
    if (mallinfo2().uordblks == 0) {
        GTEST_SKIP() << "this allocator does not report its heap (a sanitizer build)";
    }
    MakePayload(32 * kMiB);
    // Slow mirrors make the idle connections take over their ranges: each of
    // their four first ranges is taken over at least once, beside the eight
    // first connections.
    AddMirror("127.0.0.2");
    AddMirror("127.0.0.3");
    AddMirror("127.0.0.4", Rate(3000000));
    AddMirror("127.0.0.5", Rate(3000000));
    const std::string manifest = ManifestText(payload_, Urls());
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    Run(manifest);
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    // Let the last connection threads let go of what they hold.
    ASSERT_TRUE(WaitUntil(
        [this] {
            for (const auto& [id, item] : Items()) {
                if (item.hasTransfer) {
                    return false;
                }
            }
            return true;
        },
        5000));
    const std::size_t items = Items().size();
    const std::size_t after = mallinfo2().uordblks;
    ASSERT_GE(items, 12u) << "the download did not make the connections this test is about";
    // A connection's write buffer alone is 512 KiB: kept after its end, they
    // would add up to several times this bound.
    EXPECT_LT(after > before ? after - before : 0, 3u * kMiB) << items << " connections";
    Finish();
}

TEST_F(EngineRun, NoItemIsRunningOnceTheEndEventIsSent) {
    MakePayload(4 * kMiB);
    AddMirror("127.0.0.2", CloseAfter(60000));
    AddMirror("127.0.0.3", CloseAfter(60000));
    engine_ = std::make_unique<DownloaderCurl>(config_);
    std::vector<std::int32_t> runningAtEnd;
    std::atomic<bool> ended{false};
    // The callback is called without the engine's lock: it may read the engine.
    engine_->SetNotify([&](std::int32_t event, std::int32_t a, std::int32_t b) {
        if ((event == kEventFailed || event == kEventFinished) && !ended) {
            DownloadSnapshot snapshot;
            engine_->GetDownloadInfo(snapshot);
            for (const auto& [id, item] : snapshot.items) {
                if (item.state == ItemState::Runing) {
                    runningAtEnd.push_back(id);
                }
            }
            ended = true;
        }
        return events_.Notify()(event, a, b);
    });
    manifest_ = ManifestText(payload_, Urls());
    ASSERT_EQ(engine_->DownloadByCfgData(manifest_.data(), manifest_.size(), target_), S_OK);
    ASSERT_TRUE(events_.WaitForEnd());
    EXPECT_EQ(events_.FirstEnd().event, kEventFailed);
    EXPECT_EQ(engine_->GetErrorName(), "DispatchFailError");
    EXPECT_TRUE(runningAtEnd.empty()) << runningAtEnd.size() << " items still running, the first " << runningAtEnd[0];
    for (const auto& [id, item] : Items()) {
        EXPECT_NE(item.state, ItemState::Runing) << "item " << id;
    }
    Finish();
}

}  // namespace
