/*
 * Splits url-encoded text on '&' and '=' into percent-decoded fields, and percent-encodes values
 * for query strings.
 */
#include "FormEncoding.h"

namespace {

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> ParseFormEncoded(std::string_view text) {
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        // find gives npos for the last pair, which min turns into the text's end.
        const std::size_t end = std::min(text.find('&'), text.size());
        const std::string_view pair = text.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (!pair.empty()) {
            // emplace leaves an existing name alone, so the first of a repeated name wins; a pair
            // without '=' gets an empty value.
            fields.emplace(Decode(pair.substr(0, equals)),
                           equals == std::string_view::npos ? std::string() : Decode(pair.substr(equals + 1)));
        }
        // Skips the pair and its '&'; after the last pair the text is emptied.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return fields;
}

std::string EncodeQueryValue(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // Letters, digits, '-', '_', '.', '~' and '/' pass as they are; every other byte becomes
        // %XX in upper-case hex, e.g. a space becomes %20.
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/') {
            out += ch;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}
