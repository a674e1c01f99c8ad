// The dashboard's sections, each a heading, its charts and the tables of
// their numbers. DashboardPage puts them in order around the filter form.
#pragma once

#include <string>

#include "dashboard/DashboardData.h"

class DashboardSections {
public:
    explicit DashboardSections(const DashboardData& data) : data_(data) {}

    std::string Funnel() const;
    std::string Failures() const;
    std::string Mirrors() const;
    std::string Speeds() const;
    std::string Audience() const;

private:
    // A chart of labelled counts and its table; the chart shows the largest
    // rows and folds the rest into one "other" bar, the table lists all.
    std::string CountBlock(const std::string& title, const std::string& labelHeader,
                           const std::vector<CountRow>& rows, std::string (*labelText)(const std::string&),
                           std::size_t colour) const;
    std::string FunnelBlock(const std::string& title, const std::string& keyHeader,
                            const std::vector<FunnelRow>& rows, std::string (*keyText)(const std::string&)) const;

    const DashboardData& data_;  // borrowed for one render
};
