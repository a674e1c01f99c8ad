// The two stores the service runs on, for tests that hold for both: a fresh
// SQLite file, or a fresh database on the test program's PostgreSQL server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ReportStore.h"
#include "support/PostgresServer.h"
#include "support/TempDir.h"

enum class StoreKind { Sqlite, Postgres };

inline std::string StoreKindName(const testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

// A new, empty store location of that kind; empty (with the reason in error)
// when it cannot be made.
std::string NewStoreLocation(StoreKind kind, const TempDir& folder, std::string& error);

// One report's JSON, from key/value pairs already in JSON form ("\"x\"", "5").
std::string ReportJson(const std::vector<std::pair<std::string, std::string>>& members);
