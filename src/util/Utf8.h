// Encoding one Unicode code point as UTF-8, for the readers that decode
// escapes or UTF-16 names (JSON, 7z headers, HTML entities).
#pragma once

#include <cstdint>
#include <string>

// Appends the code point's UTF-8 bytes. Callers pass code points they have
// checked (at most U+10FFFF).
void AppendUtf8(std::string& out, std::uint32_t codePoint);
