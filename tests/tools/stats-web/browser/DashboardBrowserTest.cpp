// The dashboard as a browser gets it: Chromium parses the page and the test
// reads the figures from the tables in its DOM, checks that hostile report
// texts stayed text, and keeps a screenshot of the page to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dashboard/DashboardPage.h"
#include "sample/DashboardSample.h"
#include "support/DomTables.h"
#include "support/HeadlessChromium.h"
#include "support/TempDir.h"

namespace {

// The page saved beside its screenshot, so a person can open both.
std::string SavePage(const std::string& name, const std::string& html) {
    std::filesystem::create_directories(MSS_SCREENSHOT_DIR);
    const std::string path = std::string(MSS_SCREENSHOT_DIR) + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << html;
    return path;
}

TEST(DashboardInBrowser, TablesCarryTheFiguresAndTheScreenshotIsSaved) {
    const DashboardFilter filter = ParseDashboardFilter({{"from", "2026-11-01"}, {"to", "2026-11-14"}});
    const std::string page = SavePage("dashboard-sample.html", RenderDashboard(SampleDashboard(), filter));

    const ChromiumResult dom = HeadlessChromium::DumpDom(HeadlessChromium::FileUrl(page));
    ASSERT_TRUE(dom.ok) << dom.error;
    const std::vector<DomTable> tables = ExtractTables(dom.output);
    EXPECT_EQ(tables.size(), 12u);
    EXPECT_EQ(CountOf(dom.output, "<svg"), 12u);
    EXPECT_EQ(CountOf(dom.output, "role=\"img\""), 12u);

    const DomTable* funnel = FindTable(tables, "From start to first run");
    ASSERT_NE(funnel, nullptr);
    EXPECT_EQ(funnel->headers, (std::vector<std::string>{"Stage", "Runs", "Of started"}));
    EXPECT_EQ(funnel->rows, (std::vector<std::vector<std::string>>{{"Started", "1,400", "100.0%"},
                                                                   {"Download finished", "1,120", "80.0%"},
                                                                   {"Installed", "980", "70.0%"},
                                                                   {"First run", "490", "35.0%"}}));
    const DomTable* days = FindTable(tables, "Funnel per day");
    ASSERT_NE(days, nullptr);
    ASSERT_EQ(days->rows.size(), 14u);
    EXPECT_EQ(days->rows[13], (std::vector<std::string>{"2026-11-14", "100", "80", "70", "35", "70.0%"}));
    const DomTable* mirrors = FindTable(tables, "Share of traffic per mirror");
    ASSERT_NE(mirrors, nullptr);
    EXPECT_EQ(mirrors->rows[1], (std::vector<std::string>{"mirror-b.example.net", "400", "1.0\xC2\xA0GB", "25.0%",
                                                          "1.25\xC2\xA0MB/s", "25", "1"}));
    const DomTable* speeds = FindTable(tables, "Average download speed of the runs");
    ASSERT_NE(speeds, nullptr);
    EXPECT_EQ(speeds->rows.back(), (std::vector<std::string>{"Total", "1,100", "100.0%"}));
    const DomTable* languages = FindTable(tables, "Setup language");
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->rows[1], (std::vector<std::string>{"Chinese(Simplified)", "500", "35.7%"}));
    EXPECT_NE(dom.output.find("2,800 reports received from 2026-11-01 to 2026-11-14."), std::string::npos);

    ChromiumOptions options;
    options.windowHeight = 4200;  // the whole sample page; the driver test takes exact full pages
    const std::string png = std::string(MSS_SCREENSHOT_DIR) + "/dashboard-sample.png";
    const ChromiumResult shot = HeadlessChromium::Screenshot(HeadlessChromium::FileUrl(page), png, options);
    ASSERT_TRUE(shot.ok) << shot.error;
    EXPECT_GT(std::filesystem::file_size(png), 50'000u) << "a page of charts makes a larger picture";
}

TEST(DashboardInBrowser, HostileReportTextsStayTextInTheBrowser) {
    DashboardFilter filter;
    filter.tag = kHostileText;
    filter.notes = {kHostileText};
    const std::string page = SavePage("dashboard-hostile.html", RenderDashboard(HostileDashboard(), filter));

    const ChromiumResult dom = HeadlessChromium::DumpDom(HeadlessChromium::FileUrl(page));
    ASSERT_TRUE(dom.ok) << dom.error;
    // Only the page's own elements: no script, no image, every chart and
    // table closed where the page closes it.
    EXPECT_EQ(dom.output.find("<script"), std::string::npos);
    EXPECT_EQ(dom.output.find("<img"), std::string::npos);
    EXPECT_EQ(CountOf(dom.output, "<svg"), 12u);
    const std::vector<DomTable> tables = ExtractTables(dom.output);
    ASSERT_EQ(tables.size(), 12u);
    // The text shows as sent, with the control character dropped and the
    // bytes that are not UTF-8 replaced.
    const std::string shown = "<script>alert('x')</script>\"><img src=x onerror=alert(1)></svg></table>&amp;"
                              "\xEF\xBF\xBD\xEF\xBF\xBD";
    std::size_t cells = 0;
    for (const DomTable& table : tables) {
        for (const auto& row : table.rows) cells += row.at(0) == shown ? 1 : 0;
    }
    EXPECT_EQ(cells, 10u) << "one hostile row in each table but the funnel total and the speeds";

    ChromiumOptions options;
    options.windowHeight = 1200;
    const ChromiumResult shot = HeadlessChromium::Screenshot(
        HeadlessChromium::FileUrl(page), std::string(MSS_SCREENSHOT_DIR) + "/dashboard-hostile.png", options);
    EXPECT_TRUE(shot.ok) << shot.error;
}

}  // namespace
