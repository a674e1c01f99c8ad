/*
 * Lends SQL connections from a stack of idle ones, opening a new PostgreSQL or SQLite connection
 * when none is idle, and takes each back when its lease is destroyed. The dialect is chosen once,
 * from the location. The mutex guards only the idle stack: connecting happens outside it, so a
 * slow connect blocks no other lease or return.
 */
#include "ConnectionPool.h"

#include "PostgresConnection.h"
#include "SqliteConnection.h"

namespace {

// Idle connections kept for the next lease; more are made under load and
// closed when they come back to a full pool.
constexpr std::size_t kMaxIdle = 8;

}  // namespace

ConnectionLease::~ConnectionLease() {
    // A moved-from lease, or one whose open failed, holds no connection and returns nothing.
    if (pool_ != nullptr && connection_ != nullptr) pool_->Return(std::move(connection_));
}

ConnectionPool::ConnectionPool(std::string location)
    : location_(std::move(location)),
      dialect_(IsPostgresAddress(location_) ? SqlDialect::Postgres : SqlDialect::Sqlite) {}

ConnectionLease ConnectionPool::Lease(std::string& error) {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<SqlConnection> connection = std::move(idle_.back());
            idle_.pop_back();
            return ConnectionLease(this, std::move(connection));
        }
    }
    std::unique_ptr<SqlConnection> connection;
    if (dialect_ == SqlDialect::Postgres) {
        connection = PostgresConnection::Open(location_, error);
    } else {
        connection = SqliteConnection::Open(location_, error);
    }
    return ConnectionLease(this, std::move(connection));
}

void ConnectionPool::Return(std::unique_ptr<SqlConnection> connection) {
    // An unusable connection is dropped here, so the next lease opens a fresh one.
    if (!connection->usable()) return;
    std::lock_guard lock(mutex_);
    // Past kMaxIdle idle connections, a returned one is destroyed instead of kept.
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(connection));
}
