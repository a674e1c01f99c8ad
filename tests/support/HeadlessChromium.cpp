/*
 * Runs a Chromium program as a one-shot child process for each request, either to dump the loaded
 * DOM or to write a screenshot. Program finds the browser through MSS_CHROMIUM or PATH. Both
 * requests go through Run, which builds the command line from Arguments and points the home and
 * XDG folders at a fresh TempDir through Environment. Run captures standard output and sends
 * standard error to a file in that folder, so that the end of that file can explain a failure.
 * Each caller then checks that the run actually produced a document or a non-empty PNG. FileUrl
 * turns local paths into percent-encoded file addresses for these calls.
 */
#include "support/HeadlessChromium.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"
#include "support/TestProcess.h"

namespace {

// Enough of Chromium's messages to see why it failed, not the whole chatter.
constexpr std::size_t kMessageTailBytes = 3000;

// Keeps only the last kMessageTailBytes bytes; e.g. 5000 bytes of messages yield bytes 2000 to
// 4999.
std::string Tail(const std::string& text) {
    return text.size() <= kMessageTailBytes ? text : text.substr(text.size() - kMessageTailBytes);
}

// Folders also carry execute permission, so access alone would accept a folder named chromium.
bool IsExecutable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0 && !std::filesystem::is_directory(path);
}

// When Program fails, ok stays false and Program's reason is left in error. The TempDir lives
// until Run returns, so the profile and the message file outlast the child. The action switches
// follow the standard switches, and the URL comes last.
ChromiumResult Run(const std::vector<std::string>& action, const std::string& url, const ChromiumOptions& options) {
    ChromiumResult result;
    const std::string program = HeadlessChromium::Program(result.error);
    if (program.empty()) return result;
    const TempDir profile;
    TestProcessOptions run;
    run.argv = HeadlessChromium::Arguments(program, profile.path(), options);
    run.argv.insert(run.argv.end(), action.begin(), action.end());
    run.argv.push_back(url);
    run.environmentOverrides = HeadlessChromium::Environment(profile.path());
    run.input = ChildStream::Null;
    run.output = ChildStream::Pipe;
    run.errors = ChildStream::File;
    run.file = profile.Path("messages.txt");
    // The calling thread waits for the browser, so it outlives it.
    run.deathSignal = SIGKILL;
    // RunToEnd waits at most options.timeout. A non-zero exit code fails the run, and tool.error,
    // when set, is reported in place of the number.
    const ToolResult tool = RunToEnd(run, options.timeout);
    result.output = tool.output;
    if (tool.exitCode != 0) {
        result.error = "chromium " + (tool.error.empty() ? "exited with " + std::to_string(tool.exitCode) : tool.error) +
                       " on " + url + "; its messages end with:\n" + Tail(TempDir::ReadFile(run.file));
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace

std::string HeadlessChromium::Program(std::string& error) {
    // An empty MSS_CHROMIUM counts as unset, but a non-empty one that is not executable is an
    // error, with no fallback to PATH.
    if (const char* configured = std::getenv("MSS_CHROMIUM"); configured != nullptr && *configured != '\0') {
        if (IsExecutable(configured)) return configured;
        error = std::string("MSS_CHROMIUM is set to ") + configured + ", which is not an executable program";
        return {};
    }
    if (const char* path = std::getenv("PATH"); path != nullptr) {
        const std::string folders = path;
        std::size_t start = 0;
        // The `<=` visits a last empty entry after a trailing ':'. Empty entries are skipped by
        // `end > start`; e.g. "/usr/bin::/bin" checks /usr/bin/chromium and then /bin/chromium.
        while (start <= folders.size()) {
            std::size_t end = folders.find(':', start);
            if (end == std::string::npos) end = folders.size();
            const std::string candidate = folders.substr(start, end - start) + "/chromium";
            if (end > start && IsExecutable(candidate)) return candidate;
            start = end + 1;
        }
    }
    error = "chromium is not installed: the browser checks need Debian's chromium package "
            "(scripts/install-deps.sh installs it), or MSS_CHROMIUM naming a Chromium program";
    return {};
}

ChromiumResult HeadlessChromium::DumpDom(const std::string& url, const ChromiumOptions& options) {
    ChromiumResult result = Run({"--dump-dom"}, url, options);
    // An exit status of 0 is not enough: output without "<html" counts as a failure.
    if (result.ok && result.output.find("<html") == std::string::npos) {
        result.ok = false;
        result.error = "chromium printed no document for " + url;
    }
    return result;
}

ChromiumResult HeadlessChromium::Screenshot(const std::string& url, const std::string& pngPath,
                                            const ChromiumOptions& options) {
    std::error_code ignored;
    // Removing any earlier file first keeps a leftover from an earlier run from passing as this
    // run's screenshot.
    std::filesystem::remove(pngPath, ignored);
    ChromiumResult result = Run({"--screenshot=" + pngPath}, url, options);
    const std::uintmax_t size = std::filesystem::file_size(pngPath, ignored);
    // The error-code overload of file_size returns static_cast<uintmax_t>(-1) when the file is
    // missing.
    if (result.ok && (size == static_cast<std::uintmax_t>(-1) || size == 0)) {
        result.ok = false;
        result.error = "chromium wrote no screenshot to " + pngPath;
    }
    return result;
}

std::vector<std::string> HeadlessChromium::Arguments(const std::string& program, const std::string& profileFolder,
                                                     const ChromiumOptions& options) {
    // The profile goes in a "/profile" subfolder, so the message file and the config and cache
    // folders sit beside it; with default options the window switch reads
    // "--window-size=1280,2000".
    std::vector<std::string> args = {program,
                                     "--headless",
                                     "--no-sandbox",  // CI runs tests as root, where the sandbox refuses to start
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-extensions",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + profileFolder + "/profile",
                                     "--window-size=" + std::to_string(options.windowWidth) + "," +
                                         std::to_string(options.windowHeight)};
    // Extra arguments come after the standard switches, so they can add to them; Run appends the
    // action and the URL after these.
    args.insert(args.end(), options.extraArguments.begin(), options.extraArguments.end());
    return args;
}

std::vector<std::string> HeadlessChromium::Environment(const std::string& profileFolder) {
    // Keeps the config and cache files in the run's private folder as well.
    return {"HOME=" + profileFolder, "XDG_CONFIG_HOME=" + profileFolder + "/config",
            "XDG_CACHE_HOME=" + profileFolder + "/cache"};
}

std::string HeadlessChromium::FileUrl(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The path is made absolute first, so a relative path resolves against the current working
    // directory.
    for (const char ch : std::filesystem::absolute(path).string()) {
        const auto code = static_cast<unsigned char>(ch);
        // Every other byte is escaped on its own, e.g. a space becomes %20, and each byte of a
        // multi-byte UTF-8 character gets its own escape; the cast keeps isalnum away from
        // negative values.
        if (std::isalnum(code) || ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            url += ch;
        } else {
            url += '%';
            url += kHex[code >> 4];
            url += kHex[code & 0x0F];
        }
    }
    return url;
}
