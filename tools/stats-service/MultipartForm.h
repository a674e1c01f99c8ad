// Takes a multipart/form-data body apart where it lies: the parts' contents
// are views into the body, so a report costs its bytes once however it is
// split.
#pragma once

#include <map>
#include <string>
#include <string_view>

// One part of a multipart form.
struct FormPart {
    std::string_view content;  // points into the body the form was parsed from
    std::string fileName;      // set only for file parts
};

// The parts by name; the first part of a name wins.
using FormParts = std::map<std::string, FormPart>;

// The boundary of a "multipart/form-data; boundary=..." content type; empty
// when the type is another one or names no boundary.
std::string FormBoundary(std::string_view contentType);

// Splits the body; false with a reason when it is not a well-formed form with
// that boundary (no closing delimiter, a part without its headers' end or
// without a name).
bool ParseMultipartForm(std::string_view boundary, std::string_view body, FormParts& parts, std::string& error);
