// Checks that a report is one well-formed JSON object and reads its facts
// without building a tree: the time and memory it takes grow with the text
// only, never with how many values the text holds, so a hostile 32 MiB array
// of small numbers costs what its bytes cost.
#pragma once

#include <string>
#include <string_view>

#include "ReportFacts.h"

// Nesting deeper than this is refused; a report is three levels deep.
inline constexpr int kMaxReportDepth = 64;

enum class ReportScan { Ok, NotJson, NotObject };

// Validates the text (strict RFC 8259, UTF-8, nesting bounded) and fills the
// facts from the object's members, the first of each key winning. On NotJson
// errorOffset tells where the text stopped being JSON.
ReportScan ScanReport(std::string_view json, ReportFacts& facts, std::size_t& errorOffset);
