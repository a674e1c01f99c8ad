// Runs the statistics service (mss-stats) as a child process on free
// loopback ports for one test, and stops it when the object goes away.
//
// The service prints "listening json_port=N upload_port=M cert=PATH" once it
// serves; the start waits for that line for a bounded time. The service's
// standard input stays connected to this object, so the service also ends
// when the test process dies. Its diagnostics go to service.log in the data
// folder.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TestProcess.h"

// The service program: MSS_STATS_BINARY from the environment, else the path
// the test program was built with.
inline std::string DefaultStatsBinary() {
    if (const char* fromEnvironment = std::getenv("MSS_STATS_BINARY"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
#ifdef MSS_STATS_BINARY
    return MSS_STATS_BINARY;
#else
    return {};
#endif
}

struct StatsServiceOptions {
    // Body of the answer to valid JSON-endpoint posts (the service's --reply).
    std::optional<std::string> reply;
    // A data folder to use (and keep); empty: a temporary one of this object.
    std::string dataFolder;
    // The store (--database): an SQLite file or a postgresql:// address;
    // empty: reports.sqlite in the data folder.
    std::string database;
    // More arguments for the service (bounds, ports).
    std::vector<std::string> extraArgs;
};

// The user the tests sign in as, added by StatsService::AddUser.
inline constexpr const char* kStatsTestUser = "maker";
inline constexpr const char* kStatsTestPassword = "a test password";

class StatsService {
public:
    explicit StatsService(StatsServiceOptions options = {}, const std::string& binary = DefaultStatsBinary());
    ~StatsService();
    StatsService(const StatsService&) = delete;
    StatsService& operator=(const StatsService&) = delete;

    // Whether the service started and announced its ports; error() says why not.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    int jsonPort() const { return jsonPort_; }
    int uploadPort() const { return uploadPort_; }
    const std::string& certificatePath() const { return certificatePath_; }
    const std::string& dataFolder() const { return dataFolder_; }
    std::string databasePath() const { return dataFolder_ + "/reports.sqlite"; }

    std::string JsonEndpoint() const;
    std::string UploadEndpoint() const;
    // The report list page.
    std::string PageAddress() const;
    // What the service wrote to its standard error so far.
    std::string ServiceLog() const;

    // Stops the service (the end of its input and SIGTERM, then SIGKILL after
    // a bounded wait); called by the destructor.
    void Stop();
    // Ends it at once with SIGKILL, as a crash or a power cut would.
    void Kill() { process_.Kill(); }
    pid_t pid() const { return process_.pid(); }

    // Adds a user of the pages through the program's own command (the same
    // store as the running service); false with the program's output in error().
    bool AddUser(const std::string& name = kStatsTestUser, const std::string& password = kStatsTestPassword);
    // Signs in through the login form; the Cookie header's value that carries
    // the session, or empty when the login failed.
    std::string LogIn(const std::string& name = kStatsTestUser, const std::string& password = kStatsTestPassword);

private:
    bool Launch(const StatsServiceOptions& options, const std::string& binary);
    bool ReadListeningLine();

    std::unique_ptr<TempDir> ownFolder_;
    std::string dataFolder_;
    TestProcess process_;  // its standard input and output are pipes to this object
    bool ok_ = false;
    std::string error_;
    int jsonPort_ = 0;
    int uploadPort_ = 0;
    std::string certificatePath_;
    std::string binary_;
    std::string database_;
};
