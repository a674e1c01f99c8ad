// One connection to the database behind the store: SQLite or PostgreSQL,
// reached through the same small surface so that the store's SQL, schema and
// answers are one text for both. Statements use $1, $2, ... parameters, which
// both databases read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class SqlDialect { Sqlite, Postgres };

enum class SqlStatus {
    Ok,
    Failed,       // the statement was refused; the connection is still good
    Unavailable,  // the database cannot be reached; the connection is gone
};

struct SqlParam {
    enum class Kind { Null, Integer, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    std::string_view bytes;  // Text and Blob; the caller keeps them alive

    static SqlParam Int(std::int64_t value) { return {Kind::Integer, value, {}}; }
    static SqlParam Str(std::string_view text) { return {Kind::Text, 0, text}; }
    static SqlParam Bytes(std::string_view data) { return {Kind::Blob, 0, data}; }
    static SqlParam None() { return {}; }
};

// A result row: each column as text (a blob as its bytes), nullopt for NULL.
using SqlRow = std::vector<std::optional<std::string>>;

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual SqlDialect dialect() const = 0;
    // Runs one statement; its rows go to rows when given.
    virtual SqlStatus Execute(std::string_view sql, std::span<const SqlParam> params = {},
                              std::vector<SqlRow>* rows = nullptr) = 0;
    // Whether the connection can still be used (a lost server makes it false).
    virtual bool usable() const = 0;
    // The database's message about the last failure.
    virtual const std::string& lastError() const = 0;
};

// "($first, $first+1, ...), (...)": the placeholders of `rows` rows of
// `columns` values each, for a statement that writes many rows at once.
std::string SqlValueRows(std::size_t rows, std::size_t columns, std::size_t first = 1);

// The integer in a result cell; 0 for NULL or text that is no number.
std::int64_t CellInteger(const std::optional<std::string>& cell);
