/*
 * Writes reports to a SQLite or PostgreSQL database and reads them back through a connection pool.
 * AddBatch wraps a group of rows in one transaction. InsertRows writes the rows in chunks,
 * collects their ids in row order and adds per-day rollups from each row's facts, and an optional
 * setting is written in the same transaction. Only a failed opening BEGIN is retried on a new
 * lease. Every other method leases a connection for one or two statements and maps SqlStatus to
 * StoreStatus, returning Unavailable when no lease can be had. List reads only the listed columns,
 * while Get and ReadAfter read every column.
 */
#include "ReportStore.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "RollupBatch.h"
#include "StoreMigrations.h"

namespace {

// A pooled connection may have lost its server while it waited; a write
// whose first statement finds that out is tried again on a fresh connection.
constexpr int kWriteAttempts = 3;
// Reports per INSERT statement on PostgreSQL: 12 parameters each, far below
// its limit of 65,535 per statement.
constexpr std::size_t kRowsPerInsert = 500;

// All three SqlStatus values are handled in the switch; the trailing return covers values outside
// the enum.
StoreStatus FromSql(SqlStatus status) {
    switch (status) {
    case SqlStatus::Ok: return StoreStatus::Ok;
    case SqlStatus::Failed: return StoreStatus::Failed;
    case SqlStatus::Unavailable: return StoreStatus::Unavailable;
    }
    return StoreStatus::Failed;
}

// The indices follow the column order of List's SELECT, and NULL cells become empty strings.
StoredReport ListedReport(const SqlRow& row) {
    StoredReport report;
    report.id = CellInteger(row[0]);
    report.received = row[1].value_or("");
    report.endpoint = row[2].value_or("");
    report.installStatus = row[3].value_or("");
    report.localTime = row[4].value_or("");
    report.language = row[5].value_or("");
    report.averageSpeed = row[6].value_or("");
    report.mirrorsUsed = row[7].value_or("");
    return report;
}

// The column order must match the indices used in WholeReport.
constexpr const char* kWholeReport =
    "SELECT id, received, endpoint, install_status, uuid, json, upload_type, log_name, log, local_time, language,"
    " average_speed, mirrors_used FROM reports";

// Takes the row by non-const reference so the possibly large json and log cells can be moved out
// rather than copied; the row is left moved-from.
StoredReport WholeReport(SqlRow& row) {
    StoredReport report;
    report.id = CellInteger(row[0]);
    report.received = row[1].value_or("");
    report.endpoint = row[2].value_or("");
    report.installStatus = row[3].value_or("");
    report.uuid = row[4].value_or("");
    report.json = std::move(row[5]).value_or("");
    report.uploadType = row[6].value_or("");
    report.logName = row[7].value_or("");
    report.log = std::move(row[8]);
    report.localTime = row[9].value_or("");
    report.language = row[10].value_or("");
    report.averageSpeed = row[11].value_or("");
    report.mirrorsUsed = row[12].value_or("");
    return report;
}

}  // namespace

// gmtime_r fills a caller-owned tm, and the format gives the "YYYY-MM-DD HH:MM:SS" form used by
// the received column; 32 bytes leave room for it.
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

ReportStore::ReportStore(std::string location) : pool_(std::move(location)) {}

bool ReportStore::Open(std::string& error) {
    // Fails if no connection can be leased; otherwise the result depends on MigrateStore preparing
    // the schema.
    ConnectionLease db = pool_.Lease(error);
    return db && MigrateStore(*db, error);
}

StoreStatus ReportStore::InsertRows(SqlConnection& db, std::span<ReportRow* const> rows,
                                    std::vector<std::int64_t>& ids) {
    constexpr std::size_t kColumns = 12;
    // PostgreSQL takes a chunk of rows per statement (one round trip each);
    // SQLite runs its one cached statement per row.
    const std::size_t perStatement = db.dialect() == SqlDialect::Postgres ? kRowsPerInsert : 1;
    RollupBatch rollups;
    // One timestamp for the whole call, so every row in the batch without its own received time
    // gets the same value.
    const std::string now = UtcNow();
    std::vector<std::string> mirrors;
    // Reserved to the chunk size, so the strings pushed in one chunk keep their addresses until
    // the statement has run.
    mirrors.reserve(perStatement);
    std::vector<SqlParam> params;
    for (std::size_t start = 0; start < rows.size(); start += perStatement) {
        const std::size_t count = std::min(perStatement, rows.size() - start);
        params.clear();
        mirrors.clear();
        for (std::size_t i = start; i < start + count; ++i) {
            ReportRow& row = *rows[i];
            // The time is written back into the caller's row, so the logged row and the rollup key
            // use the stored value.
            if (row.received.empty()) row.received = now;
            const ReportFacts& facts = row.facts;
            mirrors.push_back(facts.MirrorsUsedText());
            params.insert(params.end(), {
                SqlParam::Str(row.received),    SqlParam::Str(row.endpoint),
                SqlParam::Str(facts.installStatus), SqlParam::Str(facts.uuid),
                SqlParam::Str(row.json),        SqlParam::Str(row.uploadType),
                SqlParam::Str(row.logName),     row.log ? SqlParam::Bytes(*row.log) : SqlParam::None(),
                SqlParam::Str(facts.localTime), SqlParam::Str(facts.language),
                SqlParam::Str(facts.averageSpeedText), SqlParam::Str(mirrors.back()),
            });
            // The first ten characters of received are the "YYYY-MM-DD" date, so rollups are
            // grouped by UTC day.
            rollups.Add(row.received.substr(0, 10), facts);
        }
        std::vector<SqlRow> inserted;
        const SqlStatus status = db.Execute(
            "INSERT INTO reports (received, endpoint, install_status, uuid, json, upload_type, log_name, log,"
            " local_time, language, average_speed, mirrors_used) VALUES " + SqlValueRows(count, kColumns) +
                " RETURNING id",
            params, &inserted);
        // Stops at the first failing chunk; AddBatch then rolls back and clears any ids already
        // collected.
        if (status != SqlStatus::Ok) return FromSql(status);
        // The ids come back in the order of the rows given.
        for (const SqlRow& id : inserted) ids.push_back(CellInteger(id[0]));
    }
    // Rollups are written once, after every chunk, inside the same transaction as the reports.
    return FromSql(rollups.Write(db));
}

StoreStatus ReportStore::AddBatch(std::span<ReportRow* const> rows, std::vector<std::int64_t>& ids,
                                  const std::pair<std::string, std::string>* setting) {
    // Starting at Unavailable makes the loop run at least once. It repeats only while the status
    // stays Unavailable, which can happen only when BEGIN fails that way.
    StoreStatus status = StoreStatus::Unavailable;
    for (int attempt = 0; attempt < kWriteAttempts && status == StoreStatus::Unavailable; ++attempt) {
        ids.clear();
        std::string error;
        ConnectionLease db = pool_.Lease(error);
        if (!db) {
            std::fprintf(stderr, "mss-stats: %s\n", error.c_str());
            return StoreStatus::Unavailable;
        }
        const bool sqlite = db->dialect() == SqlDialect::Sqlite;
        // On SQLite, BEGIN IMMEDIATE takes the write lock when the transaction starts, not at the
        // first insert.
        status = FromSql(db->Execute(sqlite ? "BEGIN IMMEDIATE" : "BEGIN"));
        // If BEGIN fails with Failed instead of Unavailable, the loop ends and that status is
        // returned.
        if (status != StoreStatus::Ok) continue;  // a stale connection: try a fresh one
        status = InsertRows(*db, rows, ids);
        if (status == StoreStatus::Ok && setting != nullptr) {
            const SqlParam params[] = {SqlParam::Str(setting->first), SqlParam::Str(setting->second)};
            status = FromSql(db->Execute("INSERT INTO settings (name, value) VALUES ($1, $2)"
                                         " ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                                         params));
        }
        if (status == StoreStatus::Ok) status = FromSql(db->Execute("COMMIT"));
        if (status != StoreStatus::Ok) {
            std::fprintf(stderr, "mss-stats: cannot store %zu report(s): %s\n", rows.size(), db->lastError().c_str());
            db->Execute("ROLLBACK");
            ids.clear();
            // Only a batch that never began is tried again: after that the outcome
            // of a lost COMMIT is unknown, and the senders retry on a 503.
            return status;
        }
    }
    // Reached after a successful COMMIT, or after every attempt's BEGIN came back Unavailable.
    return status;
}

StoreStatus ReportStore::List(std::int64_t beforeId, int limit, ReportPage& page) {
    page = ReportPage{};
    std::string error;
    ConnectionLease db = pool_.Lease(error);
    if (!db) return StoreStatus::Unavailable;
    // One row more than the page shows tells whether an older page exists.
    const SqlParam params[] = {SqlParam::Int(beforeId > 0 ? beforeId : INT64_MAX), SqlParam::Int(limit + 1)};
    std::vector<SqlRow> rows;
    const SqlStatus status = db->Execute(
        "SELECT id, received, endpoint, install_status, local_time, language, average_speed, mirrors_used"
        " FROM reports WHERE id < $1 ORDER BY id DESC LIMIT $2",
        params, &rows);
    for (const SqlRow& row : rows) {
        if (static_cast<int>(page.reports.size()) == limit) {
            // The id of the last row shown becomes the beforeId for the next page; the extra row
            // is never shown.
            page.olderThan = page.reports.back().id;
            break;
        }
        page.reports.push_back(ListedReport(row));
    }
    return FromSql(status);
}

StoreStatus ReportStore::Get(std::int64_t id, std::optional<StoredReport>& report) {
    report.reset();
    std::string error;
    ConnectionLease db = pool_.Lease(error);
    if (!db) return StoreStatus::Unavailable;
    const SqlParam params[] = {SqlParam::Int(id)};
    std::vector<SqlRow> rows;
    const SqlStatus status = db->Execute(std::string(kWholeReport) + " WHERE id = $1", params, &rows);
    // Only the first returned row is used; report stays empty when the id is not found.
    if (!rows.empty()) report = WholeReport(rows[0]);
    return FromSql(status);
}

StoreStatus ReportStore::ReadAfter(std::int64_t afterId, int limit, std::vector<StoredReport>& reports) {
    reports.clear();
    std::string error;
    ConnectionLease db = pool_.Lease(error);
    if (!db) return StoreStatus::Unavailable;
    // Reads forward in id order from just past afterId, so a caller can page through every report
    // by passing the last id it received.
    const SqlParam params[] = {SqlParam::Int(afterId), SqlParam::Int(limit)};
    std::vector<SqlRow> rows;
    const SqlStatus status =
        db->Execute(std::string(kWholeReport) + " WHERE id > $1 ORDER BY id LIMIT $2", params, &rows);
    for (SqlRow& row : rows) reports.push_back(WholeReport(row));
    return FromSql(status);
}

StoreStatus ReportStore::AddUser(const std::string& name, const std::string& passwordHash) {
    std::string error;
    ConnectionLease db = pool_.Lease(error);
    if (!db) return StoreStatus::Unavailable;
    const std::string now = UtcNow();
    const SqlParam params[] = {SqlParam::Str(name), SqlParam::Str(passwordHash), SqlParam::Str(now)};
    std::vector<SqlRow> added;
    const SqlStatus status = db->Execute(
        "INSERT INTO users (name, password_hash, created) VALUES ($1, $2, $3) ON CONFLICT (name) DO NOTHING"
        " RETURNING name",
        params, &added);
    // ON CONFLICT DO NOTHING returns no row when the name already exists, and that case is
    // reported as Failed.
    if (status == SqlStatus::Ok && added.empty()) return StoreStatus::Failed;
    return FromSql(status);
}

StoreStatus ReportStore::SetUser(const std::string& name, const std::string& passwordHash) {
    std::string error;
    ConnectionLease db = pool_.Lease(error);
    if (!db) return StoreStatus::Unavailable;
    const std::string now = UtcNow();
    const SqlParam params[] = {SqlParam::Str(name), SqlParam::Str(passwordHash), SqlParam::Str(now)};
    // For an existing user only password_hash changes; the created time from the first insert is
    // kept.
    return FromSql(db->Execute("INSERT INTO users (name, password_hash, created) VALUES ($1, $2, $3)"
                               " ON CONFLICT (name) DO UPDATE SET password_hash = excluded.password_hash",
                               params));
}

StoreStatus ReportStore::PasswordHash(const std::string& name, std::optional<std::string>& hash) {
    hash.reset();
    std::string error;
    ConnectionLease db = pool_.Lease(error);
    if (!db) return StoreStatus::Unavailable;
    const SqlParam params[] = {SqlParam::Str(name)};
    std::vector<SqlRow> rows;
    const SqlStatus status = db->Execute("SELECT password_hash FROM users WHERE name = $1", params, &rows);
    // The hash stays empty when the user is unknown, and also when the stored cell is NULL.
    if (!rows.empty()) hash = rows[0][0];
    return FromSql(status);
}

StoreStatus ReportStore::Users(std::vector<std::pair<std::string, std::string>>& users) {
    users.clear();
    std::string error;
    ConnectionLease db = pool_.Lease(error);
    if (!db) return StoreStatus::Unavailable;
    std::vector<SqlRow> rows;
    const SqlStatus status = db->Execute("SELECT name, password_hash FROM users ORDER BY name", {}, &rows);
    for (const SqlRow& row : rows) users.emplace_back(row[0].value_or(""), row[1].value_or(""));
    return FromSql(status);
}

// The first proposal stored wins: the insert is skipped if the name exists, and the value read
// back is whatever is stored. Callers proposing different values therefore all receive one value.
StoreStatus ReportStore::SharedSetting(const std::string& name, const std::string& proposed, std::string& value) {
    std::string error;
    ConnectionLease db = pool_.Lease(error);
    if (!db) return StoreStatus::Unavailable;
    const SqlParam params[] = {SqlParam::Str(name), SqlParam::Str(proposed)};
    std::vector<SqlRow> rows;
    SqlStatus status =
        db->Execute("INSERT INTO settings (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING", params);
    // The span passes only the name parameter to the SELECT.
    if (status == SqlStatus::Ok) status = db->Execute("SELECT value FROM settings WHERE name = $1", std::span(params, 1), &rows);
    // The insert succeeded but no row came back, so the setting cannot be returned.
    if (status == SqlStatus::Ok && rows.empty()) return StoreStatus::Failed;
    if (!rows.empty()) value = rows[0][0].value_or("");
    return FromSql(status);
}

// Unlike SharedSetting, this overwrites any existing value.
StoreStatus ReportStore::SetSetting(const std::string& name, const std::string& value) {
    std::string error;
    ConnectionLease db = pool_.Lease(error);
    if (!db) return StoreStatus::Unavailable;
    const SqlParam params[] = {SqlParam::Str(name), SqlParam::Str(value)};
    return FromSql(db->Execute(
        "INSERT INTO settings (name, value) VALUES ($1, $2) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
        params));
}
