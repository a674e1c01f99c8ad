// A connection to a PostgreSQL server through libpq. A lost server turns the
// connection unusable; the pool that owns it then makes a new one, which is
// how the service reconnects by itself once the server is back.
#pragma once

#include <memory>
#include <string>

#include "SqlConnection.h"

struct pg_conn;

class PostgresConnection : public SqlConnection {
public:
    ~PostgresConnection() override;
    // Connects to a "postgresql://" address; null with a message in error.
    static std::unique_ptr<PostgresConnection> Open(const std::string& address, std::string& error);

    SqlDialect dialect() const override { return SqlDialect::Postgres; }
    SqlStatus Execute(std::string_view sql, std::span<const SqlParam> params, std::vector<SqlRow>* rows) override;
    bool usable() const override;
    const std::string& lastError() const override { return error_; }

private:
    PostgresConnection() = default;

    pg_conn* connection_ = nullptr;
    std::string error_;
};

// Whether the store location names a PostgreSQL database.
bool IsPostgresAddress(const std::string& location);
