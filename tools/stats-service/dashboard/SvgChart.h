// Charts drawn as inline SVG by the server: horizontal bars for labelled
// counts, grouped vertical bars for series over a category (the funnel per
// day; lines when the days are many), and columns for a histogram. Each
// chart is one <svg> element with role="img" and a label naming the table
// that follows it on the page, so a screen reader announces one picture
// instead of every axis text. Labels are escaped here; callers pass raw
// texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChartBar {
    std::string label;
    double value = 0;
    std::string valueText;  // printed at the end of the bar
};

struct ChartSeries {
    std::string name;
    std::string colour;  // CSS colour, from the chart palette
    std::vector<double> values;  // one per category
};

class SvgChart {
public:
    // The palette the charts use, chosen to stay apart for common colour
    // vision deficiencies and in greyscale print.
    static const char* Colour(std::size_t index);

    // One bar per row, longest value spanning the width; `ariaLabel` names
    // the picture for assistive technology.
    static std::string HorizontalBars(const std::vector<ChartBar>& bars, const std::string& ariaLabel,
                                      const char* colour);

    // Categories along the x axis (days, versions), one bar per series in
    // each, with a legend. Category labels are thinned out when they would
    // overlap; the table below carries them all.
    static std::string GroupedColumns(const std::vector<std::string>& categories,
                                      const std::vector<ChartSeries>& series, const std::string& ariaLabel);

    // The same data as lines, one per series: for long runs of days, where
    // groups of columns would thin into stripes.
    static std::string Lines(const std::vector<std::string>& categories, const std::vector<ChartSeries>& series,
                             const std::string& ariaLabel);

    // One column per bucket, labels under them.
    static std::string Columns(const std::vector<ChartBar>& columns, const std::string& ariaLabel,
                               const char* colour);

    // The text shown in place of a chart without data.
    static std::string Empty(const std::string& message);
};
