// The store's behaviour, the same on SQLite and PostgreSQL: every case runs
// against both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "DashboardQueries.h"
#include "ReportScanner.h"
#include "StoreCopy.h"
#include "StoreFixture.h"

namespace {

using testing::ElementsAre;

// A report as the service would store it, arriving on `received`.
struct SeedReport {
    // Arrival time as "YYYY-MM-DD HH:MM:SS", put into the row as it is; the copy test expects it
    // back unchanged.
    std::string received;
    std::string json;
    // Present only for uploads. For those, Add stores the row under the /api/common_post/ endpoint
    // with a log name and upload type; when absent the row is a plain JSON report.
    std::optional<std::string> log;
};

// A log with a NUL inside and a byte that is not UTF-8, kept whole.
std::string LogWithANul() {
    // The array holds the inner NUL. sizeof counts every byte plus the terminator the literal
    // adds, so subtracting one keeps the NUL and the final byte, where the const char* constructor
    // would stop at the first NUL.
    static const char kLog[] = "log\0with a NUL\xff";
    return std::string(kLog, sizeof kLog - 1);
}

// Nine reports over two days. The first day has three starts, two successes and a download failure
// with a log; the second has one start, an install failure and a download failure with a log.
// Every expected count in the store and dashboard tests is worked out from this set, so changing
// it means recounting them.
std::vector<SeedReport> DashboardSeed() {
    // A start report arrives at 10:00 of its day, before that day's 12:00 outcomes, and carries
    // the language fields, which only start reports have here.
    const auto start = [](const char* day, const char* version, const char* option, const char* language,
                          const char* systemLanguage) {
        std::vector<std::pair<std::string, std::string>> members = {
            {"install_status", "\"start\""}, {"app_version", std::string("\"") + version + "\""},
            {"option", std::string("\"") + option + "\""}, {"source", "\"srcX\""},
            {"language", std::string("\"") + language + "\""}};
        // An empty system language leaves the member out, and the dashboard then counts that
        // report under the empty label.
        if (*systemLanguage != '\0') members.push_back({"system_language", std::string("\"") + systemLanguage + "\""});
        return SeedReport{std::string(day) + " 10:00:00", ReportJson(members), std::nullopt};
    };
    const std::string day1 = "2026-01-01 12:00:00";
    const std::string day2 = "2026-01-02 12:00:00";
    // Members shared by one version's outcome reports, spliced in after the opening brace.
    const std::string v1 = R"("app_version":"1.0","option":"optA","source":"srcX")";
    const std::string v2 = R"("app_version":"2.0","option":"optB","source":"srcX")";
    return {
        start("2026-01-01", "1.0", "optA", "English", "English"),
        start("2026-01-01", "1.0", "optA", "English", "English"),
        start("2026-01-01", "1.0", "optA", "Deutsch", "English"),
        {day1,
         "{" + v1 + R"(,"install_status":"success","run_app":"true","average_speed":3145728,"download_second":10,)"
                    R"("used_url_info":[{"domain":"m1.test","download_file_size_kb":1000,"switch_amazon_reason":""},)"
                    R"({"domain":"m2.test","download_file_size_kb":500,"switch_amazon_reason":"fail,","served_wrong_data":1}]})",
         std::nullopt},
        {day1, "{" + v1 + R"(,"install_status":"success","run_app":"false","average_speed":614400})", std::nullopt},
        {day1,
         "{" + v1 + R"(,"install_status":"downLoad_fail","download_last_error":"E_TIMEOUT","download_fail_cause":"dns",)"
                    R"("last_fail_link":"http://m2.test:8080/a","average_speed":0,)"
                    R"("used_url_info":[{"domain":"m2.test","download_file_size_kb":10,"switch_amazon_reason":"timeOut,"}]})",
         LogWithANul()},
        start("2026-01-02", "2.0", "optB", "English", ""),
        {day2, "{" + v2 + R"(,"install_status":"install_fail"})", std::nullopt},
        {day2, "{" + v2 + R"(,"install_status":"downLoad_fail","download_last_error":"E_HTTP","last_fail_link":""})",
         std::string("second log")},
    };
}

// Turns seed reports into rows and stores them in one batch, with the new ids going into ids. rows
// is sized before any pointer is taken, so no reallocation can leave a pointer dangling. Each
// row's log is a view into the seed, so the seed and the rows must both outlive AddBatch.
StoreStatus Add(ReportStore& store, const std::vector<SeedReport>& seed, std::vector<std::int64_t>& ids) {
    std::vector<ReportRow> rows(seed.size());
    std::vector<ReportRow*> pointers;
    for (std::size_t i = 0; i < seed.size(); ++i) {
        rows[i].received = seed[i].received;
        // The endpoint follows from whether there is a log: uploads with a log, plain JSON reports
        // without one.
        rows[i].endpoint = seed[i].log ? "/api/common_post/" : "/api/common_json_post/";
        rows[i].json = seed[i].json;
        if (seed[i].log) {
            rows[i].log = std::string_view(*seed[i].log);
            rows[i].logName = "U";
            rows[i].uploadType = "downLoad_fail";
        }
        std::size_t offset = 0;
        // ScanReport fills the row's facts from its JSON, and the dashboard's figures are read
        // from those facts. EXPECT rather than ASSERT: a report that fails to scan is still
        // stored, and its JSON is printed.
        EXPECT_EQ(ScanReport(rows[i].json, rows[i].facts, offset), ReportScan::Ok) << seed[i].json;
        pointers.push_back(&rows[i]);
    }
    return store.AddBatch(pointers, ids);
}

// Each test gets a fresh, empty store of the parameter's kind, already opened when the body
// starts.
class StoreTest : public testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        std::string error;
        location_ = NewStoreLocation(GetParam(), folder_, error);
        // An ASSERT in SetUp ends the test before its body, so no test runs against a store that
        // could not be made or opened.
        ASSERT_FALSE(location_.empty()) << error;
        store_ = std::make_unique<ReportStore>(location_);
        ASSERT_TRUE(store_->Open(error)) << error;
    }

    // Declared first so it is destroyed last, after store_ has closed the store that lives in the
    // folder.
    TempDir folder_;
    std::string location_;
    std::unique_ptr<ReportStore> store_;
};

TEST_P(StoreTest, Store_KeepsReportsAndLogsByteForByteAndListsThemNewestFirst) {
    const std::vector<SeedReport> seed = DashboardSeed();
    std::vector<std::int64_t> ids;
    ASSERT_EQ(Add(*store_, seed, ids), StoreStatus::Ok);
    ASSERT_EQ(ids.size(), seed.size());
    // Ids rise in the order of the batch.
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]);

    std::optional<StoredReport> failed;
    // Index 5 is the first day's download failure, the report whose log holds the NUL and the
    // non-UTF-8 byte.
    ASSERT_EQ(store_->Get(ids[5], failed), StoreStatus::Ok);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->json, seed[5].json);
    EXPECT_EQ(failed->log, seed[5].log);
    EXPECT_EQ(failed->installStatus, "downLoad_fail");
    EXPECT_EQ(failed->received, "2026-01-01 12:00:00");
    // mirrorsUsed is taken from the used_url_info domains, and this report used only m2.test.
    EXPECT_EQ(failed->mirrorsUsed, "m2.test");
    std::optional<StoredReport> none;
    // An id past the last one is not an error: the status is Ok and the optional stays empty.
    ASSERT_EQ(store_->Get(ids.back() + 1, none), StoreStatus::Ok);
    EXPECT_FALSE(none);

    ReportPage page;
    // Cursor 0 starts at the newest report. A page's olderThan is the id of its last report, and
    // passing it back gives the next older page.
    ASSERT_EQ(store_->List(0, 4, page), StoreStatus::Ok);
    ASSERT_EQ(page.reports.size(), 4u);
    EXPECT_EQ(page.reports[0].id, ids.back());
    EXPECT_EQ(page.olderThan, page.reports.back().id);
    // The remaining five reports fit under the limit of 100, and olderThan is expected to be 0
    // once no older page is left.
    ASSERT_EQ(store_->List(page.olderThan, 100, page), StoreStatus::Ok);
    EXPECT_EQ(page.reports.size(), seed.size() - 4);
    EXPECT_EQ(page.olderThan, 0);
}

// The figures of one filter: what the dashboard's tables must show.
struct FilterCase {
    const char* name;
    DashboardFilter filter;
    std::int64_t total;
    std::vector<std::string> days;
    // Totals of the funnel columns over all day rows, so each case checks the sums rather than
    // every day.
    std::int64_t started, downloadFinished, installed, firstRun;  // over all days
};

TEST_P(StoreTest, Dashboard_SumsTheReportsUnderEachFilter) {
    std::vector<std::int64_t> ids;
    ASSERT_EQ(Add(*store_, DashboardSeed(), ids), StoreStatus::Ok);
    // Unset filter fields match everything, and each case below sets just one field.
    DashboardFilter byVersion;
    byVersion.version = "2.0";
    DashboardFilter byOption;
    byOption.tag = "optA";
    DashboardFilter bySource;
    // Option and source values share the tag field. "optA" selects the six first-day reports by
    // their option, while "srcX" selects all nine by their source.
    bySource.tag = "srcX";
    DashboardFilter fromDay2;
    fromDay2.fromDay = "2026-01-02";
    DashboardFilter nothing;
    // An end day before every report leaves nothing, so no day rows appear and all counts are
    // zero.
    nothing.toDay = "2025-12-31";
    // The no-filter row, worked from the seed: four starts; three reports past the download (the
    // two successes and the install failure); two installed (the successes); one first run
    // (run_app "true"). The second day alone has one start and one install failure, which gives 1,
    // 1, 0, 0.
    const FilterCase cases[] = {
        {"no filter", {}, 9, {"2026-01-01", "2026-01-02"}, 4, 3, 2, 1},
        {"version 2.0", byVersion, 3, {"2026-01-02"}, 1, 1, 0, 0},
        {"option tag", byOption, 6, {"2026-01-01"}, 3, 2, 2, 1},
        {"source tag", bySource, 9, {"2026-01-01", "2026-01-02"}, 4, 3, 2, 1},
        {"from the second day", fromDay2, 3, {"2026-01-02"}, 1, 1, 0, 0},
        {"before any report", nothing, 0, {}, 0, 0, 0, 0},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardData data;
        ASSERT_EQ(ReadDashboard(*store_, c.filter, data), StoreStatus::Ok);
        EXPECT_EQ(data.totalReports, c.total);
        std::vector<std::string> days;
        // The sums start from a default FunnelRow, whose counters the test takes to begin at zero.
        FunnelRow sum;
        for (const FunnelRow& row : data.funnelByDay) {
            days.push_back(row.key);
            sum.started += row.started;
            sum.downloadFinished += row.downloadFinished;
            sum.installed += row.installed;
            sum.firstRun += row.firstRun;
        }
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(sum.started, c.started);
        EXPECT_EQ(sum.downloadFinished, c.downloadFinished);
        EXPECT_EQ(sum.installed, c.installed);
        EXPECT_EQ(sum.firstRun, c.firstRun);
        // Known versions and tags are expected to cover every stored report, not just the filtered
        // ones: the same lists hold even when the filter leaves nothing.
        EXPECT_THAT(data.knownVersions, ElementsAre("1.0", "2.0"));
        EXPECT_THAT(data.knownTags, ElementsAre("optA", "optB", "srcX"));
    }
}

// Copies label and count into pairs in the same order, so ElementsAre can compare both and print
// them when a check fails.
std::vector<std::pair<std::string, std::int64_t>> Pairs(const std::vector<CountRow>& rows) {
    std::vector<std::pair<std::string, std::int64_t>> pairs;
    for (const CountRow& row : rows) pairs.emplace_back(row.label, row.count);
    return pairs;
}

TEST_P(StoreTest, Dashboard_CountsFailuresMirrorsAudienceAndSpeeds) {
    std::vector<std::int64_t> ids;
    ASSERT_EQ(Add(*store_, DashboardSeed(), ids), StoreStatus::Ok);
    DashboardData data;
    ASSERT_EQ(ReadDashboard(*store_, {}, data), StoreStatus::Ok);
    using P = std::pair<std::string, std::int64_t>;
    // The expected rows run by count, highest first, with equal counts in label order: English 3
    // before Deutsch 1, and E_HTTP before E_TIMEOUT.
    EXPECT_THAT(Pairs(data.failuresByError), ElementsAre(P{"E_HTTP", 1}, P{"E_TIMEOUT", 1}));
    EXPECT_THAT(Pairs(data.failuresByCause), ElementsAre(P{"", 1}, P{"dns", 1}));
    EXPECT_THAT(Pairs(data.failuresByMirror), ElementsAre(P{"", 1}, P{"m2.test", 1}));
    // Languages, system languages and tags are counted only over the four start reports: optA
    // counts 3, not the six reports that carry it.
    EXPECT_THAT(Pairs(data.languages), ElementsAre(P{"English", 3}, P{"Deutsch", 1}));
    EXPECT_THAT(Pairs(data.systemLanguages), ElementsAre(P{"English", 3}, P{"", 1}));
    EXPECT_THAT(Pairs(data.optionTags), ElementsAre(P{"optA", 3}, P{"optB", 1}));
    EXPECT_THAT(Pairs(data.sourceTags), ElementsAre(P{"srcX", 4}));
    ASSERT_EQ(data.funnelByVersion.size(), 2u);
    EXPECT_EQ(data.funnelByVersion[0].key, "1.0");

    // Mirror rows come from the used_url_info entries. m2.test appears in seed reports 3 and 5, so
    // it has 2 reports and 500 + 10 = 510 kilobytes.
    ASSERT_EQ(data.mirrors.size(), 2u);
    const MirrorRow& m1 = data.mirrors[0];
    EXPECT_EQ(m1.host, "m1.test");
    EXPECT_EQ(m1.reports, 1);
    EXPECT_EQ(m1.kilobytes, 1000);
    EXPECT_DOUBLE_EQ(m1.averageSpeed, 3145728);
    EXPECT_EQ(m1.failures, 0);
    EXPECT_EQ(m1.servedWrongData, 0);
    const MirrorRow& m2 = data.mirrors[1];
    EXPECT_EQ(m2.host, "m2.test");
    EXPECT_EQ(m2.reports, 2);
    EXPECT_EQ(m2.kilobytes, 510);
    EXPECT_DOUBLE_EQ(m2.averageSpeed, 3145728);  // the failed download had no speed
    // Both m2.test entries have a non-empty switch_amazon_reason ("fail," and "timeOut,") and
    // m1.test's is empty, which matches 2 failures against 0.
    EXPECT_EQ(m2.failures, 2);
    EXPECT_EQ(m2.servedWrongData, 1);

    // Only the two successful downloads have a speed: 614400 and 3145728 bytes per second fill one
    // bucket each, and the failure's speed of 0 fills none.
    std::array<std::int64_t, kSpeedBucketCount> speeds{};
    speeds[SpeedBucketOf(614400)] = 1;
    speeds[SpeedBucketOf(3145728)] = 1;
    EXPECT_EQ(data.speedBuckets, speeds);
}

// Several services starting against one database at once: the schema is
// made once and every one of them opens it.
TEST_P(StoreTest, Migration_RunsOnceWhenSeveralServicesStartTogether) {
    // Each thread writes only its own index of opened and errors, so the threads never write to
    // the same element.
    constexpr int kServices = 4;
    std::vector<std::unique_ptr<ReportStore>> stores;
    std::vector<std::string> errors(kServices);
    // int rather than bool, because std::vector<bool> packs elements into shared words, and writes
    // to it from several threads would race.
    std::vector<int> opened(kServices, 0);
    std::vector<std::thread> threads;
    // All stores are built before any thread starts, so the threads do nothing but call Open.
    for (int i = 0; i < kServices; ++i) stores.push_back(std::make_unique<ReportStore>(location_));
    for (int i = 0; i < kServices; ++i) {
        threads.emplace_back([&, i] { opened[static_cast<std::size_t>(i)] = stores[static_cast<std::size_t>(i)]->Open(errors[static_cast<std::size_t>(i)]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kServices; ++i) EXPECT_TRUE(opened[static_cast<std::size_t>(i)]) << errors[static_cast<std::size_t>(i)];

    std::vector<std::int64_t> ids;
    // The reports go in through one store and are read through another, so both must see the same
    // database.
    ASSERT_EQ(Add(*stores[0], DashboardSeed(), ids), StoreStatus::Ok);
    DashboardData data;
    ASSERT_EQ(ReadDashboard(*stores[3], {}, data), StoreStatus::Ok);
    EXPECT_EQ(data.totalReports, 9);
    std::string first, second;
    // The first value stored under a setting name stays: the second call, offering "two", gets
    // back "one".
    ASSERT_EQ(stores[1]->SharedSetting("session_key", "one", first), StoreStatus::Ok);
    ASSERT_EQ(stores[2]->SharedSetting("session_key", "two", second), StoreStatus::Ok);
    EXPECT_EQ(first, "one");
    EXPECT_EQ(second, "one");
}

TEST_P(StoreTest, Users_AreAddedOnceAndTheirPasswordsReplaced) {
    EXPECT_EQ(store_->AddUser("maker", "hash-1"), StoreStatus::Ok);
    // Adding a name that already exists fails and keeps the first hash. SetUser is the call that
    // replaces it.
    EXPECT_EQ(store_->AddUser("maker", "hash-2"), StoreStatus::Failed);
    std::optional<std::string> hash;
    ASSERT_EQ(store_->PasswordHash("maker", hash), StoreStatus::Ok);
    EXPECT_EQ(hash, std::optional<std::string>("hash-1"));
    EXPECT_EQ(store_->SetUser("maker", "hash-3"), StoreStatus::Ok);
    ASSERT_EQ(store_->PasswordHash("maker", hash), StoreStatus::Ok);
    EXPECT_EQ(hash, std::optional<std::string>("hash-3"));
    // An unknown user gives Ok with an empty optional, not a failure.
    ASSERT_EQ(store_->PasswordHash("nobody", hash), StoreStatus::Ok);
    EXPECT_FALSE(hash);
}

// Runs every StoreTest twice, once per kind, with each run named by StoreKindName.
INSTANTIATE_TEST_SUITE_P(BothStores, StoreTest, testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreKindName);

// A maker moving to PostgreSQL copies the SQLite store: the reports with
// their logs and arrival days, the users, and the same dashboard; a second
// run copies only what arrived since.
TEST(StoreCopy, CopiesAnSqliteStoreIntoPostgresqlOnceAndThenOnlyWhatIsNew) {
    TempDir folder;
    std::string error;
    const std::string sqlite = folder.Path("old.sqlite");
    const std::string postgres = NewStoreLocation(StoreKind::Postgres, folder, error);
    ASSERT_FALSE(postgres.empty()) << error;
    ReportStore source(sqlite);
    ASSERT_TRUE(source.Open(error)) << error;
    const std::vector<SeedReport> seed = DashboardSeed();
    std::vector<std::int64_t> ids;
    // The first five seed reports are copied, then the last four are added to the source and the
    // copy runs again. Nine reports in the target, rather than fourteen, show that the second run
    // skipped what was already there.
    ASSERT_EQ(Add(source, {seed.begin(), seed.begin() + 5}, ids), StoreStatus::Ok);
    ASSERT_EQ(source.AddUser("maker", "hash"), StoreStatus::Ok);

    ASSERT_TRUE(CopyStore(sqlite, postgres));
    ASSERT_EQ(Add(source, {seed.begin() + 5, seed.end()}, ids), StoreStatus::Ok);
    ASSERT_TRUE(CopyStore(sqlite, postgres));

    ReportStore target(postgres);
    ASSERT_TRUE(target.Open(error)) << error;
    std::vector<StoredReport> copied;
    // ReadAfter from id 0 is expected to return the oldest report first, so the copies line up
    // with the seed. The received check shows that arrival times are carried over.
    ASSERT_EQ(target.ReadAfter(0, 100, copied), StoreStatus::Ok);
    ASSERT_EQ(copied.size(), seed.size());
    for (std::size_t i = 0; i < seed.size(); ++i) {
        EXPECT_EQ(copied[i].json, seed[i].json);
        EXPECT_EQ(copied[i].log, seed[i].log);
        EXPECT_EQ(copied[i].received, seed[i].received);
    }
    std::optional<std::string> hash;
    ASSERT_EQ(target.PasswordHash("maker", hash), StoreStatus::Ok);
    EXPECT_EQ(hash, std::optional<std::string>("hash"));

    DashboardData before, after;
    ASSERT_EQ(ReadDashboard(source, {}, before), StoreStatus::Ok);
    ASSERT_EQ(ReadDashboard(target, {}, after), StoreStatus::Ok);
    EXPECT_EQ(after.totalReports, before.totalReports);
    EXPECT_EQ(Pairs(after.failuresByCause), Pairs(before.failuresByCause));
    EXPECT_EQ(Pairs(after.languages), Pairs(before.languages));
    EXPECT_EQ(after.speedBuckets, before.speedBuckets);
    ASSERT_EQ(after.mirrors.size(), before.mirrors.size());
    // mirrors[1] is m2.test, the only mirror in the seed with served_wrong_data.
    EXPECT_EQ(after.mirrors[1].servedWrongData, before.mirrors[1].servedWrongData);
}

}  // namespace
