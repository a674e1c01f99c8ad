/*
 * Builds the service's HTML pages as strings: a shared page head with inline style and an escaped
 * title, the paged report list, one report's detail page, and two fixed message pages. Every value
 * taken from a stored report passes through EscapeHtml, either directly or through Cell. The
 * detail page parses the report's JSON only when it is small enough and its top level is an
 * object; otherwise it shows the stored text as it is. Each page opened with PageStart is closed
 * with kPageEnd.
 */
#include "StatsPages.h"

#include <memory>

#include "util/JsonNode.h"

namespace {

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em}"
    "table{border-collapse:collapse}"
    "td,th{border:1px solid #bbb;padding:3px 8px;text-align:left;vertical-align:top}"
    "th{background:#eee}"
    "pre{background:#f6f6f6;border:1px solid #ddd;padding:8px;white-space:pre-wrap}"
    ".fail{color:#b00}.ok{color:#070}";

// The title is escaped twice, once for the title element and once for the heading, so callers pass
// raw text.
std::string PageStart(const std::string& title) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title) +
           "</title><style>" + kStyle + "</style></head><body>\n<h1>" + EscapeHtml(title) + "</h1>\n";
}

// 256 KiB, that is 262144 bytes; a report of exactly this size is still parsed, because the check
// uses <=.
constexpr std::size_t kMaxLaidOutJson = 256 * 1024;

constexpr const char* kPageEnd = "</body></html>\n";

// Returns null both when parsing fails and when the JSON is valid but is not an object (an array
// or a number, say), so the caller falls back to the raw text in either case. The error offset is
// needed by ParseJson and then discarded.
std::unique_ptr<JsonNode> ParseReport(const std::string& json) {
    std::size_t errorOffset = 0;
    std::unique_ptr<JsonNode> report = ParseJson(json, kMaxJsonDepth, errorOffset);
    return report && report->type == JsonType::Object ? std::move(report) : nullptr;
}

// The match is exact and case-sensitive, so "downLoad_fail" matches only with that capital L. Any
// other status, including an empty one, gets an empty class and is shown without colour.
const char* StatusClass(const std::string& status) {
    if (status == "success" || status == "start") return "ok";
    if (status == "install_fail" || status == "downLoad_fail") return "fail";
    return "";
}

std::string Cell(const std::string& text) {
    return "<td>" + EscapeHtml(text) + "</td>";
}

}  // namespace

// Each of the five characters that could end an element's text or a quoted attribute value is
// replaced by its entity, so "a<b" becomes "a&lt;b". reserve only sets a lower bound, because
// every replacement makes the string longer.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string RenderReportList(const ReportPage& list) {
    std::string page = PageStart("Usage reports") + "<p><a href=\"/\">dashboard</a></p>\n";
    // With no reports there is no table and no newest or older links; the page has only the
    // dashboard link.
    if (list.reports.empty()) return page + "<p>No reports yet.</p>\n" + kPageEnd;
    page +=
        "<table>\n<tr><th>#</th><th>received (UTC)</th><th>endpoint</th><th>status</th><th>local time</th>"
        "<th>language</th><th>average speed</th><th>mirrors used</th></tr>\n";
    for (const StoredReport& report : list.reports) {
        // The id is a number, so it goes into the href without escaping.
        const std::string id = std::to_string(report.id);
        page += "<tr><td><a href=\"/report/" + id + "\">" + id + "</a></td>";
        page += Cell(report.received) + Cell(report.endpoint);
        page += std::string("<td class=\"") + StatusClass(report.installStatus) + "\">" +
                EscapeHtml(report.installStatus) + "</td>";
        page += Cell(report.localTime) + Cell(report.language) + Cell(report.averageSpeed) + Cell(report.mirrorsUsed);
        page += "</tr>\n";
    }
    page += "</table>\n<p><a href=\"/reports\">newest</a>";
    // An olderThan of 0 means there is no older page. Otherwise it becomes the before parameter:
    // 120 gives /reports?before=120.
    if (list.olderThan != 0) page += " | <a href=\"/reports?before=" + std::to_string(list.olderThan) + "\">older</a>";
    return page + "</p>\n" + kPageEnd;
}

std::string RenderReportPage(const StoredReport& report) {
    std::string page = PageStart("Usage report " + std::to_string(report.id));
    page += "<p><a href=\"/\">dashboard</a> | <a href=\"/reports\">all reports</a></p>\n<table>\n";
    page += "<tr><th>received (UTC)</th>" + Cell(report.received) + "</tr>\n";
    page += "<tr><th>endpoint</th>" + Cell(report.endpoint) + "</tr>\n";
    page += "<tr><th>install status</th>" + Cell(report.installStatus) + "</tr>\n";
    page += "<tr><th>uuid</th>" + Cell(report.uuid) + "</tr>\n";
    // The upload type row appears only when the report has one.
    if (!report.uploadType.empty()) page += "<tr><th>upload type</th>" + Cell(report.uploadType) + "</tr>\n";
    page += "</table>\n";

    // A tree of a hostile report costs many times its size: only reports of a
    // normal size are laid out, larger ones are shown as their text.
    const std::unique_ptr<JsonNode> json = report.json.size() <= kMaxLaidOutJson ? ParseReport(report.json) : nullptr;
    if (json) {
        page += "<h2>Members</h2>\n<table>\n<tr><th>#</th><th>key</th><th>value</th></tr>\n";
        int number = 0;
        for (const auto& member : json->children) {
            // Objects and arrays are shown as compact JSON and scalars as their text; Cell escapes
            // both.
            const std::string value = member->IsContainer() ? PrintJson(*member, false) : JsonValueAsText(*member);
            page += "<tr><td>" + std::to_string(++number) + "</td>" + Cell(member->key) + Cell(value) + "</tr>\n";
        }
        // The laid-out text is printed from the parsed tree rather than taken from the stored
        // text.
        page += "</table>\n<h2>JSON</h2>\n<pre>" + EscapeHtml(PrintJson(*json, true)) + "</pre>\n";
    } else {
        // Reached for reports over the size limit, for reports that are not valid JSON, and for
        // reports whose top level is not an object.
        page += "<h2>JSON</h2>\n<pre>" + EscapeHtml(report.json) + "</pre>\n";
    }

    // The log is optional; when present it is shown inline and also linked at /report/<id>/log.
    if (report.log) {
        page += "<h2>Attached log " + EscapeHtml(report.logName) + "</h2>\n";
        page += "<p><a href=\"/report/" + std::to_string(report.id) + "/log\">as a file</a></p>\n";
        page += "<pre>" + EscapeHtml(*report.log) + "</pre>\n";
    }
    return page + kPageEnd;
}

std::string RenderUnavailablePage() {
    return PageStart("The database cannot be reached") + "<p>Try again in a few seconds.</p>\n" + kPageEnd;
}

std::string RenderNotFoundPage() {
    return PageStart("Not found") + "<p><a href=\"/\">dashboard</a> | <a href=\"/reports\">all reports</a></p>\n" + kPageEnd;
}
