/*
 * Reads the command line into StatsOptions. Each argument is either a flag without a value, or a
 * known name whose value is the next argument. That value is checked against a table of numeric
 * ranges or a table of required texts, and --bind is limited to loopback addresses. Unknown names,
 * missing values and bad numbers stop parsing with a message, and fields never named keep what the
 * caller put in options.
 */
#include "StatsOptions.h"

#include <arpa/inet.h>

#include <charconv>

const char* const kStatsUsage =
    "usage: mss-stats [--data DIR] [--database DB] [--bind ADDR] [--json-port N] [--upload-port N]\n"
    "                 [--reply TEXT] [--request-timeout S] [--idle-timeout S] [--max-connections N]\n"
    "                 [--max-receiving MIB]\n"
    "                 [--exit-on-stdin-close]\n"
    "       mss-stats [--data DIR] [--database DB] --add-user NAME   (password on standard input)\n"
    "       mss-stats [--data DIR] --database postgresql://... --copy-from FILE.sqlite\n"
    "  --data DIR             certificate, key and the default database (default ./mss-stats-data)\n"
    "  --database DB          an SQLite file or a postgresql:// address (default DIR/reports.sqlite);\n"
    "                         several services may share one PostgreSQL database\n"
    "  --bind ADDR            loopback address to listen on (default 127.0.0.1)\n"
    "  --json-port N          HTTPS port of /api/common_json_post/ (0 = any free port)\n"
    "  --upload-port N        HTTP port of /api/common_post/ (0 = any); both ports serve the pages\n"
    "  --reply TEXT           body answered to valid JSON-endpoint posts instead of\n"
    "                         {\"result\":{\"res\":true}} (for trying other replies)\n"
    "  --request-timeout S    a request must arrive within S seconds of its first byte (default 30)\n"
    "  --idle-timeout S       a kept-alive connection is closed after S idle seconds (default 120)\n"
    "  --max-connections N    open connections per port; more are closed at once (default 4096)\n"
    "  --max-receiving MIB    report bodies being received per port, together; past it\n"
    "                         a post is answered 503 with Retry-After (default 512)\n"
    "  --exit-on-stdin-close  stop when standard input reaches its end\n"
    "  --add-user NAME        add a user of the pages (or set a new password) and exit\n"
    "  --copy-from FILE       copy an SQLite store's reports and users into --database and exit;\n"
    "                         a second run copies only what was added since\n";

namespace {

bool ParseNumber(const std::string& text, int low, int high, int& number) {
    // from_chars must consume the whole text and the value must lie in [low, high], so "80x", ""
    // and "-1" for a port are refused. number is written only on success.
    int value = -1;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || value < low || value > high) return false;
    number = value;
    return true;
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
    if (address == "localhost") return true;
    in_addr parsed{};
    // inet_pton with AF_INET accepts only dotted IPv4, so an IPv6 address such as ::1 is refused.
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
    return (ntohl(parsed.s_addr) >> 24) == 127;
}

bool ParseStatsOptions(const std::vector<std::string>& args, StatsOptions& options, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            options.showHelp = true;
            continue;
        }
        if (name == "--exit-on-stdin-close") {
            options.exitOnStdinClose = true;
            continue;
        }
        // Each entry points at the field it fills and gives its inclusive range.
        const struct {
            const char* name;
            int* number;
            int low, high;
        } numbers[] = {
            {"--json-port", &options.jsonPort, 0, 65535},
            {"--upload-port", &options.uploadPort, 0, 65535},
            {"--request-timeout", &options.requestSeconds, 1, 3600},
            {"--idle-timeout", &options.idleSeconds, 1, 86400},
            {"--max-connections", &options.maxConnections, 1, 1000000},
            {"--max-receiving", &options.maxReceivingMiB, 1, 1 << 20},
        };
        const struct {
            const char* name;
            std::string* text;
        } texts[] = {{"--data", &options.dataFolder},   {"--database", &options.database},
                     {"--add-user", &options.addUser}, {"--copy-from", &options.copyFrom}};
        // The name must be one of the value-taking options; anything else, including a stray
        // value, is refused here.
        bool known = name == "--bind" || name == "--reply";
        for (const auto& number : numbers) known = known || name == number.name;
        for (const auto& text : texts) known = known || name == text.name;
        if (!known) {
            error = "unknown option " + name;
            return false;
        }
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        // The index moves past the value, so the value is never read as an option name; a value
        // starting with -- is taken as given.
        const std::string& value = args[++i];
        if (name == "--bind") {
            if (!IsLoopbackAddress(value)) {
                error = "refusing to listen on " + value + ": only loopback addresses (127.0.0.0/8)";
                return false;
            }
            // A "localhost" given here is stored as the numeric address 127.0.0.1.
            options.bindAddress = value == "localhost" ? "127.0.0.1" : value;
            continue;
        }
        if (name == "--reply") {
            // Unlike the text options below, --reply may be empty.
            options.replyOverride = value;
            continue;
        }
        for (const auto& number : numbers) {
            // Only the entry with this name parses the value; a name given twice keeps its last
            // value.
            if (name == number.name && !ParseNumber(value, number.low, number.high, *number.number)) {
                error = "bad value " + value + " for " + name;
                return false;
            }
        }
        for (const auto& text : texts) {
            if (name != text.name) continue;
            // An empty text would look as if the option were never given (copyFrom is tested for
            // emptiness below), so it is refused.
            if (value.empty()) {
                error = name + " needs a value";
                return false;
            }
            *text.text = value;
        }
    }
    // This check runs after the loop, so --copy-from and --database may come in either order.
    if (!options.copyFrom.empty() && options.database.empty()) {
        error = "--copy-from needs --database naming the store to copy into";
        return false;
    }
    return true;
}
