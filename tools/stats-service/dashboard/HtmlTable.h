// A data table for the figures beneath a chart: a caption, column headers
// and one header cell per row, so a screen reader can name every number by
// its row and column. Texts are escaped here; callers pass raw texts.
#pragma once

#include <string>
#include <vector>

class HtmlTable {
public:
    // The first column names the rows; the numeric columns are aligned right.
    HtmlTable(std::string caption, std::vector<std::string> headers);

    // One row: its name, then the other cells in column order.
    void AddRow(const std::vector<std::string>& cells);
    // A closing row (totals), set apart in a table foot.
    void SetTotalRow(const std::vector<std::string>& cells);

    std::string Html() const;

private:
    std::string RowHtml(const std::vector<std::string>& cells) const;

    std::string caption_;
    std::vector<std::string> headers_;
    std::string body_;
    std::string foot_;
};
