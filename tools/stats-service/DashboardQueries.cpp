/*
 * Reads the dashboard from the rollup tables through one leased connection. A Reader binds the
 * filter's day range, version, tag and scope as $1 to $5 to every query and appends the shared
 * WHERE clause, so each query supplies only its select and grouping. The first failing query's
 * status sticks in the Reader, later queries are skipped, and ReadDashboard maps that status once
 * at the end. Rows are read from the "all" scope when neither version nor tag filters, from "each"
 * otherwise.
 */
#include "DashboardQueries.h"

namespace {

// day range, version ("" any), tag ("" any; matches the option or the source tag)
// $5: the scope, "all" when neither version nor tag filters (the per-day rows).
constexpr const char* kFilter =
    " WHERE scope = $5 AND day >= $1 AND day <= $2 AND ($3 = '' OR version = $3) AND ($4 = '' OR option_tag = $4 OR"
    " source_tag = $4)";

// Columns 1 to 5 after the group key: starts, finished runs (a success, failed or cancelled
// install), successes, first runs, and all reports.
constexpr const char* kFunnelColumns =
    "SUM(CASE WHEN status = 'start' THEN reports ELSE 0 END),"
    " SUM(CASE WHEN status IN ('success', 'install_fail', 'install_cancel') THEN reports ELSE 0 END),"
    " SUM(CASE WHEN status = 'success' THEN reports ELSE 0 END),"
    " SUM(CASE WHEN first_run = '1' THEN reports ELSE 0 END), SUM(reports) FROM rollup_runs";

class Reader {
public:
    // Missing bounds become '' and '9999-12-31', which compare below and above any day string, so
    // no day filter selects every day; the scope turns to 'each' as soon as a version or a tag
    // filters.
    Reader(SqlConnection& db, const DashboardFilter& filter)
        : db_(db),
          from_(filter.fromDay.value_or("")),
          to_(filter.toDay.value_or("9999-12-31")),
          version_(filter.version.value_or("")),
          tag_(filter.tag.value_or("")),
          scope_(version_.empty() && tag_.empty() ? "all" : "each") {}

    SqlStatus status() const { return status_; }

    // Runs a filtered query (extra appended after the filter, with $6 = extraParam).
    std::vector<SqlRow> Rows(const std::string& select, const std::string& tail,
                             const std::string* extraParam = nullptr, const std::string* scope = nullptr) {
        std::vector<SqlRow> rows;
        // After a failure every later query is skipped and returns no rows, so status() keeps the
        // first failure.
        if (status_ != SqlStatus::Ok) return rows;
        std::vector<SqlParam> params = {SqlParam::Str(from_), SqlParam::Str(to_), SqlParam::Str(version_),
                                        SqlParam::Str(tag_), SqlParam::Str(scope != nullptr ? *scope : scope_)};
        if (extraParam != nullptr) params.push_back(SqlParam::Str(*extraParam));
        // Only the filter values are parameters; select, tail, table and label are pasted into the
        // text and so must be this file's constants.
        status_ = db_.Execute(select + kFilter + tail, params, &rows);
        return rows;
    }

    std::vector<CountRow> Counts(const std::string& table, const std::string& label, const std::string& where = "",
                                 const std::string* extraParam = nullptr) {
        std::vector<CountRow> counts;
        // Largest sum first, ties by label; e.g. rows (x, 5), (a, 5), (b, 9) come out as b, a, x.
        for (const SqlRow& row : Rows("SELECT " + label + ", SUM(reports) FROM " + table,
                                      where + " GROUP BY " + label + " ORDER BY 2 DESC, 1", extraParam)) {
            counts.push_back({row[0].value_or(""), CellInteger(row[1])});
        }
        return counts;
    }

    std::vector<FunnelRow> Funnel(const std::string& key, const std::string& order, std::int64_t* total) {
        std::vector<FunnelRow> funnel;
        // Per version, the rows kept per version unless a tag filters.
        const std::string byVersion = tag_.empty() ? "version" : "each";
        // Only the version funnel overrides the scope: with no tag it reads the 'version' rows
        // even when a version filters; the day funnel uses the reader's scope.
        for (const SqlRow& row : Rows("SELECT " + key + ", " + kFunnelColumns,
                                      " GROUP BY " + key + " ORDER BY " + order, nullptr,
                                      key == "version" ? &byVersion : nullptr)) {
            funnel.push_back({row[0].value_or(""), CellInteger(row[1]), CellInteger(row[2]), CellInteger(row[3]),
                              CellInteger(row[4])});
            // Column 5, all reports, is added up over the groups into the caller's total.
            if (total != nullptr) *total += CellInteger(row[5]);
        }
        return funnel;
    }

    std::vector<std::string> Known(const std::string& sql) {
        std::vector<SqlRow> rows;
        // Known queries bind no filter parameters, so they list every version and tag whatever is
        // filtered; like Rows, they are skipped after a failure.
        if (status_ == SqlStatus::Ok) status_ = db_.Execute(sql, {}, &rows);
        std::vector<std::string> values;
        for (const SqlRow& row : rows) values.push_back(row[0].value_or(""));
        return values;
    }

private:
    SqlConnection& db_;  // borrowed for one view
    std::string from_, to_, version_, tag_, scope_;
    SqlStatus status_ = SqlStatus::Ok;
};

}  // namespace

StoreStatus ReadDashboard(ReportStore& store, const DashboardFilter& filter, DashboardData& data) {
    std::string error;
    ConnectionLease db = store.Lease(error);
    // Without a connection, data is left untouched.
    if (!db) return StoreStatus::Unavailable;
    Reader reader(*db, filter);
    // Reset because Funnel only adds to the total, which the day funnel fills.
    data.totalReports = 0;
    data.funnelByDay = reader.Funnel("day", "day", &data.totalReports);
    // Versions by their starts (column 2) descending, then by name; no total here, so reports are
    // not counted twice.
    data.funnelByVersion = reader.Funnel("version", "2 DESC, 1", nullptr);
    // Each kind is bound as $6 against the kind column of rollup_counts.
    const auto counts = [&reader](const std::string& kind) {
        return reader.Counts("rollup_counts", "label", " AND kind = $6", &kind);
    };
    data.failuresByError = counts("error");
    data.failuresByMirror = counts("host");
    data.failuresByCause = counts("cause");
    data.languages = counts("language");
    data.systemLanguages = counts("system_language");
    data.optionTags = counts("option");
    data.sourceTags = counts("source");

    data.mirrors.clear();
    for (const SqlRow& row : reader.Rows("SELECT domain, SUM(uses), SUM(kilobytes), SUM(speed_sum),"
                                         " SUM(speed_reports), SUM(failures), SUM(wrong_data) FROM rollup_mirrors",
                                         " GROUP BY domain ORDER BY 3 DESC, 1")) {
        MirrorRow mirror;
        mirror.host = row[0].value_or("");
        mirror.reports = CellInteger(row[1]);
        mirror.kilobytes = CellInteger(row[2]);
        const std::int64_t timed = CellInteger(row[4]);
        // The average is the summed speeds over the reports that timed one, e.g. 900 over 3 gives
        // 300; 0 when none was timed.
        mirror.averageSpeed = timed > 0 ? static_cast<double>(CellInteger(row[3])) / static_cast<double>(timed) : 0;
        mirror.failures = CellInteger(row[5]);
        mirror.servedWrongData = CellInteger(row[6]);
        data.mirrors.push_back(std::move(mirror));
    }
    data.speedBuckets.fill(0);
    for (const SqlRow& row : reader.Rows("SELECT bucket, SUM(reports) FROM rollup_speeds", " GROUP BY bucket")) {
        const std::int64_t bucket = CellInteger(row[0]);
        // Buckets outside 0 to kSpeedBucketCount - 1 are ignored; buckets with no rows stay 0 from
        // the fill.
        if (bucket >= 0 && bucket < static_cast<std::int64_t>(kSpeedBucketCount)) {
            data.speedBuckets[static_cast<std::size_t>(bucket)] = CellInteger(row[1]);
        }
    }
    data.knownVersions = reader.Known("SELECT value FROM rollup_known WHERE kind = 'version' ORDER BY 1");
    data.knownTags = reader.Known("SELECT value FROM rollup_known WHERE kind = 'tag' ORDER BY 1");
    // One status for the whole view: the first failure decides, and Failed breaks out to the final
    // return.
    switch (reader.status()) {
    case SqlStatus::Ok: return StoreStatus::Ok;
    case SqlStatus::Unavailable: return StoreStatus::Unavailable;
    case SqlStatus::Failed: break;
    }
    return StoreStatus::Failed;
}
