// The engine end to end against local mirrors: each test declares its mirrors'
// faults and checks the file on disk, the one end event and the report facts.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "download/DownloadFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Three plain mirrors share one payload whose size, 5 MiB plus 12345 bytes, is not a whole number
// of kMiB. The run must write that payload exactly and end with one Finished event and no error.
TEST_F(EngineRun, ThreeMirrorsTwoConnectionsEachWriteTheVerifiedFile) {
    MakePayload(5 * kMiB + 12345);
    AddMirror("127.0.0.2");
    AddMirror("127.0.0.3");
    AddMirror("127.0.0.4");
    RunWithAllMirrors();

    EXPECT_EQ(events_.FirstEnd().event, kEventFinished);
    EXPECT_EQ(engine_->GetDownloadStatus(), DownloadStatus::Finished);
    EXPECT_EQ(engine_->GetErrorName(), "NoError");
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    const ItemTable items = Items();
    // ASSERT_GE rather than EQ, because splits or hand-offs may add items after the first six. The
    // first six ids must still be present and numbered from zero.
    ASSERT_GE(items.size(), 6u);
    for (std::int32_t id = 0; id < 6; ++id) {
        EXPECT_EQ(items.at(id).id, id);
    }
    EXPECT_EQ(engine_->GetUsedUrlCfg().size(), 3u);
    EXPECT_FALSE(engine_->IsUsingFallback());
    EXPECT_EQ(engine_->GetFallbackKilobytes(), 0.0);
    // Per-mirror traffic is summed in whole kilobytes, so each of the three mirrors may lose a
    // fraction. The payload is 5255225 bytes, about 5132.06 KiB, and the tolerance of 3 covers up
    // to three such fractions.
    std::int64_t kilobytes = 0;
    for (const MirrorTraffic& traffic : engine_->GetMirrorTraffic()) {
        kilobytes += traffic.kilobytes;
    }
    EXPECT_NEAR(static_cast<double>(kilobytes), static_cast<double>(payload_.bytes.size()) / 1024.0, 3.0);
    EXPECT_GT(events_.CountOf(kEventProgress), 0);
    Finish();
}





TEST_F(EngineRun, FileAlreadyCompleteIsNotFetchedAgain) {
    MakePayload(kMiB + 1);
    // This is the file the engine checks before fetching. The Finished end with kNoNeedDownload,
    // and no items, shows it was found complete.
    dir_.WriteFile("Downloads/Mirvak/Serac Studio/setup.exe", payload_.bytes);
    // A mirror that would fail the test if it were asked anything.
    Run(ManifestText(payload_, {"http://127.0.0.1:1/download/payload.bin"}));
    const EventRecorder::Event end = events_.FirstEnd();
    EXPECT_EQ(end.event, kEventFinished);
    // The end carries (0, 1) here, unlike the (0, 0) that the early failures in the next test
    // send.
    EXPECT_EQ(end.a, 0);
    EXPECT_EQ(end.b, 1);
    EXPECT_EQ(engine_->GetDownloadStatus(), DownloadStatus::Finished);
    EXPECT_EQ(engine_->GetErrorCode(), kNoNeedDownload);
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(engine_->GetAllUrlCfg().empty()) << "no mirror was examined";
    Finish();
}

// Every way a start can end before a byte is fetched sends exactly one Failed
// event with (0, 0) and leaves the engine idle.
TEST_F(EngineRun, EveryEarlyEndingSendsOneFailedEvent) {
    // The mirror's HEAD answer announces 999 bytes for a 1000-byte file, so the size check rejects
    // it. Only the last case below relies on it.
    MakePayload(1000);
    auto mirror = StartMirror("127.0.0.2", source_, [] {
        MirrorServerFaults faults;
        faults.headLength = 999;  // announces another file: unusable
        return faults;
    }());
    ASSERT_TRUE(mirror);
    const std::string usable = ManifestText(payload_, {"http://127.0.0.1:1/download/payload.bin"});
    const struct {
        const char* name;
        std::string manifest;
        DownloadStatus status;
        DownloadError error;
    } cases[] = {
        {"not XML", "this is not a manifest", DownloadStatus::Failed, kConfigLoadError},
        {"version 2", ManifestText(payload_, {mirror->Url()}, "2"), DownloadStatus::ConfigRejected,
         kNeedUpdateDownload},
        {"size missing", "<download version=\"1\"><url size=\"0\"/><hash size=\"0\"/></download>",
         DownloadStatus::Failed, kConfigLoadFileSizeError},
        {"no usable mirror", ManifestText(payload_, {mirror->Url(), "http://127.0.0.1:1/download/payload.bin"}),
         DownloadStatus::Failed, kDownloadCheckUrlError},
    };
    // Each case builds its own recorder and engine, so an event from one case cannot be counted in
    // another. DownloadByCfgData returns S_OK even for a bad manifest; the failure arrives only
    // through the end event.
    for (const auto& c : cases) {
        EventRecorder events;
        DownloaderCurl engine(config_);
        engine.SetNotify(events.Notify());
        ASSERT_EQ(engine.DownloadByCfgData(c.manifest.data(), c.manifest.size(), target_), S_OK) << c.name;
        ASSERT_TRUE(events.WaitForEnd()) << c.name;
        EXPECT_FALSE(engine.IsDownloading()) << c.name;
        EXPECT_EQ(engine.GetDownloadStatus(), c.status) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        const EventRecorder::Event end = events.FirstEnd();
        EXPECT_EQ(end.event, kEventFailed) << c.name;
        EXPECT_EQ(end.a, 0) << c.name;
        EXPECT_EQ(end.b, 0) << c.name;
        // Stopping after the end event is allowed and must not send a second end event.
        engine.StopDownload();
        EXPECT_EQ(events.EndCount(), 1) << c.name << ": a stop after the end sends nothing";
    }
    // A null text of length zero is still accepted and ends Failed. The error name stays "NoError"
    // because no text was parsed.
    EventRecorder events;
    DownloaderCurl engine(config_);
    engine.SetNotify(events.Notify());
    engine.DownloadByCfgData(nullptr, 0, target_);
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_EQ(engine.GetDownloadStatus(), DownloadStatus::Failed);
    EXPECT_EQ(engine.GetErrorName(), "NoError") << "no text given";
}

TEST_F(EngineRun, DownloadFileThatCannotBeCreatedFailsAtOnce) {
    MakePayload(200000);
    AddMirror("127.0.0.2");
    dir_.WriteFile("blocker", "a file where a folder should be");
    target_ = dir_.Path("blocker/setup.exe");
    LogCapture log;
    RunWithAllMirrors();
    EXPECT_EQ(events_.FirstEnd().event, kEventFailed);
    EXPECT_EQ(engine_->GetErrorName(), "DownloadExeError");
    EXPECT_TRUE(Items().empty()) << "no transfer starts without a file to write to";
    bool logged = false;
    // Any captured line that contains the message counts, wherever it appears in the line.
    for (const std::string& line : log.lines()) {
        logged = logged || line.find("cannot create the download file") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    Finish();
}

// A zero-byte payload ends Finished with an empty item table: there is nothing to fetch.
TEST_F(EngineRun, EmptyFileFinishesWithoutATransfer) {
    MakePayload(0);
    AddMirror("127.0.0.2");
    RunWithAllMirrors();
    EXPECT_EQ(events_.FirstEnd().event, kEventFinished);
    EXPECT_TRUE(Items().empty());
    Finish();
}

// The first mirror is built with noFlag set and never answers its reachability page.
// probeTimeoutMs of 1000 bounds each page fetch, so the run must still finish, on the second
// mirror alone.
TEST_F(EngineRun, MirrorWhoseReachabilityPageNeverAnswersIsLeftOutWithinTheProbeLimit) {
    MakePayload(kMiB);
    MirrorServerFaults silent;
    silent.noFlag = true;
    MirrorServer* mute = AddMirror("127.0.0.2", silent);
    MirrorServer* good = AddMirror("127.0.0.3");
    config_.probeTimeoutMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    RunWithAllMirrors();
    // Two page fetches of at most a second each, not an unbounded wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    const std::vector<UrlCfg> used = engine_->GetUsedUrlCfg();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].url, good->Url());
    // The mute mirror is listed first among all mirrors. It passes the size check, so usable is
    // true, but networkNotFull stays false, and it is absent from the used list.
    const std::vector<UrlCfg> all = engine_->GetAllUrlCfg();
    EXPECT_EQ(all[0].url, mute->Url());
    EXPECT_TRUE(all[0].usable) << "its size is right";
    EXPECT_FALSE(all[0].networkNotFull);
    Finish();
}

// The first mirror is built with CloseAfter(100000); the second serves normally. The file must
// still be complete, and each range left unfinished on the failing mirror must continue on the
// good one.
TEST_F(EngineRun, FailingMirrorLosesItsRangesToTheOtherMirror) {
    MakePayload(4 * kMiB);
    MirrorServer* failing = AddMirror("127.0.0.2", CloseAfter(100000));
    MirrorServer* good = AddMirror("127.0.0.3");
    RunWithAllMirrors();
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    const ItemTable items = Items();
    int replaced = 0;
    // For each Replaced item, look for a later item that starts at the replaced item's current
    // offset with one hand-off. For example, an item cut at 1048576 + 100000 must be followed by
    // an item starting at 1148576 on the good mirror.
    for (const auto& [id, item] : items) {
        if (item.state != ItemState::Replaced) {
            continue;
        }
        ++replaced;
        EXPECT_EQ(item.url, failing->Url());
        bool handedOn = false;
        for (const auto& [otherId, other] : items) {
            if (otherId > id && other.start == item.current && other.handoffs == 1) {
                handedOn = true;
                EXPECT_EQ(other.url, good->Url()) << "the rest of item " << id << " went to the working mirror";
            }
        }
        EXPECT_TRUE(handedOn) << "item " << id;
    }
    EXPECT_GE(replaced, 1);
    // No fallback is involved when a listed mirror can take the ranges over.
    EXPECT_TRUE(engine_->GetFallbackEvents().empty());
    Finish();
}

// With the only mirror cutting its connections and no fallback set, the run ends Failed with
// DispatchFailError. The failing URL is kept as the last fail link.
TEST_F(EngineRun, FailingOnlyMirrorWithoutFallbackEndsWithDispatchFailError) {
    MakePayload(2 * kMiB);
    MirrorServer* failing = AddMirror("127.0.0.2", CloseAfter(50000));
    RunWithAllMirrors();
    const EventRecorder::Event end = events_.FirstEnd();
    EXPECT_EQ(end.event, kEventFailed);
    EXPECT_EQ(engine_->GetDownloadStatus(), DownloadStatus::Failed);
    EXPECT_EQ(engine_->GetErrorName(), "DispatchFailError");
    EXPECT_EQ(engine_->GetLastFailLink(), failing->Url());
    EXPECT_EQ(engine_->GetCurlError(), CURLE_PARTIAL_FILE) << "the connection was cut before its range ended";
    // b carries the full size here, 2097152 bytes, not zero.
    EXPECT_EQ(end.b, static_cast<std::int32_t>(2 * kMiB));
    Finish();
}

// The first mirror announces a length of 5, so it is unusable. Setting fallbackCdnSuffix to the
// second mirror's host makes that mirror the fallback, which then carries every item over five
// connections.
TEST_F(EngineRun, FallbackAloneCarriesTheDownloadWithFiveConnections) {
    MakePayload(3 * kMiB + 7);
    MirrorServerFaults wrongLength;
    wrongLength.headLength = 5;
    AddMirror("127.0.0.2", wrongLength);
    MirrorServer* fallback = AddMirror("127.0.0.3");
    // The fallback's traffic is reported under the first fallback text.
    config_.fallbackCdnSuffix = fallback->Host();
    RunWithAllMirrors();
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    DownloadSnapshot snapshot;
    engine_->GetDownloadInfo(snapshot);
    EXPECT_EQ(snapshot.connectionCount, 5);
    EXPECT_EQ(ItemsOn(snapshot.items, fallback->Url()).size(), snapshot.items.size());
    EXPECT_TRUE(engine_->IsUsingFallback());
    // The payload is 3145735 bytes, about 3072.007 KiB. The single traffic entry must equal that
    // value truncated to whole kilobytes, 3072.
    EXPECT_NEAR(engine_->GetFallbackKilobytes(), (3.0 * kMiB + 7) / 1024.0, 1.0);
    const std::vector<MirrorTraffic> traffic = engine_->GetMirrorTraffic();
    ASSERT_EQ(traffic.size(), 1u);
    EXPECT_EQ(traffic[0].host, fallback->Host());
    EXPECT_EQ(traffic[0].kilobytes, static_cast<std::int64_t>(engine_->GetFallbackKilobytes()));
    Finish();
}

TEST_F(EngineRun, WrongBytesInOneBlockGetExactlyThatBlockFetchedAgain) {
    MakePayload(4 * kMiB);
    // Four ranges of one block each, alternating between the mirrors in the
    // order of their round trips: whichever two the corrupting mirror serves,
    // exactly one of them carries wrong bytes.
    MirrorServerFaults faults = Corrupt(2 * kMiB + 100, 10);
    faults.corruptSpans.push_back({3 * kMiB + 100, 10});
    AddMirror("127.0.0.2", faults);
    MirrorServer* good = AddMirror("127.0.0.3");
    config_.dispatchIntervalMs = 60000;  // no split may move part of a block to the other mirror
    // Together with the long dispatch interval, this keeps each block on the mirror that first
    // took it, so a wrong block is never served partly by the good mirror.
    config_.dispatchWhenIdle = false;
    LogCapture log;
    RunWithAllMirrors();
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    std::vector<std::string> repairs;
    for (const std::string& line : log.lines()) {
        // rfind with position 0 is a prefix test: only lines that begin with this text count as
        // repairs.
        if (line.rfind("Download_RepairData : GetBestURL Info", 0) == 0) {
            repairs.push_back(line);
        }
    }
    ASSERT_EQ(repairs.size(), 1u);
    // The corrupt spans at 2 MiB + 100 and 3 MiB + 100 fall in the blocks 2097152–3145727 and
    // 3145728–4194303. The one repair must name whichever of these two the corrupting mirror
    // served.
    EXPECT_TRUE(repairs[0].find("start(2097152), end(3145727)") != std::string::npos ||
                repairs[0].find("start(3145728), end(4194303)") != std::string::npos)
        << repairs[0];
    EXPECT_EQ(engine_->GetRepairLink(), good->Url()) << "not the mirror that served the wrong bytes";
    Finish();
}

// Both mirrors flip the same byte at kMiB + 5, which lies in block 1 (1048576–2097151). No mirror
// can serve that block right, so repair has to give up.
TEST_F(EngineRun, BlockThatNoMirrorServesRightEndsWithRepairFailError) {
    MakePayload(2 * kMiB);
    AddMirror("127.0.0.2", Corrupt(kMiB + 5, 1));
    AddMirror("127.0.0.3", Corrupt(kMiB + 5, 1));
    config_.dispatchIntervalMs = 60000;
    config_.dispatchWhenIdle = false;
    LogCapture log;
    RunWithAllMirrors();
    EXPECT_EQ(events_.FirstEnd().event, kEventFailed);
    EXPECT_EQ(engine_->GetErrorName(), "RepairFailError");
    int repairs = 0;
    for (const std::string& line : log.lines()) {
        repairs += line.rfind("Download_RepairData : GetBestURL Info", 0) == 0 ? 1 : 0;
    }
    // Both mirrors serve the same wrong bytes: once each has served the
    // block, the whole file's digest is asked, and no mirror is asked again
    // for a block it served wrong.
    EXPECT_GE(repairs, 1);
    EXPECT_LE(repairs, 2);
    // The exact line, trailing newline included, marks the point where the whole-file digest check
    // picked block 1.
    EXPECT_TRUE(log.Contains("Download_CheckHash : the whole file differs from its digest: block(1) is fetched again.\n"));
    Finish();
}

// Both mirrors corrupt byte 10, in block 0. The manifest lists one block digest fewer than the
// payload has, so the run fails with CheckHashError and no repair is attempted.
TEST_F(EngineRun, ManifestWithOneBlockDigestTooFewFailsWithoutRepair) {
    MakePayload(3 * kMiB);
    AddMirror("127.0.0.2", Corrupt(10, 1));
    AddMirror("127.0.0.3", Corrupt(10, 1));
    // A copy is edited, so only the manifest's digest list shrinks while the mirrors still serve
    // payload_ unchanged.
    Payload described = payload_;
    described.blockDigests.pop_back();
    LogCapture log;
    Run(ManifestText(described, Urls()));
    EXPECT_EQ(events_.FirstEnd().event, kEventFailed);
    EXPECT_EQ(engine_->GetErrorName(), "CheckHashError");
    EXPECT_TRUE(log.Contains("Download_Dispatch : CheckHash download failed.\n"));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("Download_RepairData"), std::string::npos) << line;
    }
    Finish();
}

// The first mirror ignores the Range header. Its items must keep current at start and record
// CURLE_RANGE_ERROR, so nothing from a 200 answer reaches the file.
TEST_F(EngineRun, MirrorIgnoringRangeHasNoneOfItsAnswerWritten) {
    MakePayload(3 * kMiB);
    MirrorServerFaults ignoring;
    ignoring.ignoreRange = true;
    MirrorServer* whole = AddMirror("127.0.0.2", ignoring);
    AddMirror("127.0.0.3");
    LogCapture log;
    RunWithAllMirrors();
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    for (const DownloadItem& item : ItemsOn(Items(), whole->Url())) {
        EXPECT_EQ(item.current, item.start) << "item " << item.id << " took bytes from a 200 answer";
        EXPECT_EQ(item.result, CURLE_RANGE_ERROR);
    }
    // Had any bytes of the full-file answer been written at a wrong offset, a block repair would
    // show in the log.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("Download_RepairData"), std::string::npos) << "nothing wrong was written: " << line;
    }
    Finish();
}

// The first mirror is built with StallAfter(64 * 1024, 40), and the stall and dispatch timings
// come from the shared constants. A stalled item is cut, and the rest of its range must move to
// the good mirror.
TEST_F(EngineRun, StalledMirrorLosesTheRestOfItsRangeAfterSixSeconds) {
    config_.stallTimeMs = kStallTimeMs;
    config_.dispatchIntervalMs = kDispatchIntervalMs;
    MakePayload(4 * kMiB);
    MirrorServer* stalling = AddMirror("127.0.0.2", StallAfter(64 * 1024, 40));
    MirrorServer* good = AddMirror("127.0.0.3");
    RunWithAllMirrors();
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    const ItemTable items = Items();
    int cut = 0;
    for (const DownloadItem& item : ItemsOn(items, stalling->Url())) {
        if (item.state != ItemState::StopByDispatch || item.current <= item.start) {
            continue;
        }
        ++cut;
        // Cutting lowers the item's end to just below what it wrote, so current equals end + 1.
        EXPECT_EQ(item.current, item.end + 1) << "the cut item keeps exactly what it wrote";
        bool handedOn = false;
        for (const auto& [id, other] : items) {
            // The hand-off is a later item on the good mirror that starts exactly where the cut
            // item now ends.
            handedOn = handedOn || (id > item.id && other.start == item.end + 1 && other.url == good->Url());
        }
        EXPECT_TRUE(handedOn) << "the rest of item " << item.id << " went to the other mirror";
    }
    EXPECT_GE(cut, 1);
    Finish();
}

// A stall in the last 10 % is no longer waited out: see TailTakeoverTest.
TEST_F(EngineRun, StallOnTheFallbackAloneIsWaitedOut) {
    // The only mirror is the fallback's main host and stalls after 100000 bytes. With no other
    // mirror to move ranges to, every item must keep zero hand-offs and stay on the fallback.
    config_.stallTimeMs = 800;
    config_.takeoverSilenceMs = 800;
    MakePayload(8 * kMiB);
    MirrorServer* fallback = AddMirror("127.0.0.2", StallAfter(100000, 2.5));
    config_.fallbackMainHost = fallback->Host();
    RunWithAllMirrors();
    EXPECT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    // Splits may still happen; a range moved for a stall (or a failure) carries a hand-off.
    for (const auto& [id, item] : Items()) {
        EXPECT_EQ(item.handoffs, 0) << "item " << id << " took over a stalled range";
        EXPECT_EQ(item.url, fallback->Url()) << "there is no other mirror to take a tail over";
    }
    Finish();
}

// Both mirrors send 100000 bytes a second. 4194304 bytes then take about 21 seconds, so the stop
// lands mid-transfer.
TEST_F(EngineRun, StopDuringTransfersEndsEveryThreadAndNoFinishedFollows) {
    MakePayload(4 * kMiB);
    MirrorServerFaults slow;
    slow.bytesPerSecond = 100000;
    AddMirror("127.0.0.2", slow);
    AddMirror("127.0.0.3", slow);
    engine_ = std::make_unique<DownloaderCurl>(config_);
    engine_->SetNotify(events_.Notify());
    manifest_ = ManifestText(payload_, Urls());
    engine_->DownloadByCfgData(manifest_.data(), manifest_.size(), target_);
    // The wait gives up after 30000 ms if more than ten progress events never arrive.
    ASSERT_TRUE(WaitUntil([this] { return events_.CountOf(kEventProgress) > 10; }, 30000));
    // When StopDownload returns, the engine is already idle with status Failed, and every item is
    // marked StopByDispatch.
    engine_->StopDownload();
    EXPECT_FALSE(engine_->IsDownloading());
    EXPECT_EQ(engine_->GetDownloadStatus(), DownloadStatus::Failed);
    for (const auto& [id, item] : Items()) {
        EXPECT_EQ(item.state, ItemState::StopByDispatch) << id;
    }
    const auto start = std::chrono::steady_clock::now();
    engine_.reset();  // joins every engine thread
    // Destroying the engine joins its threads, so a hang there fails this bound. A late Finished
    // would also show in the counts below.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(events_.CountOf(kEventFinished), 0);
    EXPECT_EQ(events_.CountOf(kEventFailed), 1);
    EXPECT_EQ(events_.FirstEnd().a, 0);
}

// The manifest is served as manifest.xml from a third server at 127.0.0.4. DownloadByCfgUrl
// fetches it and then downloads from the two mirrors it lists.
TEST_F(EngineRun, ManifestCopyFromAServerStartsTheDownload) {
    MakePayload(2 * kMiB + 3);
    AddMirror("127.0.0.2");
    AddMirror("127.0.0.3");
    const std::string manifestFile = dir_.WriteFile("site/manifest.xml", ManifestText(payload_, Urls()));
    auto site = StartMirror("127.0.0.4", manifestFile, {}, "manifest.xml");
    ASSERT_TRUE(site);
    engine_ = std::make_unique<DownloaderCurl>(config_);
    engine_->SetNotify(events_.Notify());
    ASSERT_EQ(engine_->DownloadByCfgUrl(site->Url(), target_), S_OK);
    ASSERT_TRUE(events_.WaitForEnd());
    EXPECT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    // The fetched manifest is kept byte for byte beside the target, under the target's name plus
    // ".cfg".
    EXPECT_EQ(TempDir::ReadFile(target_ + ".cfg"), TempDir::ReadFile(manifestFile));
    Finish();
}

// The manifest URL points at port 1, which cannot answer. Exactly three failed fetch attempts are
// logged before the run ends with ConfigDownloadError.
TEST_F(EngineRun, ManifestCopyThatNeverArrivesEndsWithConfigDownloadError) {
    LogCapture log;
    engine_ = std::make_unique<DownloaderCurl>(config_);
    engine_->SetNotify(events_.Notify());
    ASSERT_EQ(engine_->DownloadByCfgUrl("http://127.0.0.1:1/download/manifest.xml", target_), S_OK);
    ASSERT_TRUE(events_.WaitForEnd());
    EXPECT_EQ(events_.FirstEnd().event, kEventFailed);
    EXPECT_EQ(engine_->GetErrorName(), "ConfigDownloadError");
    int failedAttempts = 0;
    for (const std::string& line : log.lines()) {
        failedAttempts += line == "Download_Thread_Download_Cfg : failed.\n" ? 1 : 0;
    }
    EXPECT_EQ(failedAttempts, 3);
    Finish();
}

// The .cfg copy cannot be created under a path blocked by a regular file, so DownloadByCfgUrl
// refuses at once with E_INVALIDARG. The Failed event is already recorded when it returns, with no
// wait needed.
TEST_F(EngineRun, ManifestCopyFileThatCannotBeCreatedIsRefused) {
    dir_.WriteFile("blocker", "x");
    engine_ = std::make_unique<DownloaderCurl>(config_);
    engine_->SetNotify(events_.Notify());
    EXPECT_EQ(engine_->DownloadByCfgUrl("http://127.0.0.1:1/download/m.xml", dir_.Path("blocker/setup.exe")),
              E_INVALIDARG);
    EXPECT_EQ(events_.FirstEnd().event, kEventFailed);
    EXPECT_FALSE(engine_->IsDownloading());
    Finish();
}

// CreateDownloader refuses a null out-pointer. Otherwise it hands back an engine the caller owns,
// which the unique_ptr deletes.
TEST(DownloaderCurlInterface, FactoryAndNotifyArguments) {
    EXPECT_FALSE(CreateDownloader(nullptr));
    IDownloader* downloader = nullptr;
    ASSERT_TRUE(CreateDownloader(&downloader));
    std::unique_ptr<IDownloader> owned(downloader);
    // An empty notify callback is refused with E_POINTER. A fresh engine is idle, with status None
    // and no fallback traffic.
    EXPECT_EQ(owned->SetNotify(DownloadNotify{}), E_POINTER);
    EXPECT_FALSE(owned->IsDownloading());
    EXPECT_EQ(owned->GetDownloadStatus(), DownloadStatus::None);
    EXPECT_EQ(owned->GetFallbackKilobytes(), 0.0);
}

}  // namespace
