// Blocks checked while the download runs, and a file on disk resumed from the
// blocks that already match: each test declares its mirrors and what is on
// disk beforehand, and checks what was fetched.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "download/DownloadFixture.h"
#include "support/LogCapture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The ids of the repair items the log announced.
std::vector<std::int32_t> RepairIds(const LogCapture& log) {
    static const std::regex line(R"(Download_RepairData : GetBestURL Info, start\(\d+\), end\(\d+\), ID\((\d+)\)\.\n)");
    std::vector<std::int32_t> ids;
    for (const std::string& text : log.lines()) {
        std::smatch match;
        if (std::regex_match(text, match, line)) {
            ids.push_back(std::stoi(match[1]));
        }
    }
    return ids;
}

TEST_F(EngineRun, CorruptedBlockIsFetchedAgainWhileOtherRangesStillRun) {
    MakePayload(6 * kMiB);
    // Four ranges of 1.5 MiB alternate between the mirrors in the order of
    // their round trips; the fast mirror corrupts one block in each of the
    // first two ranges, so exactly one of them reaches the disk wrong.
    MirrorServerFaults fast = Corrupt(100, 10);
    fast.corruptSpans.push_back({2 * kMiB + 100, 10});
    AddMirror("127.0.0.2", fast);
    AddMirror("127.0.0.3", Rate(1000000));  // its ranges take 1.5 s
    config_.dispatchIntervalMs = 60000;
    config_.dispatchWhenIdle = false;
    LogCapture log;
    RunWithAllMirrors();
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    const std::vector<std::int32_t> repairs = RepairIds(log);
    ASSERT_EQ(repairs.size(), 1u);
    const ItemTable items = Items();
    const DownloadItem& repair = items.at(repairs[0]);
    std::uint32_t lastRangeEnd = 0;
    for (const auto& [id, item] : items) {
        if (id != repair.id) {
            lastRangeEnd = std::max(lastRangeEnd, item.endTick);
        }
    }
    EXPECT_LT(repair.creationTick + 500, lastRangeEnd)
        << "the repair must start while the slow mirror's ranges still run, not after them";
    Finish();
}

TEST_F(EngineRun, FileOnDiskKeepsTheBlocksThatMatchAndFetchesOnlyTheRest) {
    const struct {
        const char* name;
        std::vector<std::size_t> badBlocks;  // of ten, corrupted on disk
        std::int64_t cutAt;                  // bytes of the file written before; the rest zeros
        std::int64_t firstFetched;           // no fetched range starts before this
        std::int64_t fetched;                // bytes fetched
    } cases[] = {
        {"three bad blocks", {1, 5, 9}, 10 * kMiB, kMiB, 3 * kMiB},
        // A failed attempt or a closed installer leaves the file at its full
        // size with the rest unwritten; the block the cut falls in is fetched again.
        {"cut off at 60 %", {}, 6 * kMiB + 1000, 6 * kMiB, 4 * kMiB},
    };
    for (const auto& c : cases) {
        mirrors_.clear();
        events_.Clear();
        MakePayload(10 * kMiB);
        AddMirror("127.0.0.2");
        AddMirror("127.0.0.3");
        std::string onDisk = payload_.bytes.substr(0, static_cast<std::size_t>(c.cutAt));
        onDisk.resize(payload_.bytes.size(), '\0');
        for (std::size_t block : c.badBlocks) {
            onDisk[block * kMiB + 77] = static_cast<char>(onDisk[block * kMiB + 77] ^ 0x10);
        }
        dir_.WriteFile("Downloads/Mirvak/Serac Studio/setup.exe", onDisk);
        LogCapture log;
        RunWithAllMirrors();
        ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << c.name << ": " << engine_->GetErrorName();
        EXPECT_TRUE(FileOnDisk() == payload_.bytes) << c.name;
        EXPECT_EQ(events_.FirstEnd().a, c.fetched) << c.name << ": the end event counts only what was fetched";
        EXPECT_EQ(events_.FirstEnd().b, c.fetched) << c.name;
        std::int64_t fetched = 0;
        for (const auto& [id, item] : Items()) {
            fetched += item.current - item.start;
            EXPECT_GE(item.start, c.firstFetched) << c.name << ": item " << id;
            for (std::size_t k = 0; k < 10; ++k) {
                const bool bad = std::find(c.badBlocks.begin(), c.badBlocks.end(), k) != c.badBlocks.end();
                const auto first = static_cast<std::int64_t>(k * kMiB);
                if (!c.badBlocks.empty() && !bad) {
                    EXPECT_FALSE(item.start <= first + static_cast<std::int64_t>(kMiB) - 1 && item.end >= first)
                        << c.name << ": item " << id << " fetches good block " << k;
                }
            }
        }
        EXPECT_EQ(fetched, c.fetched) << c.name;
        std::int64_t kilobytes = 0;
        for (const MirrorTraffic& traffic : engine_->GetMirrorTraffic()) {
            kilobytes += traffic.kilobytes;
        }
        EXPECT_NEAR(static_cast<double>(kilobytes), static_cast<double>(c.fetched) / 1024.0, 3.0) << c.name;
        EXPECT_TRUE(RepairIds(log).empty()) << c.name << ": kept blocks are not repairs";
        Finish();
    }
}

TEST_F(EngineRun, FileOfAnotherSizeIsReplaced) {
    MakePayload(3 * kMiB);
    AddMirror("127.0.0.2");
    dir_.WriteFile("Downloads/Mirvak/Serac Studio/setup.exe", payload_.bytes.substr(0, 2 * kMiB));
    RunWithAllMirrors();
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    EXPECT_EQ(events_.FirstEnd().a, static_cast<std::int32_t>(3 * kMiB)) << "a file not ours keeps nothing";
    Finish();
}

TEST_F(EngineRun, EveryBlockMatchingOnDiskIsAlreadyCompleteEvenWhenTheWholeDigestDiffers) {
    MakePayload(3 * kMiB + 5);
    dir_.WriteFile("Downloads/Mirvak/Serac Studio/setup.exe", payload_.bytes);
    Payload described = payload_;
    described.wholeDigest = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
    Run(ManifestText(described, {"http://127.0.0.1:1/download/payload.bin"}));
    EXPECT_EQ(events_.FirstEnd().event, kEventFinished);
    EXPECT_EQ(events_.FirstEnd().a, 0);
    EXPECT_EQ(events_.FirstEnd().b, 1);
    EXPECT_EQ(engine_->GetErrorCode(), kNoNeedDownload);
    Finish();
}

TEST_F(EngineRun, GettersAnswerAtOnceWhileALargeFileIsCheckedAndFetched) {
    MakePayload(96 * kMiB);
    AddMirror("127.0.0.2");
    AddMirror("127.0.0.3");
    const auto slowestGetter = [this] {
        Clock::duration slowest{};
        while (!events_.WaitForEnd(0)) {
            const Clock::time_point before = Clock::now();
            DownloadSnapshot snapshot;
            engine_->GetDownloadInfo(snapshot);
            engine_->GetErrorCode();
            engine_->GetMirrorTraffic();
            slowest = std::max(slowest, Clock::now() - before);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(slowest);
    };
    // A fresh download (blocks checked as they land), then the same file
    // found complete on disk (every block checked before anything starts).
    for (const char* round : {"download", "already complete"}) {
        events_.Clear();
        Start(ManifestText(payload_, Urls()));
        const std::chrono::milliseconds slowest = slowestGetter();
        ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << round << ": " << engine_->GetErrorName();
        EXPECT_LT(slowest.count(), 100) << round;
        Finish();
    }
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
}

}  // namespace
