/*
 * Pulls the data tables out of serialised page markup by plain string searches, with no HTML
 * parser. ExtractTables finds each table element. It then uses Element to cut out the caption,
 * thead, tbody and tfoot and the rows inside them, and Cells splits each row into th and td cells.
 * Every caption and cell passes through DomText, which drops tags and decodes entities. Element
 * reports the position after the end tag through `end`, and the loops use that value both as the
 * next search start and, when it is npos, as the signal to stop.
 */
#include "support/DomTables.h"

#include "util/Utf8.h"

#include <cstdlib>

namespace {

// The text between `open` (a tag name like "<caption") and its end tag,
// from `from` on, inside [from, limit); npos positions when absent.
std::string Element(const std::string& html, std::size_t from, std::size_t limit, const std::string& name,
                    std::size_t& end) {
    // On every early return `end` stays npos, which is how callers tell an absent element from one
    // whose content is empty.
    end = std::string::npos;
    const std::size_t start = html.find("<" + name, from);
    if (start == std::string::npos || start >= limit) return {};
    const std::size_t contentStart = html.find('>', start);
    // The end tag is searched only after the opening tag's '>', so the first end tag of that name
    // after it closes the element.
    const std::size_t close = html.find("</" + name + ">", contentStart);
    if (contentStart == std::string::npos || close == std::string::npos || close > limit) return {};
    // The end tag is "</" + name + ">", three characters longer than the name; e.g. "</tr>" found
    // at 40 gives end 45.
    end = close + name.size() + 3;
    return html.substr(contentStart + 1, close - contentStart - 1);
}

// The cells of one row (<th> and <td> in order).
std::vector<std::string> Cells(const std::string& row, bool& firstIsHeader) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (true) {
        const std::size_t th = row.find("<th", at);
        const std::size_t td = row.find("<td", at);
        if (th == std::string::npos && td == std::string::npos) break;
        // When only one kind is left, the other position is npos, the largest size_t, so the
        // comparison picks whichever was found.
        const bool header = th < td;
        const std::string name = header ? "th" : "td";
        const std::size_t open = header ? th : td;
        std::size_t end = 0;
        const std::string content = Element(row, open, row.size(), name, end);
        if (end == std::string::npos) break;
        if (cells.empty()) {
            // The opening tag without its '>', e.g. `<th scope="row"`; only the row's first cell
            // sets firstIsHeader.
            const std::string tag = row.substr(open, row.find('>', open) - open);
            firstIsHeader = header && tag.find("scope=\"row\"") != std::string::npos;
        }
        cells.push_back(DomText(content));
        at = end;
    }
    return cells;
}

}  // namespace

// Everything from a '<' to its '>' is skipped, and an unclosed '<' ends the text; e.g. "a
// &lt;<b>x</b>" gives "a <x".
std::string DomText(const std::string& fragment) {
    std::string text;
    for (std::size_t i = 0; i < fragment.size(); ++i) {
        const char ch = fragment[i];
        if (ch == '<') {
            const std::size_t close = fragment.find('>', i);
            if (close == std::string::npos) break;
            i = close;
            continue;
        }
        if (ch != '&') {
            text += ch;
            continue;
        }
        const std::size_t semicolon = fragment.find(';', i);
        // An '&' with no ';' within ten characters is kept as a literal character.
        if (semicolon == std::string::npos || semicolon - i > 10) {
            text += ch;
            continue;
        }
        const std::string entity = fragment.substr(i + 1, semicolon - i - 1);
        if (entity == "amp") text += '&';
        else if (entity == "lt") text += '<';
        else if (entity == "gt") text += '>';
        else if (entity == "quot") text += '"';
        else if (entity == "apos") text += '\'';
        else if (entity == "nbsp") AppendUtf8(text, 0xA0);
        else if (!entity.empty() && entity[0] == '#') {
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            // The digits after "#x" are read in base 16 and those after "#" in base 10, so "#x41"
            // and "#65" both give 'A'; strtoul stops at the first non-digit.
            AppendUtf8(text, static_cast<std::uint32_t>(std::strtoul(entity.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10)));
        } else {
            // Unknown entity names are copied through as written, semicolon included.
            text += fragment.substr(i, semicolon - i + 1);
        }
        i = semicolon;
    }
    return text;
}

std::vector<DomTable> ExtractTables(const std::string& html) {
    std::vector<DomTable> tables;
    std::size_t at = 0;
    while (true) {
        std::size_t end = 0;
        const std::size_t start = html.find("<table", at);
        if (start == std::string::npos) break;
        const std::string body = Element(html, start, html.size(), "table", end);
        // A table without an end tag stops the scan, and no later table is reported.
        if (end == std::string::npos) break;
        at = end;
        DomTable table;
        std::size_t partEnd = 0;
        table.caption = DomText(Element(body, 0, body.size(), "caption", partEnd));
        const std::string head = Element(body, 0, body.size(), "thead", partEnd);
        bool ignored = false;
        // Only the first row of thead gives the headers; the row-header flag for that row is
        // ignored.
        table.headers = Cells(Element(head, 0, head.size(), "tr", partEnd), ignored);
        // Only the first tbody and the first tfoot are read, body rows before foot rows.
        for (const char* part : {"tbody", "tfoot"}) {
            const std::string rows = Element(body, 0, body.size(), part, partEnd);
            std::size_t rowAt = 0;
            while (true) {
                std::size_t rowEnd = 0;
                const std::string row = Element(rows, rowAt, rows.size(), "tr", rowEnd);
                if (rowEnd == std::string::npos) break;
                rowAt = rowEnd;
                bool firstIsHeader = false;
                table.rows.push_back(Cells(row, firstIsHeader));
                // rowHeaders starts true and is and-ed over every row, so one row without a
                // leading th scope="row" clears it, while a table with no body or foot rows keeps
                // it true.
                table.rowHeaders = table.rowHeaders && firstIsHeader;
            }
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

std::size_t CountOf(const std::string& page, const std::string& part) {
    std::size_t count = 0;
    // Matches are counted without overlap because the next search starts after the match; e.g.
    // "aa" in "aaaa" counts 2.
    for (std::size_t at = page.find(part); at != std::string::npos; at = page.find(part, at + part.size())) ++count;
    return count;
}

// The first table whose caption is exactly equal wins.
const DomTable* FindTable(const std::vector<DomTable>& tables, const std::string& caption) {
    for (const DomTable& table : tables) {
        if (table.caption == caption) return &table;
    }
    return nullptr;
}
