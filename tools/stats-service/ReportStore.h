// The service's storage, the same behaviour over SQLite (a file, the
// default) and PostgreSQL (shared by several services): the reports, the
// dashboard's running totals, the users who may read them and the settings
// the services share. Every method may be called from any thread; each takes
// a connection from the pool for its own use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ConnectionPool.h"
#include "ReportRow.h"

enum class StoreStatus {
    Ok,
    Failed,       // the database refused (a bug, a full disk): nothing was stored
    Unavailable,  // the database cannot be reached now; the caller may try again later
};

class ReportStore {
public:
    // location: an SQLite file path, or a "postgresql://" address.
    explicit ReportStore(std::string location);

    // Connects, brings the schema up to date and reads the shared settings.
    bool Open(std::string& error);
    SqlDialect dialect() const { return pool_.dialect(); }

    // Stores the rows in one transaction with their dashboard totals; ids
    // gets each row's new id. Rows without a received time get the current
    // time. Nothing is stored unless everything is.
    // A setting given with them (name, value) is written in the same transaction.
    StoreStatus AddBatch(std::span<ReportRow* const> rows, std::vector<std::int64_t>& ids,
                         const std::pair<std::string, std::string>* setting = nullptr);

    // The newest reports with an id below beforeId (any id when it is 0), at
    // most limit of them, with the listed columns only.
    StoreStatus List(std::int64_t beforeId, int limit, ReportPage& page);
    // One report with its JSON and log; nullopt in report when there is none.
    StoreStatus Get(std::int64_t id, std::optional<StoredReport>& report);
    // Whole reports with ids above afterId, oldest first (for copying a store).
    StoreStatus ReadAfter(std::int64_t afterId, int limit, std::vector<StoredReport>& reports);

    // Adds a user; Failed when the name is taken.
    StoreStatus AddUser(const std::string& name, const std::string& passwordHash);
    // Adds a user or gives an existing one the new hash.
    StoreStatus SetUser(const std::string& name, const std::string& passwordHash);
    StoreStatus PasswordHash(const std::string& name, std::optional<std::string>& hash);
    StoreStatus Users(std::vector<std::pair<std::string, std::string>>& users);  // name, hash

    // A setting shared by every service on this database: the stored value,
    // or `proposed` stored when there was none (the first service wins).
    StoreStatus SharedSetting(const std::string& name, const std::string& proposed, std::string& value);
    StoreStatus SetSetting(const std::string& name, const std::string& value);

    // A connection for the dashboard's queries; empty when unreachable.
    ConnectionLease Lease(std::string& error) { return pool_.Lease(error); }

private:
    StoreStatus InsertRows(SqlConnection& db, std::span<ReportRow* const> rows, std::vector<std::int64_t>& ids);

    ConnectionPool pool_;
};

// The current UTC time as "YYYY-MM-DD HH:MM:SS".
std::string UtcNow();
