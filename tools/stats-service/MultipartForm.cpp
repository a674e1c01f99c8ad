/*
 * Parses multipart/form-data bodies in place, without copying the parts' contents. FormBoundary
 * checks the media type and pulls out its boundary parameter. ParseMultipartForm uses that
 * boundary to walk the body from delimiter to delimiter. For each part it reads the header lines,
 * takes name and filename from Content-Disposition through the Parameter helper, and records the
 * part's bytes as a view into the caller's body. The body must therefore outlive the parts.
 */
#include "MultipartForm.h"

#include <algorithm>
#include <cctype>

namespace {

// Characters are cast to unsigned char before std::tolower, because a negative char value is
// undefined behaviour there.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of `name=` among the ';'-separated parameters of a header value,
// quoted or not. found tells whether the parameter was there at all.
std::string Parameter(std::string_view header, std::string_view name, bool& found) {
    found = false;
    // The scan starts after the first ';', so the media type in front is never read as a
    // parameter.
    std::size_t at = header.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = Trim(header.substr(at + 1));
        const std::size_t equals = rest.find('=');
        // A segment without '=' ends the search as not found, even if a wanted parameter comes
        // after it.
        if (equals == std::string_view::npos) return {};
        const bool match = EqualsNoCase(Trim(rest.substr(0, equals)), name);
        rest = Trim(rest.substr(equals + 1));
        std::string value;
        std::size_t end = 0;
        if (!rest.empty() && rest.front() == '"') {
            for (end = 1; end < rest.size() && rest[end] != '"'; ++end) {
                // A backslash escapes the next character: the quoted text "a\"b" yields a"b.
                if (rest[end] == '\\' && end + 1 < rest.size()) ++end;
                value += rest[end];
            }
            // Steps past the closing quote, or one past the end if the quote was never closed.
            ++end;
        } else {
            // find gives npos when this is the last parameter, so the value runs to the end of the
            // text.
            end = std::min(rest.find(';'), rest.size());
            value = std::string(Trim(rest.substr(0, end)));
        }
        if (match) {
            found = true;
            return value;
        }
        // The search starts after the value, so a ';' inside a quoted value is not taken as a
        // separator.
        const std::size_t next = rest.find(';', std::min(end, rest.size()));
        if (next == std::string_view::npos) return {};
        // The header restarts at the ';' itself, so at = 0 makes the next pass skip exactly that
        // separator.
        header = rest.substr(next);
        at = 0;
    }
    return {};
}

}  // namespace

std::string FormBoundary(std::string_view contentType) {
    const std::size_t semicolon = contentType.find(';');
    // With no ';', substr(0, npos) takes the whole type. A bare "multipart/form-data" passes here
    // but yields an empty boundary.
    if (!EqualsNoCase(Trim(contentType.substr(0, semicolon)), "multipart/form-data")) return {};
    bool found = false;
    std::string boundary = Parameter(contentType, "boundary", found);
    // A boundary over 200 characters is answered as empty, the same as having none.
    return boundary.size() <= 200 ? boundary : std::string();
}

bool ParseMultipartForm(std::string_view boundary, std::string_view body, FormParts& parts, std::string& error) {
    parts.clear();
    const std::string delimiter = "--" + std::string(boundary);
    // The first delimiter may follow a preamble; later ones follow a line end.
    std::size_t at = body.compare(0, delimiter.size(), delimiter) == 0 ? 0 : body.find("\r\n" + delimiter);
    if (at == std::string_view::npos) {
        error = "the form has no part";
        return false;
    }
    // Example: boundary "xyz" gives delimiter "--xyz" (5 bytes). A body starting with it resumes
    // at 5; a match at "\r\n--xyz" resumes 7 bytes past the match.
    at += at == 0 ? delimiter.size() : delimiter.size() + 2;
    const std::string next = "\r\n" + delimiter;
    for (;;) {
        if (body.substr(at, 2) == "--") return true;  // the closing delimiter
        // Anything after the delimiter on its line is skipped; the part's headers start on the
        // next line.
        const std::size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string_view::npos) break;
        const std::size_t headersEnd = body.find("\r\n\r\n", lineEnd);
        if (headersEnd == std::string_view::npos) break;
        std::string name;
        std::string fileName;
        bool named = false;
        // The bound headersEnd + 2 includes the last header line, whose CRLF is the first half of
        // the blank line.
        for (std::size_t line = lineEnd + 2; line < headersEnd + 2;) {
            const std::size_t end = body.find("\r\n", line);
            const std::string_view header = body.substr(line, end - line);
            const std::size_t colon = header.find(':');
            if (colon != std::string_view::npos && EqualsNoCase(Trim(header.substr(0, colon)), "content-disposition")) {
                const std::string_view value = header.substr(colon + 1);
                bool hasFileName = false;
                // If a part has several Content-Disposition lines, the last one sets name and
                // filename.
                name = Parameter(value, "name", named);
                fileName = Parameter(value, "filename", hasFileName);
            }
            line = end + 2;
        }
        const std::size_t contentStart = headersEnd + 4;
        // The CRLF before the next delimiter belongs to the delimiter, so it is not part of the
        // content.
        const std::size_t contentEnd = body.find(next, contentStart);
        if (contentEnd == std::string_view::npos) break;
        if (!named) {
            error = "a part of the form has no name";
            return false;
        }
        // map::emplace does not replace an existing key, so a repeated name keeps its first part.
        parts.emplace(std::move(name), FormPart{body.substr(contentStart, contentEnd - contentStart), fileName});
        // Lands right after the delimiter, where the next pass looks for "--" or the start of the
        // next part.
        at = contentEnd + next.size();
    }
    error = "the form ends before its closing boundary";
    return false;
}
