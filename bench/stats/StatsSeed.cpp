// mss-stats-seed: fills a store (an SQLite file or a postgresql:// address)
// with many reports of a realistic mix, through the service's own store
// code, so that the dashboard can be timed on a store of a million reports
// without posting them one by one. Each run of the installer gives a start
// report and a result report, spread over DAYS days before today.
//
//   mss-stats-seed STORE REPORTS [DAYS=60]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "ReportScanner.h"
#include "ReportStore.h"

namespace {

// Rows handed to the store in one AddBatch call; each run adds two rows, so a full batch holds
// 1000 runs.
constexpr int kBatch = 2000;
const char* const kVersions[] = {"1.0.4.0", "1.0.5.0", "1.0.6.0", "1.0.7.0"};
const char* const kOptions[] = {"", "web_ads", "partner", "bundle", "retail"};
const char* const kSources[] = {"", "mail", "search", "social"};
const char* const kLanguages[] = {"English", "Chinese(Simplified)", "Chinese(Traditional)", "Deutsch", "Francais",
                                  "Espanol", "Italiano", "Japanese", "Korean", "Portugues", "Russian", "Polski",
                                  "Turkce", "Nederlands", "Svenska", "Cestina"};
const char* const kCauses[] = {"no_network", "dns", "unreachable", "proxy", "file_missing", "file_wrong", ""};
const char* const kErrors[] = {"DOWNLOAD_ERROR_TIMEOUT", "DOWNLOAD_ERROR_HTTP", "DOWNLOAD_ERROR_MD5"};
const char* const kMirrors[] = {"m1.example.net", "m2.example.net", "m3.example.net", "m4.example.net",
                                "cdn-dl.example.net"};

// A time at noon UTC on the day daysAgo days before now, as "YYYY-MM-DD 12:00:00"; every report
// seeded on one day carries the same time.
std::string Day(int daysAgo) {
    const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d 12:00:00", &utc);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mss-stats-seed STORE REPORTS [DAYS=60]\n");
        return 2;
    }
    ReportStore store(argv[1]);
    const long total = std::atol(argv[2]);
    const int days = argc > 3 ? std::atoi(argv[3]) : 60;
    std::string error;
    if (!store.Open(error)) {
        std::fprintf(stderr, "mss-stats-seed: %s\n", error.c_str());
        return 1;
    }
    // The fixed seed makes runs with the same arguments produce the same reports in the same
    // order; pick returns a value from 0 to count-1.
    std::mt19937 random(17);
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    const auto begin = std::chrono::steady_clock::now();
    // Each step adds a pair, so an odd total is overshot by one: REPORTS 5 writes 6 reports.
    long made = 0;
    while (made < total) {
        std::vector<std::string> texts;
        std::vector<std::string> received;
        for (int i = 0; i < kBatch && made < total; i += 2, made += 2) {
            // pick(days) ranges from 0 to days-1, so with DAYS 60 the reports fall on today and
            // the 59 days before it.
            const std::string when = Day(pick(days));
            // Fields shared by both reports of one run, the uuid "SEED" plus made among them, so
            // the two reports of a pair carry the same uuid and different pairs carry different
            // ones.
            const std::string common = std::string(R"("app_version":")") + kVersions[pick(4)] + R"(","option":")" +
                                       kOptions[pick(5)] + R"(","source":")" + kSources[pick(4)] +
                                       R"(","language":")" + kLanguages[pick(16)] + R"(","uuid":"SEED)" +
                                       std::to_string(made) + "\"";
            texts.push_back("{" + common + R"(,"system_language":"English","install_status":"start"})");
            received.push_back(when);
            // outcome from 0 to 99 splits the runs: 0–9 cancel (10 %), 10–21 download failure (12
            // %), 22–26 install failure (5 %) and 27–99 success (73 %).
            const int outcome = pick(100);
            std::string result = "{" + common;
            if (outcome < 10) {
                result += R"(,"install_status":"cancel")";
            } else if (outcome < 22) {
                result += std::string(R"(,"install_status":"downLoad_fail","download_last_error":")") +
                          kErrors[pick(3)] + R"(","download_fail_cause":")" + kCauses[pick(7)] +
                          R"(","last_fail_link":"http://)" + kMirrors[pick(5)] + R"(/setup.exe")";
            } else {
                result += outcome < 27 ? R"(,"install_status":"install_fail")" : R"(,"install_status":"success")";
                result += std::string(R"(,"run_app":")") + (pick(2) == 0 ? "true" : "false") + "\"";
                // Speeds fall between 100000 and 30099999, download times between 5 and 304
                // seconds.
                result += R"(,"average_speed":)" + std::to_string(100000 + pick(30000000)) +
                          R"(,"download_second":)" + std::to_string(5 + pick(300)) + R"(,"used_url_info":[)";
                // One to three mirror entries; about one in ten gives "fail," as its switch
                // reason, and about one in fifty reports wrong data.
                const int used = 1 + pick(3);
                for (int m = 0; m < used; ++m) {
                    result += std::string(m > 0 ? "," : "") + R"({"domain":")" + kMirrors[pick(5)] +
                              R"(","download_file_size_kb":)" + std::to_string(pick(400000)) +
                              R"(,"switch_amazon_reason":")" + (pick(10) == 0 ? "fail," : "") +
                              R"(","served_wrong_data":)" + (pick(50) == 0 ? "1" : "0") + "}";
                }
                result += "]";
            }
            texts.push_back(result + "}");
            received.push_back(when);
        }
        // rows gets its full size before any pointer is taken, so it never reallocates and the
        // addresses in pointers stay valid through AddBatch.
        std::vector<ReportRow> rows(texts.size());
        std::vector<ReportRow*> pointers;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            rows[i].received = received[i];
            rows[i].endpoint = "/api/common_json_post/";
            rows[i].json = texts[i];
            std::size_t offset = 0;
            // Each row keeps both the raw JSON and the facts scanned from it; offset starts at 0,
            // so the scan begins at the start of the text.
            ScanReport(texts[i], rows[i].facts, offset);
            pointers.push_back(&rows[i]);
        }
        std::vector<std::int64_t> ids;
        // Any status other than Ok ends the seeding with exit status 1; the ids the store fills in
        // are not used here.
        if (store.AddBatch(pointers, ids) != StoreStatus::Ok) {
            std::fprintf(stderr, "mss-stats-seed: the store refused a batch\n");
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The rate covers generating, scanning and storing together, since begin is taken before the
    // first batch is built.
    std::printf("seeded %ld reports in %.1f s (%.0f reports/s)\n", made, seconds, static_cast<double>(made) / seconds);
    return 0;
}
