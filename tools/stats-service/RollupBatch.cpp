#include "RollupBatch.h"

#include "dashboard/DashboardData.h"

namespace {

struct RollupTable {
    const char* name;
    std::vector<const char*> keys;    // after scope, day, version, option_tag, source_tag
    std::vector<const char*> values;  // summed
};

const RollupTable kRuns{"rollup_runs", {"status", "first_run"}, {"reports"}};
// Labelled counts of one kind each: the start reports' languages, the failed
// downloads' errors, causes and hosts. One narrow row per label, read by kind
// first, so a view sums only the rows of the list it shows.
const RollupTable kCounts{"rollup_counts", {"kind", "label"}, {"reports"}};
const RollupTable kMirrors{"rollup_mirrors",
                           {"domain"},
                           {"uses", "kilobytes", "speed_sum", "speed_reports", "failures", "wrong_data"}};
const RollupTable kSpeeds{"rollup_speeds", {"bucket"}, {"reports"}};

// PostgreSQL gets up to this many rows in one statement (one round trip);
// SQLite, in the same process, runs one cached statement per row.
constexpr std::size_t kRowsPerStatement = 500;

std::string UpsertSql(const RollupTable& table, std::size_t rows) {
    std::string columns = "scope, day, version, option_tag, source_tag";
    for (const char* key : table.keys) columns += std::string(", ") + key;
    const std::string conflict = columns;
    std::string update;
    for (const char* value : table.values) {
        columns += std::string(", ") + value;
        if (!update.empty()) update += ", ";
        update += std::string(value) + " = " + table.name + "." + value + " + excluded." + value;
    }
    const std::size_t count = 5 + table.keys.size() + table.values.size();
    return std::string("INSERT INTO ") + table.name + " (" + columns + ") VALUES " + SqlValueRows(rows, count) +
           " ON CONFLICT (" + conflict + ") DO UPDATE SET " + update;
}

// Keys are unique within a batch, so one statement never touches a row twice.
SqlStatus WriteTable(SqlConnection& db, const RollupTable& table,
                     const std::map<std::vector<std::string>, std::vector<std::int64_t>>& rows) {
    const std::size_t perStatement = db.dialect() == SqlDialect::Postgres ? kRowsPerStatement : 1;
    std::vector<SqlParam> params;
    std::size_t pending = 0;
    const auto flush = [&]() {
        const SqlStatus status = pending > 0 ? db.Execute(UpsertSql(table, pending), params) : SqlStatus::Ok;
        params.clear();
        pending = 0;
        return status;
    };
    for (const auto& [key, values] : rows) {
        for (const std::string& text : key) params.push_back(SqlParam::Str(text));
        for (const std::int64_t value : values) params.push_back(SqlParam::Int(value));
        if (++pending == perStatement) {
            const SqlStatus status = flush();
            if (status != SqlStatus::Ok) return status;
        }
    }
    return flush();
}

}  // namespace

// Every total is kept twice: per day, version and tags (scope "each"), for
// views filtered by version or tag, and per day alone (scope "all", the other
// columns empty), for the unfiltered view, which then sums a few rows a day
// however many versions and tags there are. The funnel's runs are also kept
// per day and version (scope "version") for its per-version table.
const char* const kRollupTables[] = {
    "CREATE TABLE IF NOT EXISTS rollup_runs (scope TEXT NOT NULL, day TEXT NOT NULL, version TEXT NOT NULL,"
    " option_tag TEXT NOT NULL, source_tag TEXT NOT NULL, status TEXT NOT NULL, first_run TEXT NOT NULL,"
    " reports BIGINT NOT NULL, PRIMARY KEY (scope, day, version, option_tag, source_tag, status, first_run))",
    "CREATE TABLE IF NOT EXISTS rollup_counts (scope TEXT NOT NULL, kind TEXT NOT NULL, day TEXT NOT NULL,"
    " version TEXT NOT NULL, option_tag TEXT NOT NULL, source_tag TEXT NOT NULL, label TEXT NOT NULL,"
    " reports BIGINT NOT NULL, PRIMARY KEY (scope, kind, day, version, option_tag, source_tag, label))",
    "CREATE TABLE IF NOT EXISTS rollup_mirrors (scope TEXT NOT NULL, day TEXT NOT NULL, version TEXT NOT NULL,"
    " option_tag TEXT NOT NULL, source_tag TEXT NOT NULL, domain TEXT NOT NULL, uses BIGINT NOT NULL,"
    " kilobytes BIGINT NOT NULL, speed_sum BIGINT NOT NULL, speed_reports BIGINT NOT NULL, failures BIGINT NOT NULL,"
    " wrong_data BIGINT NOT NULL, PRIMARY KEY (scope, day, version, option_tag, source_tag, domain))",
    "CREATE TABLE IF NOT EXISTS rollup_speeds (scope TEXT NOT NULL, day TEXT NOT NULL, version TEXT NOT NULL,"
    " option_tag TEXT NOT NULL, source_tag TEXT NOT NULL, bucket TEXT NOT NULL, reports BIGINT NOT NULL,"
    " PRIMARY KEY (scope, day, version, option_tag, source_tag, bucket))",
    // The versions and tags ever seen, for the filter form's choices.
    "CREATE TABLE IF NOT EXISTS rollup_known (kind TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (kind, value))",
    nullptr,
};

void RollupBatch::AddTo(Sums& table, std::vector<std::string> key, const std::vector<std::int64_t>& values) {
    std::vector<std::int64_t>& sums = table[std::move(key)];
    sums.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) sums[i] += values[i];
}

void RollupBatch::Add(const std::string& day, const ReportFacts& facts) {
    AddScoped({"each", day, facts.appVersion, facts.option, facts.source}, facts);
    AddScoped({"all", day, "", "", ""}, facts);
    // The funnel per version without a tag filter: per day and version only.
    const bool firstRun = facts.installStatus == "success" && facts.runApp;
    AddTo(runs_, {"version", day, facts.appVersion, "", "", facts.installStatus, firstRun ? "1" : "0"}, {1});
    if (!facts.appVersion.empty()) known_.emplace("version", facts.appVersion);
    if (!facts.option.empty()) known_.emplace("tag", facts.option);
    if (!facts.source.empty()) known_.emplace("tag", facts.source);
}

void RollupBatch::AddScoped(const std::vector<std::string>& scope, const ReportFacts& facts) {
    const auto key = [&scope](std::initializer_list<std::string> rest) {
        std::vector<std::string> texts = scope;
        texts.insert(texts.end(), rest);
        return texts;
    };
    const bool start = facts.installStatus == "start";
    const bool firstRun = facts.installStatus == "success" && facts.runApp;
    AddTo(runs_, key({facts.installStatus, firstRun ? "1" : "0"}), {1});
    if (start) {
        AddTo(counts_, key({"language", facts.language}), {1});
        AddTo(counts_, key({"system_language", facts.systemLanguage}), {1});
        AddTo(counts_, key({"option", facts.option}), {1});
        AddTo(counts_, key({"source", facts.source}), {1});
        return;
    }
    if (facts.installStatus == "downLoad_fail") {
        AddTo(counts_, key({"error", facts.downloadError}), {1});
        AddTo(counts_, key({"cause", facts.failCause}), {1});
        AddTo(counts_, key({"host", facts.lastFailHost}), {1});
    }
    const bool timed = facts.averageSpeed > 0;
    for (const MirrorFacts& mirror : facts.usedMirrors) {
        AddTo(mirrors_, key({mirror.domain}),
              {1, mirror.kilobytes, timed ? facts.averageSpeed : 0, timed ? 1 : 0, mirror.failed ? 1 : 0,
               mirror.servedWrongData ? 1 : 0});
    }
    if (timed) {
        AddTo(speeds_, key({std::to_string(SpeedBucketOf(static_cast<double>(facts.averageSpeed)))}), {1});
    }
}

SqlStatus RollupBatch::Write(SqlConnection& db) const {
    const std::pair<const RollupTable*, const Sums*> tables[] = {
        {&kRuns, &runs_}, {&kCounts, &counts_}, {&kMirrors, &mirrors_}, {&kSpeeds, &speeds_}};
    for (const auto& [table, rows] : tables) {
        const SqlStatus status = WriteTable(db, *table, *rows);
        if (status != SqlStatus::Ok) return status;
    }
    for (const auto& [kind, value] : known_) {
        const SqlParam params[] = {SqlParam::Str(kind), SqlParam::Str(value)};
        const SqlStatus status =
            db.Execute("INSERT INTO rollup_known (kind, value) VALUES ($1, $2) ON CONFLICT (kind, value) DO NOTHING",
                       params);
        if (status != SqlStatus::Ok) return status;
    }
    return SqlStatus::Ok;
}
