/*
 * Validates one report's JSON in a single forward pass and fills ReportFacts along the way,
 * without building a tree. Scanner holds only the text and a position. ScanObject requires the
 * whole text to be one value, ReadReport walks the top-level members through ReadMembers, and each
 * member either fills a wanted field, goes through ReadMirrors for used_url_info, or is skipped by
 * SkipValue, which also enforces the depth limit. Strings are checked byte by byte as UTF-8, and
 * escapes are decoded only when a destination is given. ScanReport clears the facts first and
 * returns the position where scanning stopped.
 */
#include "ReportScanner.h"

#include "util/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// One pass over the text; every Read* consumes exactly one JSON value and
// leaves the position after it, or returns false where the text is wrong.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::size_t position() const { return at_; }

    ReportScan ScanObject(ReportFacts& facts) {
        SkipSpace();
        if (at_ >= text_.size()) return ReportScan::NotJson;
        // Valid JSON that is not an object, such as [1,2] or "x", gives NotObject; text that fails
        // to scan gives NotJson.
        if (text_[at_] != '{') return SkipValue(0) && AtEnd() ? ReportScan::NotObject : ReportScan::NotJson;
        // Text left after the closing brace also makes the result NotJson.
        return ReadReport(facts) && AtEnd() ? ReportScan::Ok : ReportScan::NotJson;
    }

private:
    bool AtEnd() {
        SkipSpace();
        return at_ == text_.size();
    }

    void SkipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool Take(char ch) {
        SkipSpace();
        if (at_ >= text_.size() || text_[at_] != ch) return false;
        ++at_;
        return true;
    }

    char Peek() {
        SkipSpace();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    // Walks the members of an object, handing each key to onMember, which
    // must consume the value.
    template <typename OnMember>
    bool ReadMembers(OnMember&& onMember) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        for (;;) {
            std::string key;
            // Keys must be strings. A repeated key is accepted here, and onMember decides what to
            // do with it.
            if (Peek() != '"' || !ReadString(&key) || !Take(':') || !onMember(key)) return false;
            if (Take('}')) return true;
            if (!Take(',')) return false;
        }
    }

    bool ReadReport(ReportFacts& facts) {
        // Seen keys: the first member of a key wins, as in the report pages.
        std::uint32_t seen = 0;
        // Returns true only the first time a bit is set, and records it in either case.
        const auto first = [&seen](int bit) {
            const bool isFirst = (seen & (1u << bit)) == 0;
            seen |= 1u << bit;
            return isFirst;
        };
        std::string lastFailLink;
        std::string runApp;
        const struct {
            const char* key;
            std::string* text;
        } texts[] = {
            {"install_status", &facts.installStatus},  {"uuid", &facts.uuid},
            {"localtime", &facts.localTime},            {"language", &facts.language},
            {"system_language", &facts.systemLanguage},
            {"average_speed_string", &facts.averageSpeedText}, {"app_version", &facts.appVersion},
            {"option", &facts.option},                  {"source", &facts.source},
            {"download_last_error", &facts.downloadError}, {"download_fail_cause", &facts.failCause},
            {"last_fail_link", &lastFailLink},          {"run_app", &runApp},
        };
        // Must equal the number of entries in texts, because the bits of the other wanted keys are
        // numbered after it.
        constexpr int kTextCount = 13;
        const bool read = ReadMembers([&](const std::string& key) {
            for (int i = 0; i < kTextCount; ++i) {
                // first(i) runs only after the type check, so a value of the wrong type does not
                // use up the key. For example, install_status given first as 5 and then as "ok"
                // yields "ok". The wrong-typed value is skipped.
                if (key == texts[i].key && Peek() == '"') return ReadString(first(i) ? texts[i].text : nullptr);
            }
            // Likewise for the integers: first() comes last in the condition, so a non-number
            // value falls through to SkipValue and does not claim the key.
            if (key == "average_speed" && IsNumberStart(Peek()) && first(kTextCount))
                return ReadInteger(facts.averageSpeed);
            if (key == "download_second" && IsNumberStart(Peek()) && first(kTextCount + 1))
                return ReadInteger(facts.downloadSeconds);
            if (key == "used_url_info" && Peek() == '[' && first(kTextCount + 2)) return ReadMirrors(facts);
            // Depth 1, because values of top-level members sit one level inside the report object.
            return SkipValue(1);
        });
        // Only the string "true" counts. A JSON true literal is not a string, so it is skipped and
        // runApp stays false.
        facts.runApp = runApp == "true";
        // Runs even when read is false, so the facts can be partly filled when the result is
        // NotJson.
        facts.lastFailHost = HostOf(lastFailLink);
        return read;
    }

    bool ReadMirrors(ReportFacts& facts) {
        if (!Take('[')) return false;
        if (Take(']')) return true;
        for (;;) {
            // Array elements that are not objects are validated at depth 2 and then ignored.
            if (Peek() == '{') {
                MirrorFacts mirror;
                std::string reason;
                // A value of -1 marks the member as absent, so the reason text decides. With
                // reason "repair" and no served_wrong_data the result is true; with
                // served_wrong_data 0 and reason "repair" it is false.
                std::int64_t wrongData = -1;
                std::uint32_t seen = 0;
                const auto first = [&seen](int bit) {
                    const bool isFirst = (seen & (1u << bit)) == 0;
                    seen |= 1u << bit;
                    return isFirst;
                };
                const bool read = ReadMembers([&](const std::string& key) {
                    if (key == "domain" && Peek() == '"') return ReadString(first(0) ? &mirror.domain : nullptr);
                    if (key == "switch_amazon_reason" && Peek() == '"')
                        return ReadString(first(1) ? &reason : nullptr);
                    if (key == "download_file_size_kb" && IsNumberStart(Peek()) && first(2))
                        return ReadInteger(mirror.kilobytes);
                    if (key == "served_wrong_data" && IsNumberStart(Peek()) && first(3))
                        return ReadInteger(wrongData);
                    // Depth 3: member values inside a mirror object are three levels below the
                    // report.
                    return SkipValue(3);
                });
                if (!read) return false;
                // Case-sensitive substring tests: "timeOut" matches and "timeout" does not. An
                // empty or absent reason leaves failed false.
                mirror.failed = reason.find("fail") != std::string::npos ||
                                reason.find("timeOut") != std::string::npos;
                mirror.servedWrongData =
                    wrongData >= 0 ? wrongData != 0 : reason.find("repair") != std::string::npos;
                facts.usedMirrors.push_back(std::move(mirror));
            } else if (!SkipValue(2)) {
                return false;
            }
            if (Take(']')) return true;
            if (!Take(',')) return false;
        }
    }

    // Only the first character is checked here. ReadNumber validates the rest, so "-x" is reported
    // as a scan failure rather than skipped.
    static bool IsNumberStart(char ch) { return ch == '-' || (ch >= '0' && ch <= '9'); }

    // "scheme://host[:port]/..." gives the host; anything else gives "".
    static std::string HostOf(const std::string& link) {
        const std::size_t scheme = link.find("://");
        if (scheme == std::string::npos) return {};
        const std::size_t start = scheme + 3;
        const std::size_t end = link.find_first_of(":/?#", start);
        return link.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    bool SkipValue(int depth) {
        // depth counts enclosing containers, so nesting more than kMaxReportDepth levels fails
        // here before the recursion can go deeper.
        if (depth > kMaxReportDepth) return false;
        switch (Peek()) {
        case '{':
            return ReadMembers([&](const std::string&) { return SkipValue(depth + 1); });
        case '[':
            // Peek has already skipped the whitespace, so at_ is on the bracket.
            ++at_;
            if (Take(']')) return true;
            for (;;) {
                if (!SkipValue(depth + 1)) return false;
                if (Take(']')) return true;
                if (!Take(',')) return false;
            }
        case '"':
            return ReadString(nullptr);
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            // Anything else, including the '\0' that Peek returns at the end of the text, must
            // parse as a number or the value fails.
            return ReadNumber(nullptr);
        }
    }

    // Does not skip whitespace; callers have already peeked or are inside a string. substr clamps
    // at the end, so a short remainder simply does not match.
    bool Literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool ReadInteger(std::int64_t& value) {
        double number = 0;
        if (!ReadNumber(&number)) return false;
        // Fractions are truncated toward zero and out-of-range values become 0 instead of
        // overflowing the cast. For example, 12.9 gives 12, and 1e19 or 1e400 (infinite after
        // strtod) gives 0.
        value = std::isfinite(number) && std::fabs(number) < 9.0e18 ? static_cast<std::int64_t>(number) : 0;
        return true;
    }

    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }

    bool ReadNumber(double* value) {
        SkipSpace();
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        // A leading zero stands alone, so in "012" only "0" is read. The "12" left over then fails
        // at the caller's next Take or AtEnd.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!Digits()) {
            return false;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!Digits()) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!Digits()) return false;
        }
        // The copy gives strtod a NUL-terminated string, which the view does not provide. The
        // grammar was already checked above, so strtod reads the whole span.
        if (value != nullptr) *value = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return true;
    }

    int Hex4() {
        // Returns -1 if fewer than four characters remain or one of them is not a hex digit; the
        // caller then fails the whole string.
        if (at_ + 4 > text_.size()) return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char ch = text_[at_++];
            value <<= 4;
            if (ch >= '0' && ch <= '9') value |= ch - '0';
            else if (ch >= 'a' && ch <= 'f') value |= ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') value |= ch - 'A' + 10;
            else return -1;
        }
        return value;
    }

    // One UTF-8 sequence starting at the position: its length, or 0 when it is
    // not well formed (overlong forms, surrogates and code points past U+10FFFF
    // included).
    std::size_t Utf8Length() const {
        // byte(i) for i > 0 is read only after the length check below. byte(0) is in range because
        // ReadString calls this only when at_ < size.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[at_ + i]); };
        const unsigned char lead = byte(0);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) return 1;
        // Lead bytes C0 and C1 could only start overlong forms, and 80 to BF are continuation
        // bytes, so both fall to the final else.
        if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
        else return 0;
        if (at_ + length > text_.size()) return 0;
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) return 0;
            code = (code << 6) | (byte(i) & 0x3F);
        }
        // The 3-byte case rejects overlong forms such as E0 80 80 and the surrogate range. The
        // 4-byte case rejects overlong forms and anything above U+10FFFF, such as F4 90 80 80,
        // which decodes to 0x110000.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return 0;
        return length;
    }

    bool ReadString(std::string* out) {
        if (!Take('"')) return false;
        for (;;) {
            if (at_ >= text_.size()) return false;
            const char ch = text_[at_];
            if (ch == '"') {
                ++at_;
                return true;
            }
            // Raw control characters must appear escaped inside a JSON string.
            if (static_cast<unsigned char>(ch) < 0x20) return false;
            if (ch != '\\') {
                const std::size_t length = Utf8Length();
                if (length == 0) return false;
                if (out != nullptr) out->append(text_.substr(at_, length));
                at_ += length;
                continue;
            }
            if (++at_ >= text_.size()) return false;
            const char escape = text_[at_++];
            char plain = 0;
            switch (escape) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                int code = Hex4();
                if (code < 0) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!Literal("\\u")) return false;
                    const int low = Hex4();
                    // A Hex4 failure (-1) also falls below 0xDC00 and is refused here.
                    if (low < 0xDC00 || low > 0xDFFF) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                if (out != nullptr) AppendUtf8(*out, static_cast<std::uint32_t>(code));
                continue;
            }
            default:
                return false;
            }
            if (out != nullptr) *out += plain;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// Joins the domains in array order with ", ", for example "a.net, b.org".
std::string ReportFacts::MirrorsUsedText() const {
    std::string hosts;
    for (const MirrorFacts& mirror : usedMirrors) {
        if (!hosts.empty()) hosts += ", ";
        hosts += mirror.domain;
    }
    return hosts;
}

// Clears the facts first, so values from an earlier scan with the same object cannot remain.
// errorOffset is set whatever the result.
ReportScan ScanReport(std::string_view json, ReportFacts& facts, std::size_t& errorOffset) {
    facts = ReportFacts{};
    Scanner scanner(json);
    const ReportScan result = scanner.ScanObject(facts);
    errorOffset = scanner.position();
    return result;
}
