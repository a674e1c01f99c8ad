// Mirrors and manifests that disagree with each other: a mirror serving
// wrong bytes, a block digest the manifest's maker got wrong, digests in
// lower case, and a mirror that stalls after every first megabyte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "download/DownloadFixture.h"
#include "download/RangePlan.h"
#include "support/LogCapture.h"

namespace {

int CountLines(const LogCapture& log, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : log.lines()) {
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

std::string Dump(const LogCapture& log) {
    std::string text;
    for (const std::string& line : log.lines()) {
        text += line;
    }
    return text;
}

bool HasLineWith(const LogCapture& log, const std::string& part) {
    for (const std::string& line : log.lines()) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Wrong bytes in every block that holds the start of one of the first
// ranges, and nowhere else: whichever ranges a mirror serving them gets, it
// spoils the block each of them begins in, and most of those blocks hold
// another mirror's right bytes too (the range before ends there).
MirrorServerFaults CorruptBlocksWhereRangesBegin(std::int64_t total, int mirrors) {
    MirrorServerFaults faults;
    for (const PlannedRange& range : RangePlan::Cut(total, mirrors, kDefaultConnectionsPerMirror)) {
        const std::int64_t block = range.start / kBlockSize;
        faults.corruptSpans.push_back(
            {static_cast<std::uint64_t>(block * kBlockSize), static_cast<std::uint64_t>(kBlockSize)});
    }
    return faults;
}

// One mirror among healthy ones serves wrong bytes although its size is
// right (its file changed after the check): its blocks are repaired
// elsewhere, it gets no more work, the report names it, and the download
// ends. Also when the blocks it spoiled hold right bytes from another
// mirror too (where ranges meet, or after splits and takeovers): the good
// copy tells whose bytes were wrong.
TEST_F(EngineRun, MirrorServingWrongBytesIsDistrustedAndTheOthersFinish) {
    const struct {
        const char* name;
        int healthy;
        bool onlyWhereRangesBegin;
    } cases[] = {{"four healthy mirrors beside it", 4, false},
                 {"two healthy mirrors beside it", 2, false},
                 {"wrong only in the blocks where ranges begin", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mirrors_.clear();
        events_.Clear();
        std::remove(target_.c_str());  // the case before left the whole file
        MakePayload(16 * kMiB, 11);
        MirrorServer* bad = AddMirror("127.0.0.2", c.onlyWhereRangesBegin
                                                       ? CorruptBlocksWhereRangesBegin(16 * kMiB, c.healthy + 1)
                                                       : Corrupt(0, 16 * kMiB));
        const char* healthy[] = {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
        for (int i = 0; i < c.healthy; ++i) {
            AddMirror(healthy[i]);
        }
        LogCapture log;
        RunWithAllMirrors();
        ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName() << Dump(log);
        EXPECT_TRUE(FileOnDisk() == payload_.bytes);
        for (const UrlCfg& mirror : engine_->GetUsedUrlCfg()) {
            EXPECT_EQ(mirror.servedWrongData, mirror.url == bad->Url()) << mirror.url;
        }
        EXPECT_TRUE(HasLineWith(log, "served wrong data: " + bad->Url() + ";")) << Dump(log);
        // No range for it once it was found out: items are numbered in the
        // order they begin, and each begins under the lock its naming takes.
        std::int32_t firstAfter = INT32_MAX;
        bool named = false;
        for (const std::string& line : log.lines()) {
            named = named || line.find("served wrong data: " + bad->Url() + ";") != std::string::npos;
            int id = 0;
            if (named && firstAfter == INT32_MAX &&
                std::sscanf(line.c_str(), "Download_BeginDownloadItem : id(%d)", &id) == 1) {
                firstAfter = id;
            }
        }
        for (const DownloadItem& item : ItemsOn(Items(), bad->Url())) {
            EXPECT_LT(item.id, firstAfter) << "a range for it after it served wrong data";
        }
        Finish();
    }
}

// The manifest's maker got one block digest wrong (or wrote the digests in
// lower case): the file every mirror serves is still the right one.
TEST_F(EngineRun, ManifestDigestsAreReadWithoutRegardToCaseAndTheWholeDigestSettlesADisputedBlock) {
    enum class Change { LowerCase, WrongBlockDigest };
    const struct {
        const char* name;
        Change change;
        int maxRepairs;  // repair fetches at most
    } cases[] = {{"digests in lower case", Change::LowerCase, 0},
                 {"one block digest wrong", Change::WrongBlockDigest, kMaxBlockRepairs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mirrors_.clear();
        events_.Clear();
        std::remove(target_.c_str());  // the case before left the whole file
        MakePayload(6 * kMiB + 777, 5);
        AddMirror("127.0.0.2");
        AddMirror("127.0.0.3");
        AddMirror("127.0.0.4");
        Payload described = payload_;
        if (c.change == Change::LowerCase) {
            const auto lower = [](std::string text) {
                std::transform(text.begin(), text.end(), text.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                return text;
            };
            described.wholeDigest = lower(described.wholeDigest);
            for (std::string& digest : described.blockDigests) {
                digest = lower(digest);
            }
        } else {
            described.blockDigests[3] = "0123456789ABCDEF0123456789ABCDEF";
        }
        LogCapture log;
        Run(ManifestText(described, Urls()));
        ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName() << Dump(log);
        EXPECT_EQ(engine_->GetErrorName(), "NoError");
        EXPECT_TRUE(FileOnDisk() == payload_.bytes);
        EXPECT_LE(CountLines(log, "Download_RepairData : GetBestURL Info"), c.maxRepairs);
        if (c.change == Change::WrongBlockDigest) {
            EXPECT_TRUE(HasLineWith(log, "block(3) differs from its digest"));
        }
        for (const UrlCfg& mirror : engine_->GetUsedUrlCfg()) {
            EXPECT_FALSE(mirror.servedWrongData) << mirror.url;
        }
        Finish();
    }
}

// Every answer of one mirror delivers its first megabyte at once and then
// stalls: the data before the stall must not keep it in play. The others
// send 3 MB/s per answer, so their first ranges (6.7 MB) end after the
// silence time, and the burst makes the stalling mirror look the fastest
// of all whenever a range is handed on. None of its ranges can end but by
// losing its rest once silent (a range it has sent a megabyte of keeps some
// of the rest while its burst looks fast), so it falls silent at least
// twice: on every range at once, or a second time within the stall time,
// beside a fresh range of it at worst. Either benches it for good.
TEST_F(EngineRun, MirrorThatStallsAfterEveryFirstMegabyteStaysBenched) {
    config_.stallTimeMs = kStallTimeMs;
    config_.takeoverSilenceMs = kTakeoverSilenceMs;
    MakePayload(64 * kMiB, 3);
    MirrorServer* stalling = AddMirror("127.0.0.2", StallAfter(kMiB, 30));
    AddMirror("127.0.0.3", Rate(3000000));
    AddMirror("127.0.0.4", Rate(3000000));
    AddMirror("127.0.0.5", Rate(3000000));
    AddMirror("127.0.0.6", Rate(3000000));
    LogCapture log;
    Run(ManifestText(payload_, Urls()), 90000);
    ASSERT_EQ(events_.FirstEnd().event, kEventFinished) << engine_->GetErrorName();
    EXPECT_TRUE(FileOnDisk() == payload_.bytes);
    const ItemTable items = Items();
    const std::vector<DownloadItem> its = ItemsOn(items, stalling->Url());
    std::string table;
    for (const auto& [id, item] : items) {
        table += "ID(" + std::to_string(id) + ") " + item.url + " " + std::to_string(item.start) + "-" +
                 std::to_string(item.end) + " at " + std::to_string(item.current) + " state " +
                 std::to_string(static_cast<int>(item.state)) + " created " + std::to_string(item.creationTick) +
                 " last data " + std::to_string(item.lastDataTick) + "\n";
    }
    int benchedFrom = -1;
    const std::string benchLine = "Download_Dispatch : " + stalling->Url() + " is benched from ID(";
    for (const std::string& line : log.lines()) {
        if (benchedFrom < 0 && line.rfind(benchLine, 0) == 0) {
            benchedFrom = std::atoi(line.c_str() + benchLine.size());
        }
    }
    ASSERT_GE(benchedFrom, 0) << "never benched\n" << table << Dump(log);
    for (const DownloadItem& item : its) {
        EXPECT_LT(item.id, benchedFrom) << "a range given to it after its bench: " << item.start << "-" << item.end
                                        << "\n" << table << Dump(log);
    }
    // Each range is one GET: its two first ones, and at most two more while
    // its first megabyte was fresh.
    EXPECT_LE(its.size(), 4u) << table;
    Finish();
}

}  // namespace
