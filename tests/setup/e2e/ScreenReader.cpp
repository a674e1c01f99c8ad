/*
 * Runs a private D-Bus session and queries the installer's accessible tree through an external
 * Python checker. Start records the user, home and runtime folder, then starts dbus-run-session
 * with a shell that prints the bus address and blocks in cat. It reads that first line as the
 * address. Every later probe gets HOME, XDG_RUNTIME_DIR and that address through Environment and
 * runs as the same user. Tree turns the checker's output, one JSON object per line, into
 * AccessibleEntry values, and the free functions filter that list; Stop closes the session's input
 * before ending the process.
 */
#include "setup/e2e/ScreenReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "reporting/StoredReports.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kBusStartTimeout = std::chrono::seconds(15);

// Empty when the key is missing or not a string, so a nameless entry has an empty name.
std::string Text(const JsonNode& object, const char* key) {
    const JsonNode* member = FindJsonMember(object, key);
    return member != nullptr && member->type == JsonType::String ? member->text : std::string();
}

// Keeps only the string elements of an array member; a missing or non-array member gives an empty
// list.
std::vector<std::string> Texts(const JsonNode& object, const char* key) {
    std::vector<std::string> texts;
    if (const JsonNode* member = FindJsonMember(object, key); member != nullptr && member->type == JsonType::Array) {
        for (const auto& element : member->children) {
            if (element->type == JsonType::String) texts.push_back(element->text);
        }
    }
    return texts;
}

}  // namespace

// An exact, case-sensitive match against the state names the checker reported.
bool AccessibleEntry::Has(const std::string& state) const {
    return std::find(states.begin(), states.end(), state) != states.end();
}

ScreenReader::~ScreenReader() { Stop(); }

std::string ScreenReader::Start(std::optional<RunAsUser> user, const std::string& home, const std::string& runtime) {
    user_ = user;
    home_ = home;
    runtime_ = runtime;
    std::error_code error;
    // The runtime folder is made (errors ignored) and restricted to its owner before it is handed
    // to the bus's user, when one is given.
    fs::create_directories(runtime_, error);
    chmod(runtime_.c_str(), 0700);
    if (user_ && chown(runtime_.c_str(), user_->uid, user_->gid) != 0) return "cannot hand the runtime folder over";

    // The session lives as long as `cat` reads its input: stopping the
    // process closes the input, which ends the session and its bus.
    TestProcessOptions options;
    // The echo is the only output before cat takes over; Start reads that line as the bus address.
    options.argv = {"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c",
                    "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat"};
    options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + home_,
                                                   "XDG_RUNTIME_DIR=" + runtime_,
                                                   std::string("DISPLAY=") + (getenv("DISPLAY") ? getenv("DISPLAY") : "")};
    // Input is a pipe so Stop can close it; errors are discarded so only the address line reaches
    // the output pipe.
    options.input = ChildStream::Pipe;
    options.output = ChildStream::Pipe;
    options.errors = ChildStream::Null;
    options.user = user_;
    std::string why;
    if (!bus_.Start(options, &why)) return "dbus-run-session did not start: " + why;
    std::string line;
    // Waits up to 15 seconds for one line. A timeout, the end of output or an empty line fails
    // Start, and the process is left for Stop or the destructor.
    if (bus_.ReadLine(line, std::chrono::duration_cast<std::chrono::milliseconds>(kBusStartTimeout)) !=
            OutputRead::Line ||
        line.empty()) {
        return "the session bus gave no address";
    }
    address_ = line;
    return {};
}

void ScreenReader::Stop() {
    // A pid of 0 or less means the bus was never launched, so there is nothing to close.
    if (bus_.pid() <= 0) return;
    // Closing the input ends `cat`, and dbus-run-session then stops the bus
    // it started (the accessibility bus and registry follow it). A SIGTERM
    // first would leave that bus running.
    bus_.CloseInput();
    // The session gets up to five seconds to end on its own; Stop then ends whatever remains.
    bus_.WaitExit(std::chrono::seconds(5));
    bus_.Stop();
}

std::vector<std::string> ScreenReader::Environment() const {
    return {"HOME=" + home_, "XDG_RUNTIME_DIR=" + runtime_, "DBUS_SESSION_BUS_ADDRESS=" + address_};
}

// The installer gets exactly the variables the probes use, so both see the same bus.
std::vector<std::string> ScreenReader::InstallerEnvironment() const { return Environment(); }

ToolResult ScreenReader::RunProbe(const std::vector<std::string>& arguments, std::chrono::seconds timeout) {
    std::vector<std::string> argv = {"/usr/bin/python3", MSS_E2E_ATSPI_PROBE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The checker's own warnings would mix with its JSON: only its output
    // counts, errors are kept for the failure message.
    ToolResult result = RunTool(argv, timeout, Environment(), user_);
    // lastError_ is reset after a passing probe, so it describes only the latest call; on failure
    // it holds the error text followed by the output.
    lastError_ = result.exitCode == 0 ? std::string() : result.error + result.output;
    return result;
}

std::vector<AccessibleEntry> ScreenReader::Tree(int pid) {
    // The checker gets 60 seconds; a non-zero exit returns an empty list, with the reason in
    // lastError().
    const ToolResult result = RunProbe({"tree", std::to_string(pid)}, std::chrono::seconds(60));
    std::vector<AccessibleEntry> entries;
    if (result.exitCode != 0) return entries;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const std::unique_ptr<JsonNode> json = ParseReportJson(line);
        if (!json) continue;  // a warning of the accessibility libraries
        AccessibleEntry entry;
        entry.path = Text(*json, "path");
        // depth and value are set only when present; a missing depth stays 0, and ShowingControls
        // then leaves that entry out.
        if (const JsonNode* depth = FindJsonMember(*json, "depth")) entry.depth = static_cast<int>(depth->intValue);
        entry.role = Text(*json, "role");
        entry.name = Text(*json, "name");
        entry.description = Text(*json, "description");
        entry.states = Texts(*json, "states");
        entry.actions = Texts(*json, "actions");
        if (const JsonNode* extents = FindJsonMember(*json, "extents"); extents && extents->type == JsonType::Array) {
            for (const auto& v : extents->children) entry.extents.push_back(static_cast<int>(v->intValue));
        }
        if (const JsonNode* value = FindJsonMember(*json, "value")) entry.value = value->doubleValue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool ScreenReader::Act(int pid, const std::string& name, const std::string& action) {
    return RunProbe({"act", std::to_string(pid), name, action}, std::chrono::seconds(60)).exitCode == 0;
}

bool ScreenReader::WaitFor(int pid, const std::string& name, std::chrono::seconds timeout) {
    // The checker receives the timeout in seconds as its own argument, and RunTool allows 30
    // seconds more so the checker's own limit is reached first.
    return RunProbe({"wait", std::to_string(pid), name, std::to_string(timeout.count())}, timeout + std::chrono::seconds(30))
               .exitCode == 0;
}

std::vector<AccessibleEntry> ShowingControls(const std::vector<AccessibleEntry>& tree) {
    std::vector<AccessibleEntry> controls;
    for (const AccessibleEntry& entry : tree) {
        // Entries at depth 0 and 1 are left out, as are panels and fillers. For example, a showing
        // push button at depth 3 is kept, but a showing panel at depth 3 is not.
        if (entry.depth >= 2 && entry.Has("showing") && entry.role != "panel" && entry.role != "filler") {
            controls.push_back(entry);
        }
    }
    return controls;
}

const AccessibleEntry* FindEntry(const std::vector<AccessibleEntry>& entries, const std::string& name) {
    // A linear scan; with duplicate names the first in reading order wins.
    for (const AccessibleEntry& entry : entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}
