// The store's connections, lent one at a time to whichever thread needs one:
// the committer, the page handlers, the start-up's migrations. A connection
// that lost its server is dropped when it comes back, and the next lease
// connects again, so a restarted PostgreSQL is picked up without a restart
// of the service.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SqlConnection.h"

class ConnectionPool;

class ConnectionLease {
public:
    ConnectionLease(ConnectionPool* pool, std::unique_ptr<SqlConnection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    ~ConnectionLease();
    ConnectionLease(ConnectionLease&&) = default;
    ConnectionLease& operator=(ConnectionLease&&) = delete;
    ConnectionLease(const ConnectionLease&) = delete;
    ConnectionLease& operator=(const ConnectionLease&) = delete;

    explicit operator bool() const { return connection_ != nullptr; }
    SqlConnection* operator->() const { return connection_.get(); }
    SqlConnection& operator*() const { return *connection_; }

private:
    ConnectionPool* pool_;  // borrowed: the pool outlives its leases
    std::unique_ptr<SqlConnection> connection_;
};

class ConnectionPool {
public:
    // location: an SQLite file path, or a "postgresql://" address.
    explicit ConnectionPool(std::string location);

    SqlDialect dialect() const { return dialect_; }
    // An idle connection, or a new one; an empty lease (and error set) when
    // the database cannot be reached.
    ConnectionLease Lease(std::string& error);

private:
    friend class ConnectionLease;
    void Return(std::unique_ptr<SqlConnection> connection);

    const std::string location_;
    const SqlDialect dialect_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
};
