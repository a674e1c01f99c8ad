/*
 * Copies reports from an SQLite store into a target store in chunks. It reads only ids above a
 * mark kept in the target under "copied_from:" followed by the source path, and writes each chunk
 * in the same call that moves the mark. Each report is turned back into a ReportRow: its JSON is
 * rescanned for facts, but the stored status and uuid are kept. Users are copied afterwards, one
 * at a time, and a summary goes to standard error.
 */
#include "StoreCopy.h"

#include <cstdio>
#include <vector>

#include "ReportScanner.h"
#include "ReportStore.h"

namespace {

// Reports per read and per written batch.
constexpr int kCopyChunk = 500;

}  // namespace

bool CopyStore(const std::string& sqlitePath, const std::string& target) {
    ReportStore from(sqlitePath);
    ReportStore to(target);
    std::string error;
    if (!from.Open(error) || !to.Open(error)) {
        std::fprintf(stderr, "mss-stats: %s\n", error.c_str());
        return false;
    }
    // The mark is keyed by the path text as given, so the same file named by another path gets its
    // own mark, starting from 0.
    const std::string mark = "copied_from:" + sqlitePath;
    std::string lastText;
    if (to.SharedSetting(mark, "0", lastText) != StoreStatus::Ok) {
        std::fprintf(stderr, "mss-stats: cannot read the copy mark\n");
        return false;
    }
    // The mark is the id of the last copied report; "0" on the first run starts from the
    // beginning.
    std::int64_t last = std::stoll(lastText);
    std::int64_t copied = 0;
    for (;;) {
        std::vector<StoredReport> reports;
        if (from.ReadAfter(last, kCopyChunk, reports) != StoreStatus::Ok) {
            std::fprintf(stderr, "mss-stats: cannot read %s\n", sqlitePath.c_str());
            return false;
        }
        if (reports.empty()) break;
        std::vector<ReportRow> rows(reports.size());
        std::vector<ReportRow*> pointers;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const StoredReport& report = reports[i];
            ReportRow& row = rows[i];
            row.received = report.received;
            row.endpoint = report.endpoint;
            row.uploadType = report.uploadType;
            row.logName = report.logName;
            row.json = report.json;
            // The view points into reports, which lives until AddBatch returns in this same
            // iteration.
            if (report.log) row.log = std::string_view(*report.log);
            std::size_t offset = 0;
            // The scan's result and offset are not checked; the facts it could not read stay as
            // they are.
            ScanReport(report.json, row.facts, offset);
            // What the list showed stays what it was, even for a report the
            // scanner reads differently.
            row.facts.installStatus = report.installStatus;
            row.facts.uuid = report.uuid;
            pointers.push_back(&row);
        }
        std::vector<std::int64_t> ids;
        // The mark moves in the batch's own transaction: a copy stopped at any
        // point goes on where it stopped, copying nothing twice.
        const std::pair<std::string, std::string> moved{mark, std::to_string(reports.back().id)};
        if (to.AddBatch(pointers, ids, &moved) != StoreStatus::Ok) {
            std::fprintf(stderr, "mss-stats: cannot write to %s\n", target.c_str());
            return false;
        }
        // With ids 1 to 500 in a chunk, the mark becomes "500" and the next read asks for ids
        // after 500.
        last = reports.back().id;
        copied += static_cast<std::int64_t>(reports.size());
    }
    std::vector<std::pair<std::string, std::string>> users;
    std::int64_t usersCopied = 0;
    // A failed read of the users copies none and still returns true; a user the target refuses is
    // only left out of the count.
    if (from.Users(users) == StoreStatus::Ok) {
        for (const auto& [name, hash] : users) usersCopied += to.AddUser(name, hash) == StoreStatus::Ok ? 1 : 0;
    }
    std::fprintf(stderr, "mss-stats: copied %lld report(s) and %lld user(s) into %s\n",
                 static_cast<long long>(copied), static_cast<long long>(usersCopied), target.c_str());
    return true;
}
