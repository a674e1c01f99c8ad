// An SQLite database file, in write-ahead-log mode with a full sync at each
// commit: a committed report survives the process being killed and the
// machine losing power, and readers never wait for the writer.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "SqlConnection.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection : public SqlConnection {
public:
    ~SqliteConnection() override;
    // Opens (creating when needed) the file; null with a message in error.
    static std::unique_ptr<SqliteConnection> Open(const std::string& path, std::string& error);

    SqlDialect dialect() const override { return SqlDialect::Sqlite; }
    SqlStatus Execute(std::string_view sql, std::span<const SqlParam> params, std::vector<SqlRow>* rows) override;
    bool usable() const override { return db_ != nullptr; }
    const std::string& lastError() const override { return error_; }

private:
    SqliteConnection() = default;
    sqlite3_stmt* Prepared(std::string_view sql);

    sqlite3* db_ = nullptr;
    // Statements are prepared once per connection: ingestion runs the same few.
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::string error_;
};
