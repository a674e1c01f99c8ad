// The dashboard: one complete HTML page for the maker, drawn by the server.
// No scripts: charts are inline SVG, the filter is a plain GET form, and
// every chart is followed by its numbers in a table with a caption and
// headers, so the page reads the same to a screen reader and on paper.
#pragma once

#include <string>

#include "dashboard/DashboardData.h"

// Every text taken from reports (versions, tags, hosts, error names,
// languages) and the filter's notes are escaped, in the HTML and in the SVG.
std::string RenderDashboard(const DashboardData& data, const DashboardFilter& filter);
