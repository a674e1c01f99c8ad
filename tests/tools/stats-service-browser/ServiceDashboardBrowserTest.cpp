// The service's dashboard as the maker meets it: a few thousand reports of
// known shape posted to the running service, then headless Chromium signs
// in through the login form, reads the figures from the dashboard's tables
// and saves a screenshot of the page. Both stores.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "StoreFixture.h"
#include "support/ChromiumDriver.h"
#include "support/DomTables.h"
#include "support/StatsService.h"

namespace {

constexpr int kRuns = 2000;
constexpr const char* kLanguages[] = {"English", "Chinese(Simplified)", "Deutsch", "Francais"};

// Run i's result: 0-5 success (every other one started the product), 6 an
// installation that failed, 7 and 8 failed downloads (DNS, no network), 9 a
// cancel on the first page.
std::string ResultReport(int i) {
    const int kind = i % 10;
    const std::string common = R"("uuid":"R)" + std::to_string(i) + R"(","app_version":")" +
                               (i % 2 == 0 ? "1.0.6.0" : "1.0.7.0") + R"(","option":"web_ads","source":"mail")";
    const std::string mirrors =
        R"("average_speed":2097152,"download_second":30,"used_url_info":[{"domain":"m1.example.test",)"
        R"("download_file_size_kb":40000,"switch_amazon_reason":""},{"domain":"m2.example.test",)"
        R"("download_file_size_kb":20000,"switch_amazon_reason":"fail,","served_wrong_data":)" +
        std::string(i % 4 == 0 ? "1" : "0") + "}]";
    // Since 10 is even, i % 2 == kind % 2, so run_app is "true" only for kinds 0, 2 and 4: 3 × 200
    // = 600 first runs.
    if (kind <= 5) {
        return "{" + common + R"(,"install_status":"success","run_app":")" + (i % 2 == 0 ? "true" : "false") +
               "\"," + mirrors + "}";
    }
    if (kind == 6) return "{" + common + R"(,"install_status":"install_fail",)" + mirrors + "}";
    // Only cancels and download failures carry no used_url_info, which leaves kinds 0-6 (1,400
    // runs) in the mirror table.
    if (kind == 9) return "{" + common + R"(,"install_status":"cancel"})";
    return "{" + common + R"(,"install_status":"downLoad_fail","download_last_error":"DOWNLOAD_ERROR_TIMEOUT",)" +
           R"("download_fail_cause":")" + (kind == 7 ? "dns" : "no_network") +
           R"(","last_fail_link":"http://m2.example.test/setup.exe"})";
}

// kLanguages[i % 4] gives each of the four languages 500 of the 2,000 starts.
std::string StartReport(int i) {
    return R"({"uuid":"R)" + std::to_string(i) + R"(","install_status":"start","app_version":")" +
           (i % 2 == 0 ? "1.0.6.0" : "1.0.7.0") + R"(","option":"web_ads","source":"mail","language":")" +
           kLanguages[i % 4] + R"(","system_language":"English"})";
}

bool Post(httplib::Client& client, const std::string& json) {
    // Each item is name, content, filename and content type; only upload_file carries a filename,
    // so it goes as a file part.
    const httplib::MultipartFormDataItems items = {{"index", "common_install_online_stash", "", ""},
                                                   {"json_data", json, "", ""},
                                                   {"upload_type", "report", "", ""},
                                                   {"upload_file", "log", "U", "text/plain"}};
    const httplib::Result result = client.Post("/api/common_post/", items);
    // An empty Result (no connection, no answer within the read timeout) counts as not
    // acknowledged, the same as any status other than 200.
    return result && result->status == 200;
}

// Returns at most count leading cells of the row, and nothing for a missing row, so a short table
// fails the comparison instead of reading past its end.
std::vector<std::string> FirstCells(const DomTable& table, std::size_t row, std::size_t count) {
    if (row >= table.rows.size()) return {};
    const auto& cells = table.rows[row];
    return {cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(count, cells.size()))};
}

class ServiceDashboardTest : public testing::TestWithParam<StoreKind> {};

TEST_P(ServiceDashboardTest, SignedInMakerReadsTheFiguresOfTheReportsReceived) {
    TempDir folder;
    std::string error;
    const std::string location = NewStoreLocation(GetParam(), folder, error);
    ASSERT_FALSE(location.empty()) << error;
    StatsService service(StatsServiceOptions{std::nullopt, folder.Path("data"), location, {}});
    ASSERT_TRUE(service.ok()) << service.error();
    // The account is added before the browser signs in with kStatsTestUser and kStatsTestPassword
    // below.
    ASSERT_TRUE(service.AddUser()) << service.error();

    constexpr int kSenders = 8;
    std::atomic<int> posted{0};
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        // sender is captured by value because the loop variable moves on; posted is atomic since
        // all eight threads add to it.
        senders.emplace_back([&, sender] {
            httplib::Client client("127.0.0.1", service.uploadPort());
            client.set_read_timeout(20);
            // The stride gives each i to exactly one thread, which posts its start before its
            // result on its own client.
            for (int i = sender; i < kRuns; i += kSenders) {
                posted += Post(client, StartReport(i)) ? 1 : 0;
                posted += Post(client, ResultReport(i)) ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : senders) thread.join();
    // All 4,000 posts must be acknowledged before the page is read, so the figures count every
    // report.
    ASSERT_EQ(posted, 2 * kRuns);

    ChromiumDriver browser;
    ASSERT_TRUE(browser.Start(error)) << error;
    ASSERT_TRUE(browser.Navigate(service.PageAddress(), error)) << error;
    ASSERT_TRUE(browser.SubmitForm("form", {{"user", kStatsTestUser}, {"password", kStatsTestPassword}}, error))
        << error << browser.MessagesTail();
    std::string html;
    ASSERT_TRUE(browser.Dom(html, error)) << error;
    const std::vector<DomTable> tables = ExtractTables(html);

    const DomTable* funnel = FindTable(tables, "From start to first run");
    // The first 2,000 characters of the page show what was served instead when the table is
    // absent.
    ASSERT_NE(funnel, nullptr) << html.substr(0, 2000);
    // Counts appear with a thousands separator, so 2000 reads "2,000".
    EXPECT_EQ(FirstCells(*funnel, 0, 2), (std::vector<std::string>{"Started", "2,000"}));
    EXPECT_EQ(FirstCells(*funnel, 1, 2), (std::vector<std::string>{"Download finished", "1,400"}));
    EXPECT_EQ(FirstCells(*funnel, 2, 2), (std::vector<std::string>{"Installed", "1,200"}));
    EXPECT_EQ(FirstCells(*funnel, 3, 2), (std::vector<std::string>{"First run", "600"}));
    const DomTable* versions = FindTable(tables, "Funnel per installer version");
    ASSERT_NE(versions, nullptr);
    EXPECT_EQ(versions->rows.size(), 2u);
    const DomTable* causes = FindTable(tables, "Failures by cause");
    ASSERT_NE(causes, nullptr);
    ASSERT_GE(causes->rows.size(), 2u);
    // The dns and no_network causes have 200 runs each, so these checks hold whichever row comes
    // first.
    EXPECT_EQ(causes->rows[0][1], "200");
    EXPECT_EQ(causes->rows[1][1], "200");
    const DomTable* mirrors = FindTable(tables, "Share of traffic per mirror");
    ASSERT_NE(mirrors, nullptr);
    // 1,400 downloads used both mirrors; m2 failed in every one, served wrong data in a quarter.
    EXPECT_EQ(FirstCells(*mirrors, 0, 2), (std::vector<std::string>{"m1.example.test", "1,400"}));
    EXPECT_EQ(FirstCells(*mirrors, 1, 2), (std::vector<std::string>{"m2.example.test", "1,400"}));
    const DomTable* languages = FindTable(tables, "Setup language");
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->rows.size(), 5u);  // four languages and the total

    const std::string shots = std::string(MSS_SCREENSHOT_DIR);
    std::filesystem::create_directories(shots);
    // A name per store keeps the two parameter runs from writing one file.
    const std::string png = shots + "/service-dashboard-" + (GetParam() == StoreKind::Sqlite ? "sqlite" : "postgres") +
                            ".png";
    ASSERT_TRUE(browser.Screenshot(png, error)) << error;
    EXPECT_GT(std::filesystem::file_size(png), 50'000u);
}

// Runs the test once with SQLite and once with PostgreSQL, StoreKindName naming each run.
INSTANTIATE_TEST_SUITE_P(BothStores, ServiceDashboardTest, testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         StoreKindName);

}  // namespace
