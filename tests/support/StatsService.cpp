/*
 * Starts the mss-stats service as a child with piped standard input and output, learns its ports
 * and certificate path from its first output line, and stops it when the object ends or when the
 * start fails. The constructor runs Launch, which builds the command line, starts the process and
 * hands over to ReadListeningLine. AddUser and LogIn rely on the binary, folder, database and
 * upload port that those two set, so they are only useful once ok() is true.
 */
#include "support/StatsService.h"

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

// Making the first certificate takes milliseconds; this only guards a hang.
constexpr auto kStartTimeout = std::chrono::seconds(15);

}  // namespace

StatsService::StatsService(StatsServiceOptions options, const std::string& binary) {
    ok_ = Launch(options, binary);
    // A process that started but never announced its ports is ended here rather than left to the
    // destructor.
    if (!ok_) Stop();
}

StatsService::~StatsService() {
    Stop();
}

bool StatsService::Launch(const StatsServiceOptions& options, const std::string& binary) {
    if (binary.empty()) {
        error_ = "no mss-stats binary (set MSS_STATS_BINARY)";
        return false;
    }
    if (options.dataFolder.empty()) {
        // The temporary folder belongs to this object and lives as long as it does; a folder given
        // by the caller is created if missing, with any error ignored.
        ownFolder_ = std::make_unique<TempDir>();
        dataFolder_ = ownFolder_->path();
    } else {
        dataFolder_ = options.dataFolder;
        std::error_code ignored;
        std::filesystem::create_directories(dataFolder_, ignored);
    }

    TestProcessOptions launch;
    binary_ = binary;
    database_ = options.database;
    launch.argv = {binary, "--data", dataFolder_, "--bind", "127.0.0.1", "--exit-on-stdin-close"};
    if (!options.database.empty()) launch.argv.insert(launch.argv.end(), {"--database", options.database});
    launch.argv.insert(launch.argv.end(), options.extraArgs.begin(), options.extraArgs.end());
    if (options.reply) {
        launch.argv.push_back("--reply");
        launch.argv.push_back(*options.reply);
    }
    // The input pipe is only held open so that closing it ends the service; the output pipe
    // carries the listening line; standard error is appended to service.log, which ServiceLog
    // reads back.
    launch.input = ChildStream::Pipe;
    launch.output = ChildStream::Pipe;
    launch.errors = ChildStream::File;
    launch.file = dataFolder_ + "/service.log";
    if (!process_.Start(launch, &error_)) {
        return false;
    }
    return ReadListeningLine();
}

bool StatsService::ReadListeningLine() {
    std::string line;
    switch (process_.ReadLine(line, kStartTimeout)) {
    case OutputRead::Line:
        break;
    case OutputRead::TimedOut:
        error_ = "mss-stats did not announce its ports in time";
        return false;
    case OutputRead::Ended:
        error_ = "mss-stats ended before listening: " + ServiceLog();
        return false;
    }
    // The certificate path is the rest of the line: it may hold spaces.
    const std::size_t certAt = line.find(" cert=");
    // For "listening json_port=8443 upload_port=8080 cert=/tmp/a b/c.pem", sscanf fills both ports
    // and the path is everything after the six characters of " cert=", giving "/tmp/a b/c.pem".
    if (certAt == std::string::npos ||
        std::sscanf(line.c_str(), "listening json_port=%d upload_port=%d", &jsonPort_, &uploadPort_) != 2) {
        error_ = "unexpected first line from mss-stats: " + line;
        return false;
    }
    certificatePath_ = line.substr(certAt + 6);
    return true;
}

std::string StatsService::JsonEndpoint() const {
    return "https://127.0.0.1:" + std::to_string(jsonPort_) + "/api/common_json_post/";
}

std::string StatsService::UploadEndpoint() const {
    return "http://127.0.0.1:" + std::to_string(uploadPort_) + "/api/common_post/";
}

std::string StatsService::PageAddress() const {
    return "http://127.0.0.1:" + std::to_string(uploadPort_) + "/";
}

std::string StatsService::ServiceLog() const {
    return TempDir::ReadFile(dataFolder_ + "/service.log");
}

void StatsService::Stop() {
    process_.Stop();
}

// The adding command reads the password as one line on its standard input; closing the input
// afterwards lets it see the end. Its output and errors share one pipe, read to the end before the
// wait so that a full pipe cannot hold the program up.
bool StatsService::AddUser(const std::string& name, const std::string& password) {
    TestProcessOptions launch;
    launch.argv = {binary_, "--data", dataFolder_, "--add-user", name};
    if (!database_.empty()) launch.argv.insert(launch.argv.end(), {"--database", database_});
    launch.input = ChildStream::Pipe;
    launch.output = ChildStream::Pipe;
    launch.errors = ChildStream::Pipe;
    TestProcess adder;
    if (!adder.Start(launch, &error_)) return false;
    const std::string line = password + "\n";
    const bool written = write(adder.Input(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
    adder.CloseInput();
    std::string output;
    adder.ReadToEnd(output, std::chrono::seconds(30));
    const std::optional<int> status = adder.WaitExit(std::chrono::seconds(30));
    // An empty status, a wait that timed out, also counts as failure here.
    if (!written || status != 0) {
        error_ = "mss-stats --add-user failed: " + output;
        return false;
    }
    return true;
}

std::string StatsService::LogIn(const std::string& name, const std::string& password) {
    httplib::Client client("127.0.0.1", uploadPort_);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    const httplib::Result result = client.Post("/login", httplib::Params{{"user", name}, {"password", password}});
    // Only a 303 redirect counts as a login. Cutting at the first ';' keeps the cookie's name and
    // value and drops its attributes, so "sid=abc; HttpOnly" gives "sid=abc"; with no such header
    // the result is empty.
    if (!result || result->status != 303) return {};
    const std::string cookie = result->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
}
