/*
 * Runs the store's SQL on one SQLite handle. Execute gets a compiled statement from a
 * per-connection cache through Prepared, binds the parameters by their $ names, steps it to the
 * end and resets it so the next call can reuse it. The destructor finalizes every cached statement
 * before closing the handle.
 */
#include "SqliteConnection.h"

#include <sqlite3.h>

namespace {

// Waits out another process's write (several services, or a person with the
// sqlite3 shell); a report batch is milliseconds.
constexpr int kBusyTimeoutMs = 10000;

}  // namespace

SqliteConnection::~SqliteConnection() {
    // Each cached statement is finalized first, because sqlite3_close will not close a handle that
    // still has statements.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
}

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::string& path, std::string& error) {
    // Held in a unique_ptr so that a failing return closes the handle through the destructor.
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection());
    if (sqlite3_open_v2(path.c_str(), &connection->db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " +
                (connection->db_ != nullptr ? sqlite3_errmsg(connection->db_) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(connection->db_, kBusyTimeoutMs);
    char* message = nullptr;
    if (sqlite3_exec(connection->db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON",
                     nullptr, nullptr, &message) != SQLITE_OK) {
        error = "cannot set up " + path + ": " + (message != nullptr ? message : "");
        sqlite3_free(message);
        return nullptr;
    }
    return connection;
}

sqlite3_stmt* SqliteConnection::Prepared(std::string_view sql) {
    const std::string key(sql);
    if (const auto found = statements_.find(key); found != statements_.end()) {
        sqlite3_reset(found->second);
        sqlite3_clear_bindings(found->second);
        return found->second;
    }
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in the text is compiled. A failed prepare is not cached, so the
    // same text is compiled again on the next call, and Execute reads the message from the handle.
    if (sqlite3_prepare_v2(db_, key.c_str(), static_cast<int>(key.size()), &statement, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    statements_.emplace(key, statement);
    return statement;
}

SqlStatus SqliteConnection::Execute(std::string_view sql, std::span<const SqlParam> params,
                                    std::vector<SqlRow>* rows) {
    if (db_ == nullptr) return SqlStatus::Unavailable;
    sqlite3_stmt* statement = Prepared(sql);
    if (statement == nullptr) {
        error_ = sqlite3_errmsg(db_);
        return SqlStatus::Failed;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string name = "$" + std::to_string(i + 1);
        // Parameters are matched by name. In a statement without $3 the third parameter gets index
        // 0 and is skipped, so extra parameters do not make the call fail.
        const int index = sqlite3_bind_parameter_index(statement, name.c_str());
        if (index == 0) continue;
        const SqlParam& param = params[i];
        switch (param.kind) {
        case SqlParam::Kind::Null: sqlite3_bind_null(statement, index); break;
        case SqlParam::Kind::Integer: sqlite3_bind_int64(statement, index, param.integer); break;
        // The caller keeps the bytes until the statement has run: no copy.
        case SqlParam::Kind::Text:
            sqlite3_bind_text64(statement, index, param.bytes.data(), param.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        case SqlParam::Kind::Blob:
            sqlite3_bind_blob64(statement, index, param.bytes.data(), param.bytes.size(), SQLITE_STATIC);
            break;
        }
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        if (rows == nullptr) continue;
        SqlRow row;
        const int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
                continue;
            }
            // Reading each non-NULL column as a blob gives its bytes, with integers and reals
            // turned into their text. An empty value can come back as a null pointer, hence the
            // empty string.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            row.emplace_back(data != nullptr ? std::string(data, size) : std::string());
        }
        rows->push_back(std::move(row));
    }
    // Any end other than SQLITE_DONE, such as a constraint error or a busy timeout, gives Failed;
    // once the handle exists, this connection never gives Unavailable.
    const bool done = step == SQLITE_DONE;
    if (!done) error_ = sqlite3_errmsg(db_);
    // Unbinds the caller's bytes and ends the read, so no view outlives the call.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return done ? SqlStatus::Ok : SqlStatus::Failed;
}
