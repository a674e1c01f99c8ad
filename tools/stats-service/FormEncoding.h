// Query strings and url-encoded form bodies ("a=1&b=x%20y"), as the filter
// form and the login form send them.
#pragma once

#include <map>
#include <string>
#include <string_view>

// The fields by name, percent-decoded with '+' as a space; the first of a
// name wins. Malformed escapes are kept as they are.
std::map<std::string, std::string> ParseFormEncoded(std::string_view text);

// Percent-encodes a text for a query value.
std::string EncodeQueryValue(std::string_view text);
