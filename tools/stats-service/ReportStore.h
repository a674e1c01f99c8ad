// The service's storage: every accepted report, one row each, in an SQLite
// database file. The HTTP servers call it from their worker threads; one
// connection serves them all under a lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

struct StoredReport {
    std::int64_t id = 0;
    std::string received;       // UTC, "YYYY-MM-DD HH:MM:SS"
    std::string endpoint;       // the path the report was posted to
    std::string installStatus;  // "install_status" of the JSON, empty when absent
    std::string uuid;           // "uuid" of the JSON, empty when absent
    std::string json;           // the json_data field as received
    std::string uploadType;     // the upload_type field (upload endpoint only)
    std::string logName;        // the attached file's name (upload endpoint only)
    std::optional<std::string> log;  // the attached file's content
    // What the report list shows, taken from the JSON when the report arrives
    // so that the list never parses stored reports again.
    std::string localTime;
    std::string language;
    std::string averageSpeed;
    std::string mirrorsUsed;
};

// One page of the report list: the newest reports below an id.
struct ReportPage {
    std::vector<StoredReport> reports;  // newest first, without JSON and log
    std::int64_t olderThan = 0;         // the id to ask the next page with; 0 when none is older
};

class ReportStore {
public:
    ReportStore() = default;
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    // Opens (creating when needed) the database file and its table.
    bool Open(const std::string& path, std::string& error);

    // Stores the report with the current time; the new row's id, or 0 on failure.
    std::int64_t Add(const StoredReport& report);
    // The newest reports with an id below beforeId (any id when it is 0), at
    // most limit of them, with the listed columns only.
    ReportPage List(std::int64_t beforeId, int limit);
    std::optional<StoredReport> Get(std::int64_t id);

private:
    bool AddListedColumns(std::string& error);

    std::mutex mutex_;  // one connection shared by the servers' threads
    sqlite3* db_ = nullptr;
};
