/*
 * Turns a download snapshot into the text rows of the developer's list: one row per item in the
 * order snapshot.items iterates, then a total row whose columns after the second stay empty.
 */
#include "download/infoview/InfoViewTable.h"

#include <cstdio>

#include "reporting/ReportFormat.h"

const std::array<InfoViewColumn, kInfoViewColumnCount> kInfoViewColumns = {{
    {"Num", 100},
    {"Start", 100},
    {"End", 100},
    {"Current", 100},
    {"Rate", 50},
    {"Speed", 100},
    {"Status", 150},
    {"Url", 450},
}};

std::string FormatSizeText(std::int64_t bytes) {
    // The report's speed text has the same steps (up to 1024 bytes, up to 1 MiB, above).
    return FormatSpeed(bytes);
}

namespace {

std::string RateText(const DownloadItem& item) {
    // end is inclusive, so length is one less than the byte count. With start 0, end 200 and
    // current 100, the result is 100 * 100 / 200 = 50.00.
    const std::int64_t length = item.end - item.start;
    // A one-byte range has no length to divide by; it shows as not started.
    const float rate = length > 0 ? static_cast<float>(item.current - item.start) * 100.0f / static_cast<float>(length)
                                  : 0.0f;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rate);
    return text;
}

}  // namespace

std::vector<InfoViewRow> BuildInfoViewRows(const DownloadSnapshot& snapshot) {
    std::vector<InfoViewRow> rows;
    rows.reserve(snapshot.items.size() + 1);
    std::int64_t totalSpeed = 0;
    for (const auto& [id, item] : snapshot.items) {
        InfoViewRow row;
        row[0] = std::to_string(item.id);
        row[1] = FormatSizeText(item.start);
        row[2] = FormatSizeText(item.end);
        // The bytes claimed so far, not the absolute position.
        row[3] = FormatSizeText(item.current - item.start);
        row[4] = RateText(item);
        row[5] = FormatSizeText(item.speed) + "/s";
        row[6] = GetItemStateName(item.state);
        row[7] = item.url;
        rows.push_back(std::move(row));
        // Items in any other state add nothing to the total, whatever speed they still carry.
        if (item.state == ItemState::Runing) {
            totalSpeed += item.speed;
        }
    }
    InfoViewRow total;
    total[0] = "Total Speed:";
    total[1] = FormatSizeText(totalSpeed);
    rows.push_back(std::move(total));
    return rows;
}
