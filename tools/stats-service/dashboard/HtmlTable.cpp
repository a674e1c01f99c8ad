/*
 * Keeps each row as finished HTML as it is added, then wraps the rows in the caption and header
 * row when Html is called. The total row is kept apart from the body, so AddRow and SetTotalRow
 * can be called in any order.
 */
#include "dashboard/HtmlTable.h"

#include <utility>

#include "dashboard/HtmlText.h"

HtmlTable::HtmlTable(std::string caption, std::vector<std::string> headers)
    : caption_(std::move(caption)), headers_(std::move(headers)) {}

std::string HtmlTable::RowHtml(const std::vector<std::string>& cells) const {
    std::string row = "<tr>";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The first cell becomes the row's header cell, naming the numbers after it; every later
        // cell is right-aligned as a number.
        if (i == 0) {
            row += "<th scope=\"row\">" + HtmlEscape(cells[i]) + "</th>";
        } else {
            row += "<td class=\"num\">" + HtmlEscape(cells[i]) + "</td>";
        }
    }
    return row + "</tr>\n";
}

void HtmlTable::AddRow(const std::vector<std::string>& cells) {
    body_ += RowHtml(cells);
}

void HtmlTable::SetTotalRow(const std::vector<std::string>& cells) {
    // Replaces any earlier total row; a table never given one has no foot.
    foot_ = RowHtml(cells);
}

std::string HtmlTable::Html() const {
    std::string html = "<table>\n<caption>" + HtmlEscape(caption_) + "</caption>\n<thead><tr>";
    for (std::size_t i = 0; i < headers_.size(); ++i) {
        // The first header stays left-aligned over the row names; the others carry the num class
        // so they line up with their cells.
        html += std::string("<th scope=\"col\"") + (i > 0 ? " class=\"num\"" : "") + ">" + HtmlEscape(headers_[i]) +
                "</th>";
    }
    html += "</tr></thead>\n<tbody>\n" + body_ + "</tbody>\n";
    if (!foot_.empty()) html += "<tfoot>" + foot_ + "</tfoot>\n";
    return html + "</table>\n";
}
