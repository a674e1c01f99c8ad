// The dashboard page as the server renders it: every chart followed by the
// table of its numbers, the figures right, and no text from a report able
// to leave its place.
#include <gtest/gtest.h>

#include "sample/DashboardSample.h"
#include "dashboard/DashboardPage.h"
#include "dashboard/HtmlText.h"
#include "support/DomTables.h"

namespace {

// Checks each sequence by its lead byte, then checks that the bytes after it are continuation
// bytes (top bits 10). A sequence cut off at the end fails.
bool IsValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Below 0x80 the sequence is one byte; from 0xF0 four, from 0xE0 three, from 0xC2 two.
        // Continuation bytes, 0xC0 and 0xC1 give 0 and fail. For example "\xE4\xB8\xAD" has lead
        // 0xE4, so length 3 followed by two continuation bytes.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

TEST(HtmlEscape, MakesEveryKindOfHostileTextInert) {
    // The five characters that mean something in HTML become entities, and an existing entity is
    // escaped again. Tab and newline stay, while other control bytes are dropped; length 15 keeps
    // the NUL inside the string. Valid multi-byte text passes unchanged, but each byte of an
    // invalid sequence becomes one three-byte replacement: a cut two-byte tail gives two
    // replacements, and a four-byte sequence past the range gives four.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
        {"&amp;", "&amp;amp;"},
        {"tab\tand\nline", "tab\tand\nline"},
        {std::string("nul\0bell\x07 del\x7f", 15), "nulbell del"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},                       // 中文 stays
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                                       // an emoji stays
        {"cut \xE4\xB8", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},                               // a sequence cut short
        {"\xC0\xBC" "script", "\xEF\xBF\xBD\xEF\xBF\xBDscript"},                        // overlong '<'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                       // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},       // past U+10FFFF
    };
    for (const auto& [raw, escaped] : cases) EXPECT_EQ(HtmlEscape(raw), escaped) << raw;
}

TEST(HtmlText, FiguresReadAsPeopleWriteThem) {
    // Counts get a comma every three digits, sign first. INT64_MIN is the one value whose
    // magnitude has no positive int64.
    EXPECT_EQ(FormatCount(0), "0");
    EXPECT_EQ(FormatCount(999), "999");
    EXPECT_EQ(FormatCount(1000), "1,000");
    EXPECT_EQ(FormatCount(-1234567), "-1,234,567");
    EXPECT_EQ(FormatCount(INT64_MIN), "-9,223,372,036,854,775,808");
    EXPECT_EQ(FormatPercent(1, 8), "12.5%");
    // A percentage of a zero total is a fixed string, not a division.
    EXPECT_EQ(FormatPercent(1, 0), "\xE2\x80\x93");
    // Speeds are bytes divided by 1048576, shown with two decimals. Kilobytes below 1024 stay in
    // KB, and 3 * 1024 * 1024 KB reads as 3.0 GB with one decimal.
    EXPECT_EQ(FormatSpeedMBps(3.25 * 1048576), "3.25\xC2\xA0MB/s");
    EXPECT_EQ(FormatKilobytes(1023), "1023\xC2\xA0KB");
    EXPECT_EQ(FormatKilobytes(3 * 1024 * 1024), "3.0\xC2\xA0GB");
}

TEST(DashboardPage, EveryChartIsFollowedByTheTableOfItsNumbers) {
    const std::string page = RenderDashboard(SampleDashboard(), {});
    // The charts are inline SVG, and the page has no script at all.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    const std::size_t charts = CountOf(page, "<svg");
    EXPECT_EQ(charts, 12u);
    EXPECT_EQ(CountOf(page, "</svg>"), charts);
    EXPECT_EQ(CountOf(page, "role=\"img\""), charts);
    // Each picture, then its table, before the next picture.
    std::size_t at = 0;
    // For each chart, the first table after it must come before the next chart. For the last chart
    // find returns npos, the largest value, so the check holds. at moves to the table, so the next
    // search starts past it.
    for (std::size_t chart = 0; chart < charts; ++chart) {
        const std::size_t svg = page.find("<svg", at);
        const std::size_t table = page.find("<table>", svg);
        ASSERT_NE(table, std::string::npos);
        EXPECT_LT(table, page.find("<svg", svg + 1)) << "chart " << chart << " has no table of its own";
        at = table;
    }
    const std::vector<DomTable> tables = ExtractTables(page);
    // Every table belongs to a chart, and each has a caption, at least two header cells and
    // headers on its rows.
    ASSERT_EQ(tables.size(), charts);
    for (const DomTable& table : tables) {
        EXPECT_FALSE(table.caption.empty());
        EXPECT_GE(table.headers.size(), 2u) << table.caption;
        EXPECT_TRUE(table.rowHeaders) << table.caption;
    }
}

TEST(DashboardPage, FiguresAreWorkedOutFromTheData) {
    const std::vector<DomTable> tables = ExtractTables(RenderDashboard(SampleDashboard(), {}));
    const DomTable* funnel = FindTable(tables, "From start to first run");
    ASSERT_NE(funnel, nullptr);
    // Each percentage is of the started count: 1,120 / 1,400 = 80.0%, 980 gives 70.0% and 490
    // gives 35.0%.
    const std::vector<std::vector<std::string>> expected = {{"Started", "1,400", "100.0%"},
                                                            {"Download finished", "1,120", "80.0%"},
                                                            {"Installed", "980", "70.0%"},
                                                            {"First run", "490", "35.0%"}};
    EXPECT_EQ(funnel->rows, expected);

    const DomTable* mirrors = FindTable(tables, "Share of traffic per mirror");
    ASSERT_NE(mirrors, nullptr);
    ASSERT_EQ(mirrors->rows.size(), 2u);
    // The first mirror carries 3.0 GB and a 75.0% share of traffic, against the second mirror's
    // 25.0%.
    EXPECT_EQ(mirrors->rows[0], (std::vector<std::string>{"mirror-a.example.net", "900", "3.0\xC2\xA0GB", "75.0%",
                                                          "4.50\xC2\xA0MB/s", "40", "3"}));
    EXPECT_EQ(mirrors->rows[1][3], "25.0%");

    const DomTable* causes = FindTable(tables, "Failures by cause");
    ASSERT_NE(causes, nullptr);
    ASSERT_EQ(causes->rows.size(), 5u);  // four causes and the total
    // Shares are of all failures: 120 of 200 is 60.0%. The fourth cause has an empty code and
    // reads "unknown".
    EXPECT_EQ(causes->rows[0], (std::vector<std::string>{"Mirrors refused or timed out", "120", "60.0%"}));
    EXPECT_EQ(causes->rows[3][0], "unknown");
    EXPECT_EQ(causes->rows[4], (std::vector<std::string>{"Total", "200", "100.0%"}));

    const DomTable* versions = FindTable(tables, "Funnel per installer version");
    ASSERT_NE(versions, nullptr);
    // A row with no version is labelled "(none)".
    EXPECT_EQ(versions->rows[2][0], "(none)");

    const DomTable* speeds = FindTable(tables, "Average download speed of the runs");
    ASSERT_NE(speeds, nullptr);
    // One row per speed bucket plus a total; row 3 is the bucket from 2 to 5 MB/s.
    ASSERT_EQ(speeds->rows.size(), kSpeedBucketCount + 1);
    // Split for the same reason as the speed label above, so the '5' is not read as part of the
    // hex escape.
    EXPECT_EQ(speeds->rows[3], (std::vector<std::string>{"2\xE2\x80\x93" "5 MB/s", "400", "36.4%"}));
}

TEST(DashboardPage, ManyLabelsFoldIntoOneBarButTheTableListsAll) {
    DashboardData data;
    // Thirty languages counting 30 down to 1, so they are already in the order the chart draws
    // them.
    for (int i = 0; i < 30; ++i) data.languages.push_back({"language " + std::to_string(i), 30 - i});
    const std::string page = RenderDashboard(data, {});
    const std::vector<DomTable> tables = ExtractTables(page);
    const DomTable* table = FindTable(tables, "Setup language");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows.size(), 31u);
    // The chart keeps the first eleven labels, language 0 to language 10, and folds the other 30 -
    // 11 = 19 into one bar. The table keeps all thirty plus one more row, 31 in all.
    EXPECT_NE(page.find("Other (19)"), std::string::npos);
    const std::size_t svg = page.find("<svg", page.find("Setup language"));
    const std::string chart = page.substr(svg, page.find("</svg>", svg) - svg);
    EXPECT_NE(chart.find(">language 10<"), std::string::npos);
    EXPECT_EQ(chart.find(">language 11<"), std::string::npos) << "the twelfth label belongs in the folded bar";
}

TEST(DashboardPage, AMonthOfDaysIsColumnsAQuarterIsLinesOnRoundGridlines) {
    DashboardData data;
    for (int day = 0; day < 90; ++day) {
        // Each day row holds the key and then the four funnel stages. 3900 is the highest value,
        // so the axis rounds up to 4k with a gridline every thousand.
        data.funnelByDay.push_back({"day " + std::to_string(day), 3900, 3000, 2500, 1000});
    }
    const auto dayChart = [](const std::string& page) {
        const std::size_t svg = page.find("<svg", page.find("Funnel per day"));
        return page.substr(svg, page.find("</svg>", svg) - svg);
    };
    const std::string quarter = dayChart(RenderDashboard(data, {}));
    // Ninety days are drawn as one line per stage, so the only rects left are the four legend
    // keys.
    EXPECT_EQ(CountOf(quarter, "<polyline"), 4u);
    EXPECT_EQ(CountOf(quarter, "<rect"), 4u) << "only the legend's keys";
    for (const char* gridline : {">0<", ">1k<", ">2k<", ">3k<", ">4k<"}) {
        EXPECT_NE(quarter.find(gridline), std::string::npos) << gridline;
    }
    // Cut to 31 days, the chart becomes columns: four bars a day plus the legend's four keys.
    data.funnelByDay.resize(31);
    const std::string month = dayChart(RenderDashboard(data, {}));
    EXPECT_EQ(CountOf(month, "<polyline"), 0u);
    EXPECT_EQ(CountOf(month, "<rect"), 4u + 31u * 4u);
}

TEST(DashboardPage, AnEmptyStoreSaysSoInsteadOfDrawing) {
    const std::string page = RenderDashboard(DashboardData{}, {});
    // Empty data draws nothing: each of the twelve charts is replaced by the message, and the
    // header counts 0 reports.
    EXPECT_EQ(page.find("<svg"), std::string::npos);
    EXPECT_EQ(page.find("<table"), std::string::npos);
    EXPECT_EQ(CountOf(page, "No reports in this view."), 12u);
    EXPECT_NE(page.find("0 reports."), std::string::npos);
}

TEST(DashboardPage, TheFormShowsTheFilterAndItsNotes) {
    // The end day 2026-11-31 is not a date, so the form shows its field empty and the page shows a
    // note that quotes it, escaped.
    DashboardFilter filter = ParseDashboardFilter({{"from", "2026-11-03"}, {"to", "2026-11-31"}, {"tag", "web_ads"}});
    const std::string page = RenderDashboard(SampleDashboard(), filter);
    EXPECT_NE(page.find("name=\"from\" value=\"2026-11-03\""), std::string::npos);
    EXPECT_NE(page.find("name=\"to\" value=\"\""), std::string::npos);
    // The tag choices mark the filter's tag as selected.
    EXPECT_NE(page.find("<option value=\"web_ads\" selected>"), std::string::npos);
    EXPECT_NE(page.find("The end day &quot;2026-11-31&quot; is not a date"), std::string::npos);
    EXPECT_NE(page.find("received from 2026-11-03 on, tag"), std::string::npos);
    // Exactly one form on the page posts, and it is the logout form.
    EXPECT_EQ(CountOf(page, "method=\"post\""), 1u);
    EXPECT_NE(page.find("<form method=\"post\" action=\"/logout\">"), std::string::npos);
}

TEST(DashboardPage, NoTextFromAReportLeavesItsPlace) {
    DashboardFilter filter;
    // kHostileText goes into every text the page shows: the filter fields, the notes and the data.
    filter.version = kHostileText;
    filter.tag = kHostileText;
    filter.notes = {kHostileText};
    const std::string page = RenderDashboard(HostileDashboard(), filter);
    // No raw tag, no unescaped quote, no 0x01 byte, valid UTF-8, and svg and table tags that all
    // close, so no text broke out of its element.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("'x'"), std::string::npos);
    EXPECT_EQ(page.find('\x01'), std::string::npos);
    EXPECT_TRUE(IsValidUtf8(page));
    EXPECT_EQ(CountOf(page, "<svg"), CountOf(page, "</svg>"));
    EXPECT_EQ(CountOf(page, "<table>"), CountOf(page, "</table>"));
    // The texts are shown, escaped, in the tables, the charts' bars and
    // tips, the form's choices, the header and the notes.
    EXPECT_GE(CountOf(page, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), 30u);
}

}  // namespace
