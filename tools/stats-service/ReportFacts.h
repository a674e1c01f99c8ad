// What the service reads out of one report's JSON when it arrives: the
// listed columns of the report pages and the figures the dashboard sums.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MirrorFacts {
    std::string domain;
    std::int64_t kilobytes = 0;  // "download_file_size_kb"
    // "switch_amazon_reason" names "fail" or "timeOut": the engine gave up on
    // the mirror's connection.
    bool failed = false;
    // "served_wrong_data" is 1, or (from installers without that member) the
    // reason names "repair": a block from the mirror failed its digest.
    bool servedWrongData = false;
};

struct ReportFacts {
    std::string installStatus;
    std::string uuid;
    std::string localTime;
    std::string language;
    std::string systemLanguage;
    std::string averageSpeedText;  // "average_speed_string"
    std::string appVersion;
    std::string option;
    std::string source;
    std::string downloadError;  // "download_last_error"
    std::string failCause;      // "download_fail_cause"
    std::string lastFailHost;   // the host of "last_fail_link"
    bool runApp = false;        // "run_app" is "true": the product was started from the finish page
    std::int64_t averageSpeed = 0;    // bytes per second
    std::int64_t downloadSeconds = 0;
    std::vector<MirrorFacts> usedMirrors;  // "used_url_info"

    // The hosts of the used mirrors, as the report list shows them.
    std::string MirrorsUsedText() const;
};
