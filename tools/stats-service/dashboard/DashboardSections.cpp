/*
 * Turns the aggregated DashboardData into the page's sections, each a heading followed by blocks
 * that pair an SvgChart drawing with an HtmlTable of the same numbers. CountBlock and FunnelBlock
 * are the shared builders: the failure and audience lists go through CountBlock, and the per-day
 * and per-version funnels go through FunnelBlock. Funnel, Mirrors and Speeds also build their own
 * summary charts. The kStages table of member pointers lets the funnel code walk the four stages
 * in order without naming each field. An empty list yields an empty chart with the shared "no
 * reports" text and no table.
 */
#include "dashboard/DashboardSections.h"

#include <numeric>

#include "dashboard/HtmlTable.h"
#include "dashboard/HtmlText.h"
#include "dashboard/SvgChart.h"

namespace {

// Bars a chart of labelled counts shows before it folds the rest into one.
constexpr std::size_t kMaxBars = 12;
// Groups of four columns a funnel chart draws before it turns to lines: a
// month of days still reads as columns, a quarter would be stripes.
constexpr std::size_t kMaxColumnGroups = 31;
// This one text is shared by every empty chart, so each section reads the same when the filter
// leaves nothing.
constexpr const char* kNoReports = "No reports in this view.";

std::string Block(const std::string& title, const std::string& chart, const std::string& table) {
    // Only the title is escaped here; the chart and table arrive as finished markup and are
    // inserted as they are.
    return "<div class=\"block\">\n<h3>" + HtmlEscape(title) + "</h3>\n" + chart + "\n" + table + "</div>\n";
}

std::string AriaLabel(const std::string& title) {
    // Points a screen reader from the chart to the table that Block always places right after it.
    return "Chart: " + title + ". Its numbers are in the table below.";
}

std::string LabelOrNone(const std::string& label) {
    // An empty label stands for a missing or empty member and shows as "(none)" in both the chart
    // and the table.
    return label.empty() ? "(none)" : label;
}

std::int64_t Total(const std::vector<CountRow>& rows) {
    // Sums the rows in 64 bits from zero to give the share column a common whole; a total of 0
    // makes FormatPercent print a dash instead of dividing.
    return std::accumulate(rows.begin(), rows.end(), std::int64_t{0},
                           [](std::int64_t sum, const CountRow& row) { return sum + row.count; });
}

// One funnel stage: its display name and a pointer to the FunnelRow member that holds its count,
// so row.*count reads that stage for any row.
struct FunnelStage {
    const char* name;
    std::int64_t FunnelRow::*count;
};

// This order is the funnel's order. It sets the series colours, the order of the per-stage bars
// and the walk that sums totals. The FunnelBlock table names its columns separately, so a new
// stage needs that header list updated too.
constexpr FunnelStage kStages[] = {
    {"Started", &FunnelRow::started},
    {"Download finished", &FunnelRow::downloadFinished},
    {"Installed", &FunnelRow::installed},
    {"First run", &FunnelRow::firstRun},
};

}  // namespace

std::string DashboardSections::CountBlock(const std::string& title, const std::string& labelHeader,
                                          const std::vector<CountRow>& rows,
                                          std::string (*labelText)(const std::string&), std::size_t colour) const {
    // An empty list gives an empty chart and no table, so no zero Total row is shown.
    if (rows.empty()) return Block(title, SvgChart::Empty(kNoReports), "");
    const std::int64_t total = Total(rows);
    std::vector<ChartBar> bars;
    HtmlTable table(title, {labelHeader, "Reports", "Share"});
    // Folding happens only above kMaxBars rows; with exactly kMaxBars rows every row gets its own
    // bar.
    const bool fold = rows.size() > kMaxBars;
    std::int64_t folded = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CountRow& row = rows[i];
        const std::string label = labelText(row.label);
        // The table lists every row, folded or not, each with its share of the total over all
        // rows.
        table.AddRow({label, FormatCount(row.count), FormatPercent(static_cast<double>(row.count), static_cast<double>(total))});
        // When folding, the first kMaxBars − 1 rows keep their bars and the rest go into one Other
        // bar, so the chart stays at kMaxBars bars. With 15 rows, rows 0 to 10 get bars and rows
        // 11 to 14 form "Other (4)", from 15 − 12 + 1. Rows are taken in list order, so the
        // largest stay visible only when the list is sorted by count descending.
        if (!fold || i + 1 < kMaxBars) {
            bars.push_back({label, static_cast<double>(row.count), FormatCount(row.count)});
        } else {
            folded += row.count;
        }
    }
    if (fold) {
        bars.push_back({"Other (" + std::to_string(rows.size() - kMaxBars + 1) + ")", static_cast<double>(folded),
                        FormatCount(folded)});
    }
    // The total row's share is 1 of 1, so it reads "100.0%".
    table.SetTotalRow({"Total", FormatCount(total), FormatPercent(1, 1)});
    return Block(title, SvgChart::HorizontalBars(bars, AriaLabel(title), SvgChart::Colour(colour)), table.Html());
}

std::string DashboardSections::FunnelBlock(const std::string& title, const std::string& keyHeader,
                                           const std::vector<FunnelRow>& rows,
                                           std::string (*keyText)(const std::string&)) const {
    if (rows.empty()) return Block(title, SvgChart::Empty(kNoReports), "");
    std::vector<std::string> categories;
    std::vector<ChartSeries> series;
    for (std::size_t s = 0; s < std::size(kStages); ++s) {
        // One series per stage, coloured by the stage's index, so a stage has the same colour in
        // both funnel charts.
        series.push_back({kStages[s].name, SvgChart::Colour(s), {}});
    }
    HtmlTable table(title, {keyHeader, "Started", "Download finished", "Installed", "First run", "Installed of started"});
    for (const FunnelRow& row : rows) {
        const std::string key = keyText(row.key);
        categories.push_back(key);
        for (std::size_t s = 0; s < std::size(kStages); ++s) {
            // Each series gets one value per row, in row order, so the values line up one to one
            // with categories.
            series[s].values.push_back(static_cast<double>(row.*kStages[s].count));
        }
        table.AddRow({key, FormatCount(row.started), FormatCount(row.downloadFinished), FormatCount(row.installed),
                      FormatCount(row.firstRun),
                      FormatPercent(static_cast<double>(row.installed), static_cast<double>(row.started))});
    }
    // Above kMaxColumnGroups rows, for example 32 days, the chart switches from grouped columns to
    // lines; 31 rows still draw columns.
    const std::string chart = rows.size() > kMaxColumnGroups ? SvgChart::Lines(categories, series, AriaLabel(title))
                                                            : SvgChart::GroupedColumns(categories, series, AriaLabel(title));
    return Block(title, chart, table.Html());
}

std::string DashboardSections::Funnel() const {
    // The overall funnel sums funnelByDay only. funnelByVersion splits the same reports another
    // way, so adding it as well would count them twice.
    FunnelRow total;
    for (const FunnelRow& row : data_.funnelByDay) {
        for (const FunnelStage& stage : kStages) total.*stage.count += row.*stage.count;
    }
    std::string html = "<section id=\"funnel\">\n<h2>Installation funnel</h2>\n";
    const std::string title = "From start to first run";
    if (data_.funnelByDay.empty()) {
        html += Block(title, SvgChart::Empty(kNoReports), "");
    } else {
        std::vector<ChartBar> bars;
        HtmlTable table(title, {"Stage", "Runs", "Of started"});
        for (const FunnelStage& stage : kStages) {
            const auto count = static_cast<double>(total.*stage.count);
            // Each stage's share is taken against the summed start reports; with no start reports
            // every share shows as a dash.
            const std::string share = FormatPercent(count, static_cast<double>(total.started));
            bars.push_back({stage.name, count, FormatCount(total.*stage.count) + " (" + share + ")"});
            table.AddRow({stage.name, FormatCount(total.*stage.count), share});
        }
        html += Block(title, SvgChart::HorizontalBars(bars, AriaLabel(title), SvgChart::Colour(0)), table.Html());
    }
    // Days are shown as stored; the lambda captures nothing, so it converts to the plain function
    // pointer that FunnelBlock takes.
    html += FunnelBlock("Funnel per day", "Day", data_.funnelByDay, [](const std::string& key) { return key; });
    // For versions, LabelOrNone shows an empty key as "(none)".
    html += FunnelBlock("Funnel per installer version", "Installer version", data_.funnelByVersion, LabelOrNone);
    return html + "</section>\n";
}

std::string DashboardSections::Failures() const {
    std::string html = "<section id=\"failures\">\n<h2>Download failures</h2>\n<div class=\"columns\">\n";
    // Cause words go through DownloadFailCauseText rather than LabelOrNone, so an empty cause
    // reads "unknown" here. All three failure blocks share colour 4.
    html += CountBlock("Failures by cause", "Cause", data_.failuresByCause, DownloadFailCauseText, 4);
    html += CountBlock("Failures by error", "Error", data_.failuresByError, LabelOrNone, 4);
    html += CountBlock("Failures by mirror", "Mirror", data_.failuresByMirror, LabelOrNone, 4);
    return html + "</div>\n</section>\n";
}

std::string DashboardSections::Mirrors() const {
    std::string html = "<section id=\"mirrors\">\n<h2>Mirrors</h2>\n";
    const std::string title = "Share of traffic per mirror";
    if (data_.mirrors.empty()) return html + Block(title, SvgChart::Empty(kNoReports), "") + "</section>\n";
    std::int64_t totalKilobytes = 0;
    // A mirror's traffic share is its kilobytes over this sum across all rows; when the sum is 0
    // every share shows as a dash.
    for (const MirrorRow& row : data_.mirrors) totalKilobytes += row.kilobytes;
    std::vector<ChartBar> bars;
    HtmlTable table(title, {"Mirror", "Reports", "Traffic", "Share of traffic", "Average speed", "Failures",
                            "Served wrong data"});
    for (const MirrorRow& row : data_.mirrors) {
        const std::string share = FormatPercent(static_cast<double>(row.kilobytes), static_cast<double>(totalKilobytes));
        // Bar length follows the kilobytes, while the bar's label shows the share.
        bars.push_back({LabelOrNone(row.host), static_cast<double>(row.kilobytes), share});
        table.AddRow({LabelOrNone(row.host), FormatCount(row.reports), FormatKilobytes(row.kilobytes), share,
                      FormatSpeedMBps(row.averageSpeed), FormatCount(row.failures), FormatCount(row.servedWrongData)});
    }
    return html + Block(title, SvgChart::HorizontalBars(bars, AriaLabel(title), SvgChart::Colour(2)), table.Html()) +
           "</section>\n";
}

std::string DashboardSections::Speeds() const {
    std::string html = "<section id=\"speeds\">\n<h2>Download speed</h2>\n";
    const std::string title = "Average download speed of the runs";
    // The view counts as empty only when every bucket is zero; otherwise all buckets are drawn,
    // zero buckets included.
    const std::int64_t total = std::accumulate(data_.speedBuckets.begin(), data_.speedBuckets.end(), std::int64_t{0});
    if (total == 0) return html + Block(title, SvgChart::Empty(kNoReports), "") + "</section>\n";
    std::vector<ChartBar> columns;
    HtmlTable table(title, {"Speed", "Reports", "Share"});
    for (std::size_t bucket = 0; bucket < kSpeedBucketCount; ++bucket) {
        const std::int64_t count = data_.speedBuckets[bucket];
        // Columns follow the bucket index, so the slowest bucket comes first and the speeds
        // ascend.
        columns.push_back({SpeedBucketLabel(bucket), static_cast<double>(count), FormatCount(count)});
        table.AddRow({SpeedBucketLabel(bucket), FormatCount(count), FormatPercent(static_cast<double>(count), static_cast<double>(total))});
    }
    table.SetTotalRow({"Total", FormatCount(total), FormatPercent(1, 1)});
    return html + Block(title, SvgChart::Columns(columns, AriaLabel(title), SvgChart::Colour(0)), table.Html()) +
           "</section>\n";
}

std::string DashboardSections::Audience() const {
    std::string html = "<section id=\"audience\">\n<h2>Languages and tags</h2>\n<div class=\"columns\">\n";
    // The language blocks share colour 0 and the tag blocks colour 5.
    html += CountBlock("Setup language", "Language", data_.languages, LabelOrNone, 0);
    html += CountBlock("System language", "Language", data_.systemLanguages, LabelOrNone, 0);
    html += CountBlock("Option tag", "Tag", data_.optionTags, LabelOrNone, 5);
    html += CountBlock("Source tag", "Tag", data_.sourceTags, LabelOrNone, 5);
    return html + "</div>\n</section>\n";
}
