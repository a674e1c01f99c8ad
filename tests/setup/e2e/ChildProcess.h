// A program run by an end-to-end test: started with its own environment and
// its output in a file, waited for with a deadline, and always stopped again
// (also when the test process dies: the child gets SIGKILL then).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A user to run a program as (the caller must be root to switch).
struct RunAsUser {
    uid_t uid;
    gid_t gid;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is the program's path; environment holds NAME=value entries;
    // standard output and error go to outputFile (appended).
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& outputFile, std::optional<RunAsUser> user = std::nullopt);
    // The exit status (the exit code, or 128 + the signal number) once the
    // program has ended; nothing when it still runs after the timeout.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();
    // SIGTERM, then SIGKILL when it has not ended within 5 seconds.
    void Stop();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct ToolResult {
    int exitCode = -1;  // -1: did not start or did not end in time (then killed)
    std::string output;  // standard output and error together
};

// Runs a command-line tool to its end, at most `timeout`, with this process's
// environment plus `extraEnvironment` (NAME=value entries overriding it).
ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                   const std::vector<std::string>& extraEnvironment = {},
                   std::optional<RunAsUser> user = std::nullopt);
