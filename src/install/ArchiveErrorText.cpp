/*
 * Turns the extraction library's error texts into readable ones. DescribeArchiveError looks for
 * the "codec ID: " marker, parses the hexadecimal id after it and asks SevenZipMethodName for the
 * method's name. SevenZipMethodName searches a fixed table of ids. Texts without the marker, or
 * without digits after it, pass through unchanged.
 */
#include "install/ArchiveErrorText.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Method {
    unsigned long id;
    const char* name;
};

// The method ids of the 7z format's codecs and filters.
constexpr Method kMethods[] = {
    {0x00, "Copy"},           {0x03, "Delta"},         {0x04, "x86"},          {0x05, "PPC"},
    {0x06, "IA64"},           {0x07, "ARM"},           {0x08, "ARMT"},         {0x09, "SPARC"},
    {0x0A, "ARM64"},          {0x0B, "RISCV"},         {0x21, "LZMA2"},        {0x030101, "LZMA"},
    {0x03030103, "BCJ"},      {0x0303011B, "BCJ2"},    {0x03030205, "PPC"},    {0x03030401, "IA64"},
    {0x03030501, "ARM"},      {0x03030701, "ARMT"},    {0x03030805, "SPARC"},  {0x030401, "PPMD"},
    {0x040108, "Deflate"},    {0x040109, "Deflate64"}, {0x040202, "BZip2"},    {0x04F71101, "Zstandard"},
    {0x04F71102, "Brotli"},   {0x04F71104, "LZ4"},     {0x06F10701, "7zAES"},
};

}  // namespace

// A linear search of the table; an id that is not in it gives an empty string, which
// DescribeArchiveError treats as having no name.
std::string SevenZipMethodName(unsigned long codecId) {
    for (const Method& method : kMethods) {
        if (method.id == codecId) {
            return method.name;
        }
    }
    return std::string();
}

std::string DescribeArchiveError(const std::string& libraryText) {
    const std::string marker = "codec ID: ";
    const std::size_t at = libraryText.find(marker);
    if (at == std::string::npos) {
        return libraryText;
    }
    const char* digits = libraryText.c_str() + at + marker.size();
    char* end = nullptr;
    // strtoul stops at the first character that is not a hex digit; when it reads none, end stays
    // at digits. Example: "codec ID: ff" gives 255, which has no table entry, so the result is
    // "method with codec id 0xff is not supported".
    const unsigned long id = std::strtoul(digits, &end, 16);
    if (end == digits) {
        return libraryText;
    }
    const std::string name = SevenZipMethodName(id);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", id);
    return "method " + (name.empty() ? std::string("with codec id ") + hex : name + " (codec " + hex + ")") +
           " is not supported";
}
