/*
 * Turns the parts of a post into a ReportRow, or into one message for the sender. AcceptReport
 * checks the fields in a fixed order and stops at the first problem. On the upload endpoint its
 * text checks go through IsStorableText, which asks the report scanner whether the text would be a
 * valid JSON string.
 */
#include "ReportSubmission.h"

#include "ReportScanner.h"

namespace {

const FormPart* FindPart(const FormParts& parts, const char* name) {
    const auto found = parts.find(name);
    return found != parts.end() ? &found->second : nullptr;
}

// Texts kept as text by both stores: UTF-8 without NUL.
bool IsStorableText(std::string_view text) {
    ReportFacts ignored;
    std::size_t offset = 0;
    std::string quoted = "\"";
    for (const char ch : text) {
        // Quotes, backslashes and control bytes are refused first so the quoted text needs no
        // escapes. The scanner then judges exactly the given bytes, and a text like a"b cannot
        // close the string early.
        if (ch == '\0' || ch == '\\' || ch == '"' || static_cast<unsigned char>(ch) < 0x20) return false;
        quoted += ch;
    }
    quoted += '"';
    // NotObject means the scanner read a whole JSON value that is not an object, here the string
    // itself; NotJson means the bytes were refused.
    return ScanReport(quoted, ignored, offset) == ReportScan::NotObject;
}

}  // namespace

bool AcceptReport(ReportEndpoint endpoint, const FormParts& parts, ReportRow& row, std::string& error) {
    const FormPart* index = FindPart(parts, "index");
    if (index == nullptr) {
        error = "the form field \"index\" is missing";
        return false;
    }
    if (index->content != kReportIndex) {
        error = std::string("the form field \"index\" must be \"") + kReportIndex + "\"";
        return false;
    }
    const FormPart* json = FindPart(parts, "json_data");
    if (json == nullptr) {
        error = "the form field \"json_data\" is missing";
        return false;
    }
    // Cleared before the scan fills row.facts, so nothing from an earlier use of the row remains;
    // on a failing return the row may be left partly filled.
    row = ReportRow{};
    std::size_t errorOffset = 0;
    switch (ScanReport(json->content, row.facts, errorOffset)) {
    case ReportScan::Ok:
        break;
    case ReportScan::NotJson:
        error = "\"json_data\" is not JSON (error at byte " + std::to_string(errorOffset) + ")";
        return false;
    case ReportScan::NotObject:
        error = "\"json_data\" is not a JSON object";
        return false;
    }
    if (endpoint == ReportEndpoint::Upload) {
        const FormPart* uploadType = FindPart(parts, "upload_type");
        if (uploadType == nullptr || uploadType->content.empty()) {
            error = "the form field \"upload_type\" is missing";
            return false;
        }
        const FormPart* file = FindPart(parts, "upload_file");
        if (file == nullptr || file->fileName.empty()) {
            error = "the file part \"upload_file\" is missing";
            return false;
        }
        if (!IsStorableText(uploadType->content) || !IsStorableText(file->fileName)) {
            error = "\"upload_type\" and the file name must be UTF-8 text";
            return false;
        }
        row.uploadType = std::string(uploadType->content);
        // logName and log refer into the parts, so the parts must stay alive until the row has
        // been stored.
        row.logName = file->fileName;
        row.log = file->content;
    }
    row.endpoint = endpoint == ReportEndpoint::Json ? kJsonEndpointPath : kUploadEndpointPath;
    row.json = json->content;
    return true;
}
