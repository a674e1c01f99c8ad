// Dashboards of known shape for the page tests: a plausible month of
// reports whose figures the tests can work out by hand, and one whose every
// text is hostile.
#pragma once

#include <string>

#include "dashboard/DashboardData.h"

// Texts a report could carry to break out of the page: markup, a script, a
// quote for attributes, an SVG and a table closed early, a control
// character and bytes that are not UTF-8.
extern const std::string kHostileText;

// Fourteen days, three versions, two mirrors sharing 3:1, failures by three
// causes, a speed in every bucket.
DashboardData SampleDashboard();
// The sample with kHostileText (and variations of it) in every text field.
DashboardData HostileDashboard();
