// What the dashboard shows: the filter the maker chose and the figures the
// store aggregated for it. Plain values without any database code, so that
// both stores fill the same structs and the page renders them alone.
//
// Words used below for the installer's reports:
// - a start report: a report whose "install_status" is "start"; every run
//   sends exactly one, first thing.
// - a result report: any other report; every run sends one when it exits,
//   its "install_status" telling how the run ended ("cancel",
//   "donwload_cancel", "downLoad_fail", "install_cancel", "install_fail",
//   "success"; the misspellings are the installer's own and are matched
//   exactly).
// - a failure report: a result report whose "install_status" is
//   "downLoad_fail" (it arrives on the upload endpoint with the log).
// Both endpoints count alike; where a report was posted to does not matter.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The query parameters of the dashboard's filter form.
inline constexpr const char* kFilterFromParam = "from";
inline constexpr const char* kFilterToParam = "to";
inline constexpr const char* kFilterVersionParam = "version";
inline constexpr const char* kFilterTagParam = "tag";

// Longest version or tag the filter takes; a longer one cannot match any
// report worth showing and is ignored with a note.
inline constexpr std::size_t kMaxFilterTextBytes = 200;

// The reports the dashboard counts. Every member left empty does not filter.
struct DashboardFilter {
    // Days of receipt, "YYYY-MM-DD" in UTC, both inclusive. A report belongs
    // to the day the service received it (not to its "localtime", which is
    // the installing machine's clock and zone).
    std::optional<std::string> fromDay;
    std::optional<std::string> toDay;
    // Exactly the report's "app_version".
    std::optional<std::string> version;
    // Exactly the report's "option" or exactly its "source": a report matches
    // when either of its two tags equals this text.
    std::optional<std::string> tag;
    // Why a parameter was ignored or changed, in plain words for the page
    // (not escaped; the page escapes them).
    std::vector<std::string> notes;

    bool IsEmpty() const { return !fromDay && !toDay && !version && !tag; }
};

// Reads the filter from the query parameters ("from", "to", "version",
// "tag"). An empty parameter means "any". A day that is not a real calendar
// day in the form YYYY-MM-DD is ignored with a note; a "from" after "to"
// swaps the two with a note; a version or tag over kMaxFilterTextBytes, or
// holding control characters, is ignored with a note. Other parameters are
// ignored silently (the form sends nothing else).
DashboardFilter ParseDashboardFilter(const std::map<std::string, std::string>& query);

// The filter as a query string ("from=...&to=..."), percent-encoded, without
// the leading "?"; empty when nothing filters. For links that keep the view.
std::string DashboardFilterQuery(const DashboardFilter& filter);

// One line of the installation funnel. Every count is a number of reports
// that passed the filter.
struct FunnelRow {
    // The day ("YYYY-MM-DD", UTC day of receipt) or the "app_version" text,
    // depending on the list the row is in. An empty version is a report
    // without "app_version"; the page shows it as "(none)".
    std::string key;
    // Start reports: runs that opened the setup window.
    std::int64_t started = 0;
    // Result reports whose download finished successfully: "install_status"
    // is "success", "install_cancel" or "install_fail".
    std::int64_t downloadFinished = 0;
    // Result reports with "install_status" "success".
    std::int64_t installed = 0;
    // Result reports with "install_status" "success" and "run_app" "true":
    // the user started the product from the finish page (its first run as
    // the user's program; the "/install" run during installation is not it).
    std::int64_t firstRun = 0;
};

// A label and how many reports carry it.
struct CountRow {
    // The text as the reports carry it (not escaped; the page escapes it).
    // Empty means the member was missing or empty; the page shows "(none)".
    std::string label;
    std::int64_t count = 0;
};

// The causes the installer names for a failed download in the failure
// report's member "download_fail_cause". A failure report without that
// member (older installers, or a cause it could not tell) counts under an
// empty label, shown as "unknown".
inline constexpr std::array<const char*, 8> kDownloadFailCauses = {
    "no_network", "dns", "unreachable", "proxy", "file_missing", "file_wrong", "disk_full",
    "folder_not_writable"};

// What the page says for a cause word; the word itself for one it does not
// know, "unknown" for the empty one.
std::string DownloadFailCauseText(const std::string& cause);

// One mirror, from the used-mirror objects of result reports ("used_url_info":
// one object per mirror the download actually used). Mirrors are told apart
// by the object's "domain".
struct MirrorRow {
    std::string host;  // "domain"
    // Result reports that list this mirror among their used mirrors.
    std::int64_t reports = 0;
    // Sum of the objects' "download_file_size_kb": what the mirror served.
    // The page shows each mirror's share of traffic as its kilobytes over
    // the sum of the kilobytes of all rows.
    std::int64_t kilobytes = 0;
    // Mean of the report's "average_speed" (bytes per second, the whole
    // download's speed; the reports carry no per-mirror speed) over the
    // reports counted in `reports` whose "average_speed" is above 0. 0 when
    // none is.
    double averageSpeed = 0;
    // Used-mirror objects whose "switch_amazon_reason" holds "fail" or
    // "timeOut": the engine gave up on the mirror's connection.
    std::int64_t failures = 0;
    // Used-mirror objects whose "switch_amazon_reason" holds "repair": a
    // block from this mirror failed its digest, so it served wrong data.
    std::int64_t servedWrongData = 0;
};

// The download speed distribution's buckets, in MB/s (1 MB = 1,048,576
// bytes, as the installer's own speed texts count): below 0.5, 0.5 to 1, 1
// to 2, 2 to 5, 5 to 10, 10 to 20, and 20 or more. A bucket holds its lower
// bound and not its upper one.
inline constexpr std::array<double, 6> kSpeedBucketBoundsMBps = {0.5, 1, 2, 5, 10, 20};
inline constexpr std::size_t kSpeedBucketCount = kSpeedBucketBoundsMBps.size() + 1;

// The bucket (0 .. kSpeedBucketCount - 1) of a speed in bytes per second.
std::size_t SpeedBucketOf(double bytesPerSecond);
// The bucket's label, e.g. "0.5–1 MB/s", "< 0.5 MB/s", "≥ 20 MB/s".
std::string SpeedBucketLabel(std::size_t bucket);

// Everything one view of the dashboard shows, for the reports that passed
// the filter. Lists are shown in the order given; the store sorts them
// (days ascending, everything else by count descending is the expected
// order). An empty list shows as "no reports".
struct DashboardData {
    // Reports of either kind that passed the filter.
    std::int64_t totalReports = 0;

    // The funnel per day of receipt and per "app_version".
    std::vector<FunnelRow> funnelByDay;
    std::vector<FunnelRow> funnelByVersion;

    // Failure reports by their "download_last_error" (the engine's error
    // name, e.g. "DOWNLOAD_ERROR_TIMEOUT").
    std::vector<CountRow> failuresByError;
    // Failure reports by the host of their "last_fail_link" (the address the
    // engine last failed on); empty label when the link is empty.
    std::vector<CountRow> failuresByMirror;
    // Failure reports by "download_fail_cause" (see kDownloadFailCauses).
    std::vector<CountRow> failuresByCause;

    std::vector<MirrorRow> mirrors;

    // Start reports by "language" (the setup window's language, e.g.
    // "English") and by "system_language" (the machine's locale language).
    std::vector<CountRow> languages;
    std::vector<CountRow> systemLanguages;
    // Start reports by "option" and by "source" (the tags in the installer's
    // file name; empty when the file name had none).
    std::vector<CountRow> optionTags;
    std::vector<CountRow> sourceTags;

    // Result reports with "average_speed" above 0, by the bucket of that
    // speed (SpeedBucketOf).
    std::array<std::int64_t, kSpeedBucketCount> speedBuckets{};

    // For the filter form's choices: every "app_version" and every option or
    // source tag in the store (not only in this view), sorted, without the
    // empty text.
    std::vector<std::string> knownVersions;
    std::vector<std::string> knownTags;

    // The page's surroundings (paths of the service's own routes). The form
    // submits to dashboardPath; an empty link leaves its item out.
    std::string dashboardPath = "/";
    std::string reportListPath;
    // The user signed in; when not empty the page shows it with a sign-out
    // button posting to signOutPath.
    std::string signedInUser;
    std::string signOutPath = "/logout";
    // When the figures were taken, e.g. "2026-12-13 14:05 UTC"; shown as is.
    std::string generatedAt;
};
