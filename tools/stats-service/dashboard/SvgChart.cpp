#include "dashboard/SvgChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dashboard/HtmlText.h"

namespace {

// Drawing units are CSS pixels at the chart's natural size; the page lets a
// chart shrink with the window but never grow past it.
constexpr int kWidth = 720;
// Bar charts often stand two side by side; at this width they still do on
// a common laptop screen without being scaled down, so their text stays at
// its size.
constexpr int kBarsWidth = 560;
constexpr int kBarHeight = 18;
constexpr int kBarGap = 6;
constexpr int kLabelWidth = 200;     // left column of horizontal bars
constexpr const char* kTextColour = "#222";
constexpr const char* kGridColour = "#d6d6d6";
constexpr const char* kFont = "font-family=\"sans-serif\" font-size=\"12\"";

// Okabe and Ito's palette: distinct for the common colour vision
// deficiencies, and the first four differ in lightness for greyscale print.
constexpr const char* kPalette[] = {"#0072B2", "#56B4E9", "#009E73", "#E69F00",
                                    "#D55E00", "#CC79A7", "#F0E442", "#000000"};

std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    std::string text = buffer;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text;
}

// A generous guess of a character's width at the charts' 12 px sans-serif
// (the wide DejaVu Sans that Debian's browsers pick): the server cannot
// measure text, and a label drawn past the picture's edge is cut off.
double CharacterWidth(unsigned char lead) {
    if (lead >= 0x80) return 12;  // most non-Latin text is CJK, a full square
    if (lead >= 'A' && lead <= 'Z') return 8.6;
    if (lead >= 'a' && lead <= 'z') return 6.6;
    if (lead >= '0' && lead <= '9') return 7.7;
    if (lead == ' ') return 3.9;
    return 6;
}

// The label cut to fit `width` pixels, with an ellipsis; cuts fall between
// characters, never inside one.
std::string Shortened(const std::string& label, double width) {
    constexpr double kEllipsis = 12;
    double used = 0;
    std::size_t fits = 0;  // bytes that fit with room for the ellipsis
    for (std::size_t i = 0; i < label.size(); ++i) {
        const auto byte = static_cast<unsigned char>(label[i]);
        if ((byte & 0xC0) == 0x80) continue;
        used += CharacterWidth(byte);
        if (used + kEllipsis <= width) fits = i + 1;
        if (used > width) {
            while (fits < label.size() && (static_cast<unsigned char>(label[fits]) & 0xC0) == 0x80) ++fits;
            return label.substr(0, fits) + "\xE2\x80\xA6";
        }
    }
    return label;
}

// Axis numbers kept short: 950, 1.2k, 35k, 1.5M.
std::string AxisNumber(double value) {
    if (value >= 1e6) return Number(value / 1e6) + "M";
    if (value >= 1e3) return Number(value / 1e3) + "k";
    return Number(value);
}

// A value axis: gridlines at round steps (1, 2, 2.5 or 5 times a power of
// ten, never below 1 since the charts count reports) up to the first one at
// or above the largest value.
struct Axis {
    double top = 1;
    int lines = 1;
};

Axis AxisFor(double maximum) {
    if (maximum <= 0) return {};
    const double rough = maximum / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * magnitude;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (rough <= factor * magnitude) {
            step = factor * magnitude;
            break;
        }
    }
    step = std::max(step, 1.0);
    const int lines = std::max(1, static_cast<int>(std::ceil(maximum / step - 1e-9)));
    return {step * lines, lines};
}

double TextWidth(const std::string& text) {
    double width = 0;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte & 0xC0) != 0x80) width += CharacterWidth(byte);
    }
    return width;
}

// The picture is one image to assistive technology: its drawing, axis
// numbers and tips are hidden from it, since the table below reads better.
constexpr const char* kSvgEnd = "</g></svg>";

std::string SvgStart(int width, int height, const std::string& ariaLabel) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" viewBox=\"0 0 " + std::to_string(width) +
           " " + std::to_string(height) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" role=\"img\" aria-label=\"" + HtmlEscape(ariaLabel) + "\" " + kFont +
           "><g aria-hidden=\"true\">";
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "start") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" fill=\"" + kTextColour + "\" text-anchor=\"" +
           anchor + "\">" + HtmlEscape(text) + "</text>";
}

std::string Rect(double x, double y, double width, double height, const char* colour, const std::string& tip) {
    return "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(width) + "\" height=\"" +
           Number(height) + "\" fill=\"" + colour + "\"><title>" + HtmlEscape(tip) + "</title></rect>";
}

std::string Line(double x1, double y1, double x2, double y2) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" +
           Number(y2) + "\" stroke=\"" + kGridColour + "\"/>";
}

// Horizontal gridlines with their values on the left of a plot area.
std::string Grid(double left, double top, double width, double height, const Axis& axis) {
    std::string svg;
    for (int i = 0; i <= axis.lines; ++i) {
        const double y = top + height - height * i / axis.lines;
        svg += Line(left, y, left + width, y);
        svg += Text(left - 6, y + 4, AxisNumber(axis.top * i / axis.lines), "end");
    }
    return svg;
}

std::string Legend(const std::vector<ChartSeries>& series, double x) {
    std::string svg;
    for (const ChartSeries& one : series) {
        svg += Rect(x, 8, 12, 12, one.colour.c_str(), one.name);
        svg += Text(x + 17, 18, one.name);
        x += 30 + TextWidth(one.name);
    }
    return svg;
}

// Category labels under a plot, every n-th of them when they would overlap.
std::string CategoryLabels(const std::vector<std::string>& categories, double left, double slot, double y) {
    std::string svg;
    const std::size_t every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(80.0 / slot)));
    for (std::size_t c = 0; c < categories.size(); c += every) {
        svg += Text(left + slot * (static_cast<double>(c) + 0.5), y,
                    Shortened(categories[c], std::max(slot * static_cast<double>(every) - 8, 24.0)), "middle");
    }
    return svg;
}

}  // namespace

const char* SvgChart::Colour(std::size_t index) {
    return kPalette[index % std::size(kPalette)];
}

std::string SvgChart::HorizontalBars(const std::vector<ChartBar>& bars, const std::string& ariaLabel,
                                     const char* colour) {
    double maximum = 0;
    double valueWidth = 0;
    for (const ChartBar& bar : bars) {
        maximum = std::max(maximum, bar.value);
        valueWidth = std::max(valueWidth, TextWidth(bar.valueText) + 12);
    }
    const int height = static_cast<int>(bars.size()) * (kBarHeight + kBarGap) + kBarGap;
    const double span = std::max(kBarsWidth - kLabelWidth - valueWidth, 120.0);
    std::string svg = SvgStart(kBarsWidth, height, ariaLabel);
    double y = kBarGap;
    for (const ChartBar& bar : bars) {
        const double length = maximum > 0 ? std::max(bar.value > 0 ? 1.0 : 0.0, span * bar.value / maximum) : 0;
        svg += Text(kLabelWidth - 8, y + kBarHeight - 5, Shortened(bar.label, kLabelWidth - 12), "end");
        svg += Rect(kLabelWidth, y, length, kBarHeight, colour, bar.label + ": " + bar.valueText);
        svg += Text(kLabelWidth + length + 6, y + kBarHeight - 5, bar.valueText);
        y += kBarHeight + kBarGap;
    }
    return svg + kSvgEnd;
}

namespace {

// The plot area of the charts with a value axis.
constexpr double kPlotLeft = 56, kPlotRight = 10, kPlotHeight = 180, kLabelsBelow = 26;
constexpr double kPlotWidth = kWidth - kPlotLeft - kPlotRight;

double Largest(const std::vector<ChartSeries>& series) {
    double maximum = 0;
    for (const ChartSeries& one : series) {
        for (const double value : one.values) maximum = std::max(maximum, value);
    }
    return maximum;
}

}  // namespace

std::string SvgChart::GroupedColumns(const std::vector<std::string>& categories,
                                     const std::vector<ChartSeries>& series, const std::string& ariaLabel) {
    constexpr double kTop = 34;
    const Axis axis = AxisFor(Largest(series));
    std::string svg = SvgStart(kWidth, static_cast<int>(kTop + kPlotHeight + kLabelsBelow), ariaLabel);
    svg += Legend(series, kPlotLeft);
    svg += Grid(kPlotLeft, kTop, kPlotWidth, kPlotHeight, axis);
    const double slot = categories.empty() ? kPlotWidth : kPlotWidth / static_cast<double>(categories.size());
    const double groupWidth = slot * 0.8;
    const double barWidth = series.empty() ? 0 : groupWidth / static_cast<double>(series.size());
    for (std::size_t c = 0; c < categories.size(); ++c) {
        const double groupLeft = kPlotLeft + slot * static_cast<double>(c) + (slot - groupWidth) / 2;
        for (std::size_t s = 0; s < series.size(); ++s) {
            const double value = c < series[s].values.size() ? series[s].values[c] : 0;
            const double barHeight = kPlotHeight * value / axis.top;
            svg += Rect(groupLeft + barWidth * static_cast<double>(s), kTop + kPlotHeight - barHeight,
                        std::max(barWidth - (barWidth > 3 ? 1 : 0), 0.5), barHeight, series[s].colour.c_str(),
                        categories[c] + ", " + series[s].name + ": " + Number(value));
        }
    }
    svg += CategoryLabels(categories, kPlotLeft, slot, kTop + kPlotHeight + 17);
    return svg + kSvgEnd;
}

std::string SvgChart::Lines(const std::vector<std::string>& categories, const std::vector<ChartSeries>& series,
                            const std::string& ariaLabel) {
    constexpr double kTop = 34;
    const Axis axis = AxisFor(Largest(series));
    std::string svg = SvgStart(kWidth, static_cast<int>(kTop + kPlotHeight + kLabelsBelow), ariaLabel);
    svg += Legend(series, kPlotLeft);
    svg += Grid(kPlotLeft, kTop, kPlotWidth, kPlotHeight, axis);
    const double slot = categories.empty() ? kPlotWidth : kPlotWidth / static_cast<double>(categories.size());
    for (const ChartSeries& one : series) {
        std::string points;
        for (std::size_t c = 0; c < categories.size() && c < one.values.size(); ++c) {
            if (!points.empty()) points += ' ';
            points += Number(kPlotLeft + slot * (static_cast<double>(c) + 0.5)) + "," +
                      Number(kTop + kPlotHeight - kPlotHeight * one.values[c] / axis.top);
        }
        svg += "<polyline fill=\"none\" stroke=\"" + one.colour + "\" stroke-width=\"2\" stroke-linejoin=\"round\" points=\"" +
               points + "\"><title>" + HtmlEscape(one.name) + "</title></polyline>";
    }
    svg += CategoryLabels(categories, kPlotLeft, slot, kTop + kPlotHeight + 17);
    return svg + kSvgEnd;
}

std::string SvgChart::Columns(const std::vector<ChartBar>& columns, const std::string& ariaLabel,
                              const char* colour) {
    constexpr double kTop = 16;
    double maximum = 0;
    for (const ChartBar& column : columns) maximum = std::max(maximum, column.value);
    const Axis axis = AxisFor(maximum);
    std::string svg = SvgStart(kWidth, static_cast<int>(kTop + kPlotHeight + kLabelsBelow), ariaLabel);
    svg += Grid(kPlotLeft, kTop, kPlotWidth, kPlotHeight, axis);
    const double slot = columns.empty() ? kPlotWidth : kPlotWidth / static_cast<double>(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ChartBar& column = columns[c];
        const double barHeight = kPlotHeight * column.value / axis.top;
        const double x = kPlotLeft + slot * static_cast<double>(c);
        svg += Rect(x + slot * 0.1, kTop + kPlotHeight - barHeight, slot * 0.8, barHeight, colour,
                    column.label + ": " + column.valueText);
        if (column.value > 0) {
            svg += Text(x + slot / 2, kTop + kPlotHeight - barHeight - 4, column.valueText, "middle");
        }
        svg += Text(x + slot / 2, kTop + kPlotHeight + 17, Shortened(column.label, slot - 4), "middle");
    }
    return svg + kSvgEnd;
}

std::string SvgChart::Empty(const std::string& message) {
    return "<p class=\"empty\">" + HtmlEscape(message) + "</p>";
}
