// The data tables of a page as a browser serialised them (Chromium's
// --dump-dom): each table's caption, column headers and rows as plain
// texts, so a test can check the figures a person or a screen reader gets.
// Made for well-formed serialised DOM, not for HTML in general; tables are
// not nested.
#pragma once

#include <string>
#include <vector>

struct DomTable {
    std::string caption;
    std::vector<std::string> headers;             // the head row's cells
    std::vector<std::vector<std::string>> rows;   // body rows, then foot rows
    bool rowHeaders = true;                       // every row starts with a <th scope="row">
};

std::vector<DomTable> ExtractTables(const std::string& html);

// The table with this caption; nullptr when there is none.
const DomTable* FindTable(const std::vector<DomTable>& tables, const std::string& caption);

// How often a piece of markup or text occurs in a page.
std::size_t CountOf(const std::string& page, const std::string& part);

// The text of an HTML fragment: tags dropped, entities decoded (named ones
// a serialiser writes, and numeric ones).
std::string DomText(const std::string& fragment);
