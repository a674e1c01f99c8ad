/*
 * Wraps a libpq connection behind the SqlConnection interface. Open connects with a bounded
 * connect time-out and silences server notices. Execute turns each SqlParam into libpq's parallel
 * arrays of values, lengths and formats. It runs the statement with text results and copies them
 * into rows, unescaping bytea columns. A failure is reported as Failed while the connection stays
 * usable, and as Unavailable once it is lost, so the owning pool knows to replace it.
 */
#include "PostgresConnection.h"

#include <libpq-fe.h>

namespace {

// A server that does not answer is given up on after this, so a report waits
// for a 503 a bounded time instead of hanging on a dead address.
constexpr const char* kConnectTimeoutSeconds = "5";
constexpr Oid kByteaType = 17;

}  // namespace

// Only the two URI prefixes count; rfind at position 0 is a starts-with test.
bool IsPostgresAddress(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

PostgresConnection::~PostgresConnection() {
    PQfinish(connection_);
}

std::unique_ptr<PostgresConnection> PostgresConnection::Open(const std::string& address, std::string& error) {
    std::unique_ptr<PostgresConnection> connection(new PostgresConnection());
    // The address is expanded as a whole; the time-out applies unless it sets its own.
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {kConnectTimeoutSeconds, address.c_str(), nullptr};
    // The final 1 asks libpq to expand the dbname value as a connection string. Keys are read in
    // order, so settings inside the address override the earlier connect_timeout.
    connection->connection_ = PQconnectdbParams(keys, values, 1);
    // On failure the returned null destroys the object, whose destructor calls PQfinish to release
    // the failed connection.
    if (connection->connection_ == nullptr || PQstatus(connection->connection_) != CONNECTION_OK) {
        error = "cannot connect to PostgreSQL: " +
                std::string(connection->connection_ != nullptr ? PQerrorMessage(connection->connection_)
                                                               : "out of memory");
        while (!error.empty() && error.back() == '\n') error.pop_back();
        return nullptr;
    }
    // Notices (an existing table at start-up) are nothing to report.
    PQsetNoticeProcessor(connection->connection_, [](void*, const char*) {}, nullptr);
    return connection;
}

bool PostgresConnection::usable() const {
    return connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK;
}

SqlStatus PostgresConnection::Execute(std::string_view sql, std::span<const SqlParam> params,
                                      std::vector<SqlRow>* rows) {
    if (!usable()) return SqlStatus::Unavailable;
    // The decimal strings are kept in this vector so their c_str pointers stay valid until
    // PQexecParams has read them.
    std::vector<std::string> integers(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    std::vector<int> formats(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const SqlParam& param = params[i];
        switch (param.kind) {
        // A null value pointer sends SQL NULL; its length and format stay 0.
        case SqlParam::Kind::Null: values[i] = nullptr; break;
        case SqlParam::Kind::Integer:
            // Integers travel as decimal text in text format, for example 42 as "42" with length
            // 2.
            integers[i] = std::to_string(param.integer);
            values[i] = integers[i].c_str();
            lengths[i] = static_cast<int>(integers[i].size());
            break;
        case SqlParam::Kind::Text:
        case SqlParam::Kind::Blob:
            values[i] = param.bytes.data();
            lengths[i] = static_cast<int>(param.bytes.size());
            // Text goes in text form (its length is given, no terminator needed), blobs as bytes.
            formats[i] = param.kind == SqlParam::Kind::Blob ? 1 : 0;
            break;
        }
    }
    const std::string text(sql);
    // Null parameter types let the server infer each type. The final 0 asks for text results,
    // which is why bytea values arrive escaped and need decoding below.
    PGresult* result = PQexecParams(connection_, text.c_str(), static_cast<int>(params.size()), nullptr,
                                    values.data(), lengths.data(), formats.data(), 0);
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        error_ = PQerrorMessage(connection_);
        while (!error_.empty() && error_.back() == '\n') error_.pop_back();
        PQclear(result);
        // If the connection is still OK the statement itself failed; if it dropped, the caller
        // sees Unavailable.
        return usable() ? SqlStatus::Failed : SqlStatus::Unavailable;
    }
    // Rows are appended to whatever the vector already holds; it is not cleared first.
    if (rows != nullptr) {
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) {
                    row.emplace_back(std::nullopt);
                    continue;
                }
                const char* value = PQgetvalue(result, r, c);
                // PQftype reports the column's type oid, and only columns of kByteaType are
                // unescaped.
                if (PQftype(result, c) == kByteaType) {
                    std::size_t size = 0;
                    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &size);
                    // If unescaping fails, the value becomes an empty string rather than an error.
                    row.emplace_back(bytes != nullptr ? std::string(reinterpret_cast<char*>(bytes), size) : "");
                    PQfreemem(bytes);
                } else {
                    // The length comes from PQgetlength, so embedded zero bytes in text results
                    // are kept.
                    row.emplace_back(std::string(value, static_cast<std::size_t>(PQgetlength(result, r, c))));
                }
            }
            rows->push_back(std::move(row));
        }
    }
    PQclear(result);
    return SqlStatus::Ok;
}
