// Text helpers for the service's pages: escaping texts that came from
// reports or requests, and formatting figures for people.
#pragma once

#include <cstdint>
#include <string>

// The text made safe inside HTML or inline SVG, as element content and as a
// quoted attribute value: & < > " ' become entities, bytes that are not
// valid UTF-8 become U+FFFD, and control characters other than tab and line
// feed are dropped (a report is written by whoever posts it).
std::string HtmlEscape(const std::string& text);

// A count with groups of three digits, e.g. "1,234,567".
std::string FormatCount(std::int64_t count);
// A share as a percentage with one decimal, e.g. "12.5%"; "–" when whole is 0.
std::string FormatPercent(double part, double whole);
// A speed in bytes per second as MB/s with two decimals, e.g. "3.25 MB/s".
std::string FormatSpeedMBps(double bytesPerSecond);
// Kilobytes as KB, MB, GB or TB with one decimal (1024 steps), e.g. "1.5 GB".
std::string FormatKilobytes(std::int64_t kilobytes);

// The text percent-encoded for a URL's query (unreserved characters stay).
std::string EncodeQueryValue(const std::string& text);
