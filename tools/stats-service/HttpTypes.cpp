/*
 * Finds a request's first header by exact name, else a shared empty string, and returns the
 * target's text after its first '?'.
 */
#include "HttpTypes.h"

const std::string& HttpRequest::Header(const std::string& name) const {
    static const std::string none;
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return none;
}

std::string HttpRequest::Query() const {
    const std::size_t mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}
