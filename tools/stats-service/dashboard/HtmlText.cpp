/*
 * Text helpers for the dashboard markup. HtmlEscape makes report text fit for HTML: it escapes
 * markup characters, drops control characters and replaces each byte that does not start a valid
 * UTF-8 sequence. The Format functions render counts, shares, speeds and sizes for table cells and
 * bar labels, and EncodeQueryValue percent-encodes one query value for links.
 */
#include "dashboard/HtmlText.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence starting at text[i]; 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF
// included, as the browser would reject them too).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
    // Reads each byte as unsigned, so comparisons against 0x80 and above work where char is
    // signed.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, so two-byte leads begin at
    // C2; F5 and above, and lone continuation bytes 80 to BF, fall through to the else and fail.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Narrowing the second byte's range handles the special cases from the lead byte alone.
        // After E0 it must be A0 or more; after ED at most 9F, which refuses surrogates. After F0
        // it must be 90 or more, and after F4 at most 8F, so nothing passes U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid, which also keeps the reads
    // below inside the text.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
    std::string out;
    // Reserves an eighth more than the input as room for entities; the string still grows past
    // that when needed.
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        const auto code = static_cast<unsigned char>(ch);
        if (code >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, i);
            // Only the lead byte is replaced and skipped, and the next byte is then tried on its
            // own, so an invalid two-byte run yields two replacement characters.
            if (length == 0) {
                out += kReplacement;
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // The apostrophe is escaped too, so the output is fit for attributes quoted with either
        // kind of quote.
        case '\'': out += "&#39;"; break;
        case '\t':
        case '\n': out += ch; break;
        default:
            // Tab and newline are the only control characters kept; every other one, and DEL, is
            // dropped.
            if (code >= 0x20 && code != 0x7F) out += ch;
        }
        ++i;
    }
    return out;
}

std::string FormatCount(std::int64_t count) {
    const bool negative = count < 0;
    // The magnitude is computed in unsigned arithmetic, so the most negative int64 value, whose
    // negation would overflow, still prints.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(count) : static_cast<unsigned long long>(count);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits from it to the end number a multiple of
        // three: 1234567 gets commas before its 2nd and 5th digits, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string FormatPercent(double part, double whole) {
    // A zero or negative whole gives an en dash instead of a division; the section code relies on
    // this for rows with nothing to divide by.
    if (whole <= 0) return "\xE2\x80\x93";  // en dash
    char buffer[32];
    // The share gets one decimal place, so 1 of 3 gives "33.3%".
    std::snprintf(buffer, sizeof buffer, "%.1f%%", 100.0 * part / whole);
    return buffer;
}

std::string FormatSpeedMBps(double bytesPerSecond) {
    char buffer[48];
    // Divides by 1,048,576, the same MB the speed buckets use, and prints two decimals.
    std::snprintf(buffer, sizeof buffer, "%.2f\xC2\xA0MB/s", bytesPerSecond / 1048576.0);
    return buffer;
}

std::string FormatKilobytes(std::int64_t kilobytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(kilobytes);
    std::size_t unit = 0;
    // Divides by 1024 until the value is below 1024 or the last unit is reached, so 1536 gives
    // "1.5 MB" and anything past PB stays in PB.
    while (std::fabs(value) >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char buffer[48];
    if (unit == 0) {
        // Below 1024 the exact integer is printed without a decimal.
        std::snprintf(buffer, sizeof buffer, "%lld\xC2\xA0KB", static_cast<long long>(kilobytes));
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f\xC2\xA0%s", value, kUnits[unit]);
    }
    return buffer;
}

std::string EncodeQueryValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        // Only letters, digits and "-._~" pass unchanged; every other byte becomes %XX in
        // upper-case hex, including the space and each byte of a multi-byte UTF-8 character, so "a
        // b" gives "a%20b".
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
            ch == '.' || ch == '_' || ch == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[code >> 4];
            out += kHex[code & 0x0F];
        }
    }
    return out;
}
