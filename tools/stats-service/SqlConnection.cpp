/*
 * Helpers shared by both connection kinds: integers read from text cells, and the placeholder list
 * of a many-row insert.
 */
#include "SqlConnection.h"

#include <charconv>

std::int64_t CellInteger(const std::optional<std::string>& cell) {
    if (!cell) return 0;
    std::int64_t value = 0;
    const char* begin = cell->data();
    const char* end = begin + cell->size();
    const auto [stop, code] = std::from_chars(begin, end, value);
    // from_chars stops at the first non-digit, so "12.000" gives 12; empty, non-numeric or
    // out-of-range text gives 0.
    if (code == std::errc() && stop != end && *stop == '.') return value;  // a sum PostgreSQL gave as a decimal
    return code == std::errc() ? value : 0;
}

std::string SqlValueRows(std::size_t rows, std::size_t columns, std::size_t first) {
    std::string text;
    std::size_t number = first;
    for (std::size_t row = 0; row < rows; ++row) {
        // rows 2, columns 3, first 1 give "($1, $2, $3), ($4, $5, $6)"; rows 0 gives an empty
        // text.
        text += row > 0 ? ", (" : "(";
        for (std::size_t column = 0; column < columns; ++column) {
            text += (column > 0 ? ", $" : "$") + std::to_string(number++);
        }
        text += ")";
    }
    return text;
}
