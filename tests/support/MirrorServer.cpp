/*
 * Launches the mirror tool as a child process with piped standard input and output. It turns
 * MirrorServerOptions into the tool's switches, then reads the first line the tool prints to learn
 * the port it bound. The --watch-stdin switch together with the input pipe ties the child's life
 * to this object's TestProcess, and Stop ends the child through that process. The address, name
 * and port recorded by Start feed the URL helpers. Moving an object stops whatever the target was
 * running and takes over the source's process, address, name and port.
 */
#include "support/MirrorServer.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
// How long a mirror whose output closed may take to exit, for its status.
constexpr auto kExitLimit = std::chrono::seconds(5);
constexpr const char* kListeningPrefix = "listening http://";

// %g gives the shortest form, e.g. 2.5 becomes "2.5" and 3.0 becomes "3".
std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A signalled status is read as 128 plus the signal number, e.g. 137 gives signal 9; a negative
// status without a signal gives "ended".
std::string DescribeExit(int status, bool signalled) {
    if (signalled) {
        return "was killed by signal " + std::to_string(status - 128);
    }
    return status >= 0 ? "exited with status " + std::to_string(status) : "ended";
}

}  // namespace

MirrorServer::~MirrorServer() {
    Stop();
}

// Delegates to move assignment; this object runs nothing yet, so the Stop there does nothing.
MirrorServer::MirrorServer(MirrorServer&& other) noexcept {
    *this = std::move(other);
}

MirrorServer& MirrorServer::operator=(MirrorServer&& other) noexcept {
    if (this != &other) {
        Stop();
        process_ = std::move(other.process_);
        address_ = std::move(other.address_);
        name_ = std::move(other.name_);
        // exchange leaves the source with port 0 along with its moved-out process.
        port_ = std::exchange(other.port_, 0);
    }
    return *this;
}

std::string MirrorServer::BinaryPath() {
    // The environment takes precedence over the built-in path, and an empty value counts as unset.
    if (const char* path = std::getenv("MSS_MIRROR_BINARY"); path != nullptr && *path != '\0') {
        return path;
    }
#ifdef MSS_MIRROR_BINARY
    return MSS_MIRROR_BINARY;
#else
    return {};
#endif
}

// Optional switches appear only when they are set or non-zero. Each corrupt span becomes
// "--corrupt offset:length", e.g. (100, 16) gives "--corrupt 100:16".
std::vector<std::string> MirrorServer::Arguments(const MirrorServerOptions& options) {
    std::vector<std::string> args = {"--address", options.address, "--port", std::to_string(options.port),
                                     "--file", options.file};
    if (!options.name.empty()) {
        args.insert(args.end(), {"--name", options.name});
    }
    if (options.flagText) {
        args.insert(args.end(), {"--flag-text", *options.flagText});
    }
    if (!options.accessLog.empty()) {
        args.insert(args.end(), {"--access-log", options.accessLog});
    }
    const MirrorServerFaults& faults = options.faults;
    // stallSeconds is passed only together with stallAfterBytes.
    if (faults.stallAfterBytes) {
        args.insert(args.end(), {"--stall-after", std::to_string(*faults.stallAfterBytes), "--stall-seconds",
                                 FormatSeconds(faults.stallSeconds)});
    }
    if (faults.closeAfterBytes) {
        args.insert(args.end(), {"--close-after", std::to_string(*faults.closeAfterBytes)});
    }
    for (const auto& [offset, length] : faults.corruptSpans) {
        args.insert(args.end(), {"--corrupt", std::to_string(offset) + ":" + std::to_string(length)});
    }
    if (faults.ignoreRange) {
        args.push_back("--ignore-range");
    }
    if (faults.status != 0) {
        args.insert(args.end(), {"--status", std::to_string(faults.status)});
    }
    if (faults.bytesPerSecond != 0) {
        args.insert(args.end(), {"--rate", std::to_string(faults.bytesPerSecond)});
    }
    if (faults.totalBytesPerSecond != 0) {
        args.insert(args.end(), {"--total-rate", std::to_string(faults.totalBytesPerSecond)});
    }
    if (faults.headLength) {
        args.insert(args.end(), {"--head-length", std::to_string(*faults.headLength)});
    }
    if (faults.noFlag) {
        args.push_back("--no-flag");
    }
    return args;
}

bool MirrorServer::Start(const MirrorServerOptions& options, std::string* error) {
    std::string reason;
    // `why` refers to the caller's string or to a local one, so the code below can write reasons
    // without null checks.
    std::string& why = error != nullptr ? *error : reason;
    Stop();

    const std::string binary = BinaryPath();
    if (binary.empty()) {
        why = "the mirror tool is unknown: set MSS_MIRROR_BINARY";
        return false;
    }
    TestProcessOptions launch;
    launch.argv = {binary};
    const std::vector<std::string> args = Arguments(options);
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.argv.push_back("--watch-stdin");
    launch.input = ChildStream::Pipe;
    launch.output = ChildStream::Pipe;
    if (!process_.Start(launch, &why)) {
        return false;
    }
    address_ = options.address;
    // name_ is set before the listening line is read, so Url names the file the mirror serves;
    // without a name, "/tmp/x/pack.tar" gives "pack.tar".
    name_ = options.name.empty() ? BaseName(options.file) : options.name;

    if (!ReadListeningLine(why)) {
        // A child that started but never reported listening is stopped, so it does not linger.
        Stop();
        return false;
    }
    return true;
}

bool MirrorServer::ReadListeningLine(std::string& error) {
    std::string line;
    switch (process_.ReadLine(line, kStartLimit)) {
    case OutputRead::Line:
        break;
    case OutputRead::TimedOut:
        error = "the mirror did not report listening within 10 seconds";
        return false;
    case OutputRead::Ended:
        // Its output closed before the line: the mirror is exiting.
        if (const std::optional<int> status = process_.WaitExit(kExitLimit)) {
            error = "the mirror " + DescribeExit(*status, process_.EndedBySignal()) + " before listening";
        } else {
            error = "the mirror closed its output before listening";
        }
        return false;
    }
    const size_t colon = line.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    // rfind with position 0 only tests whether the line starts with the prefix.
    if (line.rfind(kListeningPrefix, 0) != 0 || port <= 0 || port > 65535) {
        error = "unexpected first line from the mirror: " + line;
        return false;
    }
    port_ = static_cast<uint16_t>(port);
    return true;
}

bool MirrorServer::Stop() {
    // Read before process_.Stop, so the answer reflects whether a mirror was running at this call.
    const bool running = IsRunning();
    // The end of its input and SIGTERM: either one ends the mirror.
    const std::optional<int> status = process_.Stop();
    // True when nothing was running or the mirror exited with status 0; an empty status compares
    // unequal to 0.
    return !running || status == 0;
}

// Uses the address and port from the last successful Start; before that the port is 0.
std::string MirrorServer::Host() const {
    return address_ + ":" + std::to_string(port_);
}

std::string MirrorServer::BaseUrl() const {
    return "http://" + Host();
}

std::string MirrorServer::Url() const {
    return BaseUrl() + "/download/" + name_;
}

std::string MirrorServer::FlagUrl() const {
    return BaseUrl() + "/flag.php";
}
