// A report on its way into a store, and a report read back from one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ReportFacts.h"

// What the server hands to a store. The JSON and the log are views into the
// request that carried them, which lives until the store has answered: a
// large report is never copied on its way in.
struct ReportRow {
    std::string received;  // UTC "YYYY-MM-DD HH:MM:SS"; empty: the time it is stored
    std::string endpoint;
    std::string uploadType;
    std::string logName;
    std::string_view json;
    std::optional<std::string_view> log;
    ReportFacts facts;
};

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
