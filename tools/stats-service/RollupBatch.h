// The dashboard's running totals. Each report adds to a few rows keyed by
// its day, installer version and tags, in the same transaction that stores
// it, so the dashboard sums a few thousand rows however many reports there
// are. A batch of reports is summed in memory first and written in key
// order, which keeps concurrent writers from several services free of
// deadlocks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ReportFacts.h"
#include "SqlConnection.h"

class RollupBatch {
public:
    // day: "YYYY-MM-DD" of the report's arrival (UTC).
    void Add(const std::string& day, const ReportFacts& facts);
    SqlStatus Write(SqlConnection& db) const;

private:
    // One table's pending rows: key texts (integers as text too) to the sums
    // of its value columns.
    using Sums = std::map<std::vector<std::string>, std::vector<std::int64_t>>;
    static void AddTo(Sums& table, std::vector<std::string> key, const std::vector<std::int64_t>& values);
    // scope: "each" or "all", then day, version, option, source.
    void AddScoped(const std::vector<std::string>& scope, const ReportFacts& facts);

    Sums runs_, counts_, mirrors_, speeds_;
    std::set<std::pair<std::string, std::string>> known_;  // kind ("version", "tag"), value
};

// The rollup tables, created by the migrations; the same text for both databases.
extern const char* const kRollupTables[];
