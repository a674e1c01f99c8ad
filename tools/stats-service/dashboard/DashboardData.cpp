/*
 * Reads the dashboard's filter from a parsed query, writes it back as a query string, and turns
 * download failure causes and speeds into display labels. ParseDashboardFilter takes each known
 * parameter through ParseDay or ParseText. A bad value is ignored, and a readable note is appended
 * to the filter instead of failing the request. DashboardFilterQuery writes only the fields that
 * survived. SpeedBucketOf and SpeedBucketLabel share kSpeedBucketBoundsMBps, bucket i lying
 * between bound i-1 and bound i.
 */
#include "dashboard/DashboardData.h"

#include <cstdio>
#include <utility>

#include "dashboard/HtmlText.h"

namespace {

// How much of a rejected value a note repeats: enough to recognise it, not
// enough to fill the page with whatever was sent.
constexpr std::size_t kNoteValueBytes = 40;

std::string Quoted(const std::string& value) {
    // Values of up to 40 bytes are quoted whole; longer ones keep their first 40 bytes.
    if (value.size() <= kNoteValueBytes) return "\"" + value + "\"";
    return "\"" + value.substr(0, kNoteValueBytes) + "\xE2\x80\xA6\"";  // ellipsis
}

// Only spaces and tabs are trimmed; text made of nothing else becomes empty, which ParseDay treats
// as absent.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A real calendar day written YYYY-MM-DD (years 1000 to 9999, which keeps
// the text sortable and comparable as it is).
bool IsCalendarDay(const std::string& text) {
    // The digits are checked before std::stoi, so stoi never meets a non-digit and cannot throw
    // here.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    // A year with a leading zero, such as 0999, is refused.
    if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
    // Example: February has 29 days in 2000 (divisible by 400) but 28 in 1900 (divisible by 100,
    // not 400).
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int monthDays = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= monthDays;
}

bool HasControlCharacter(const std::string& text) {
    for (const char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        // Bytes of 0x80 and above pass, so UTF-8 text is kept.
        if (code < 0x20 || code == 0x7F) return true;
    }
    return false;
}

const std::string* Find(const std::map<std::string, std::string>& query, const char* name) {
    const auto it = query.find(name);
    return it == query.end() ? nullptr : &it->second;
}

std::optional<std::string> ParseDay(const std::map<std::string, std::string>& query, const char* name,
                                    const char* what, std::vector<std::string>& notes) {
    const std::string* raw = Find(query, name);
    // A missing or blank parameter is simply absent; only a non-empty malformed value gets a note.
    if (raw == nullptr) return std::nullopt;
    const std::string day = Trimmed(*raw);
    if (day.empty()) return std::nullopt;
    if (!IsCalendarDay(day)) {
        notes.push_back(std::string("The ") + what + " " + Quoted(day) +
                        " is not a date written YYYY-MM-DD and was ignored.");
        return std::nullopt;
    }
    return day;
}

std::optional<std::string> ParseText(const std::map<std::string, std::string>& query, const char* name,
                                     const char* what, std::vector<std::string>& notes) {
    const std::string* raw = Find(query, name);
    // Unlike days, text filters are not trimmed, so spaces stay part of the version or tag.
    if (raw == nullptr || raw->empty()) return std::nullopt;
    if (raw->size() > kMaxFilterTextBytes) {
        notes.push_back(std::string("The ") + what + " filter is longer than " +
                        std::to_string(kMaxFilterTextBytes) + " bytes and was ignored.");
        return std::nullopt;
    }
    if (HasControlCharacter(*raw)) {
        notes.push_back(std::string("The ") + what + " filter holds control characters and was ignored.");
        return std::nullopt;
    }
    return *raw;
}

}  // namespace

DashboardFilter ParseDashboardFilter(const std::map<std::string, std::string>& query) {
    DashboardFilter filter;
    filter.fromDay = ParseDay(query, kFilterFromParam, "start day", filter.notes);
    filter.toDay = ParseDay(query, kFilterToParam, "end day", filter.notes);
    // The days compare as text, because YYYY-MM-DD with four-digit years sorts like the calendar.
    if (filter.fromDay && filter.toDay && *filter.fromDay > *filter.toDay) {
        std::swap(filter.fromDay, filter.toDay);
        filter.notes.push_back("The start day came after the end day; the two were swapped.");
    }
    filter.version = ParseText(query, kFilterVersionParam, "version", filter.notes);
    filter.tag = ParseText(query, kFilterTagParam, "tag", filter.notes);
    return filter;
}

std::string DashboardFilterQuery(const DashboardFilter& filter) {
    std::string query;
    const auto add = [&](const char* name, const std::optional<std::string>& value) {
        if (!value) return;
        // Absent fields are skipped, so an empty filter gives an empty string with no stray '&'.
        if (!query.empty()) query += '&';
        query += std::string(name) + "=" + EncodeQueryValue(*value);
    };
    add(kFilterFromParam, filter.fromDay);
    add(kFilterToParam, filter.toDay);
    add(kFilterVersionParam, filter.version);
    add(kFilterTagParam, filter.tag);
    return query;
}

std::string DownloadFailCauseText(const std::string& cause) {
    static const std::pair<const char*, const char*> kTexts[] = {
        {"no_network", "No network"},
        {"dns", "Names do not resolve (DNS)"},
        {"unreachable", "Mirrors refused or timed out"},
        {"proxy", "Proxy refused"},
        {"file_missing", "File missing on the mirrors"},
        {"file_wrong", "Mirrors served wrong data"},
        {"disk_full", "Disk full"},
        {"folder_not_writable", "Download folder not writable"},
    };
    // Known cause words get a readable label; an empty cause becomes "unknown", and any other word
    // is returned as sent.
    if (cause.empty()) return "unknown";
    for (const auto& [word, text] : kTexts) {
        if (cause == word) return text;
    }
    return cause;
}

std::size_t SpeedBucketOf(double bytesPerSecond) {
    // Bytes per second are divided by 2^20. For ascending bounds, a speed equal to a bound goes to
    // the bucket above it, so n bounds give n + 1 buckets: 0 below the first bound, n at or above
    // the last.
    const double mbps = bytesPerSecond / 1048576.0;
    std::size_t bucket = 0;
    while (bucket < kSpeedBucketBoundsMBps.size() && mbps >= kSpeedBucketBoundsMBps[bucket]) ++bucket;
    return bucket;
}

std::string SpeedBucketLabel(std::size_t bucket) {
    const auto bound = [](double value) {
        char buffer[16];
        // %g drops trailing zeros, so a bound of 2.5 prints as "2.5" and 10 as "10".
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return std::string(buffer);
    };
    // Bucket 0 and the last bucket get open-ended labels; each bucket between them shows its two
    // bounds.
    if (bucket == 0) return "< " + bound(kSpeedBucketBoundsMBps.front()) + " MB/s";
    if (bucket >= kSpeedBucketBoundsMBps.size()) return "\xE2\x89\xA5 " + bound(kSpeedBucketBoundsMBps.back()) + " MB/s";
    return bound(kSpeedBucketBoundsMBps[bucket - 1]) + "\xE2\x80\x93" + bound(kSpeedBucketBoundsMBps[bucket]) + " MB/s";
}
