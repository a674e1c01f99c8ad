// Fills the dashboard's figures from the rollup tables with a handful of
// grouped sums: their cost follows the number of days, versions, tags and
// mirrors in view, not the number of reports. The same SQL for both stores.
#pragma once

#include "ReportStore.h"
#include "dashboard/DashboardData.h"

StoreStatus ReadDashboard(ReportStore& store, const DashboardFilter& filter, DashboardData& data);
