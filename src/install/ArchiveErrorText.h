// The extraction library's error texts made readable for the product's maker:
// a codec the library cannot decode is named by its 7z method.
#pragma once

#include <string>

// "Unexpected codec ID: a" and the like become "method ARM64 (codec 0xa) is
// not supported"; any other text is returned as it is.
std::string DescribeArchiveError(const std::string& libraryText);

// The 7z method name of a codec id, or empty when it is not one of the known ones.
std::string SevenZipMethodName(unsigned long codecId);
