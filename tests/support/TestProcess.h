// A program a test starts as its child: launched with the environment and
// standard streams the test asks for, waited for with a bound, and always
// stopped again (the destructor stops it too).
//
// Tests are multi-threaded, so the child runs only async-signal-safe calls
// between fork and exec; everything it needs is prepared before the fork.
// A program that cannot be executed (missing, not executable, the user switch
// refused) is a start failure, not an exit code of the child.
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

// Where one of the child's standard streams goes.
enum class ChildStream {
    Inherit,  // this process's own stream
    Null,     // /dev/null
    Pipe,     // a pipe to this object: Input() for standard input, ReadLine/ReadToEnd for the outputs
    File,     // appended to TestProcessOptions::file (outputs only)
};

struct TestProcessOptions {
    // argv[0] is the program: a path, or a name looked up in this process's PATH.
    std::vector<std::string> argv;
    // NAME=value entries; unset: this process's environment.
    std::optional<std::vector<std::string>> environment;
    // NAME=value entries that replace or add to the environment above.
    std::vector<std::string> environmentOverrides;
    ChildStream input = ChildStream::Inherit;
    ChildStream output = ChildStream::Inherit;
    // Standard error; with Pipe or File it shares the output's pipe or file.
    ChildStream errors = ChildStream::Inherit;
    std::string file;
    // Sent to the child when the thread that started it ends (also when the
    // test crashes); 0: none. A thread that exits before its child would end
    // it with this signal, so only a thread that outlives the child sets it.
    int deathSignal = 0;
    std::optional<RunAsUser> user;
};

// What a child's wait on its output came to.
enum class OutputRead { Line, Ended, TimedOut };

class TestProcess {
public:
    TestProcess() = default;
    ~TestProcess();
    TestProcess(TestProcess&& other) noexcept;
    TestProcess& operator=(TestProcess&& other) noexcept;
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // Starts the program (stopping one this object runs already). False with
    // the reason in `error` when it could not be executed.
    bool Start(const TestProcessOptions& options, std::string* error = nullptr);

    // The exit status (the exit code, or 128 + the signal number) once the
    // program has ended; nothing when it still runs after the timeout. -1 when
    // someone else reaped it and its status is unknown.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();
    // Whether a signal ended the program (its status is 128 + the signal).
    bool EndedBySignal() const { return signalled_; }

    // The first line of the piped output not read yet, without its newline;
    // Ended when the output closed first, TimedOut when none came in time.
    OutputRead ReadLine(std::string& line, std::chrono::milliseconds timeout);
    // Appends the piped output until the child closes it; false when it is
    // still open after the timeout.
    bool ReadToEnd(std::string& text, std::chrono::milliseconds timeout);

    // The write end of the child's standard input pipe; -1 when none.
    int Input() const { return input_; }
    void CloseInput();

    // Ends the program: its input pipe closes (a program that watches its
    // input ends by itself), SIGTERM, then SIGKILL when it has not ended
    // within 5 seconds. Its exit status; nothing when none was seen.
    std::optional<int> Stop();
    // SIGKILL and a bounded wait for the end.
    void Kill();
    pid_t pid() const { return pid_; }

private:
    bool ReadChunk(std::chrono::steady_clock::time_point deadline, OutputRead& end);
    void Reaped(int status);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;  // output read but not handed out yet
    std::optional<int> status_;
    bool signalled_ = false;
};

struct ToolResult {
    // The exit code, or 128 + the signal number when a signal ended the
    // program; -1 when it did not start or did not end in time (then it was
    // killed).
    int exitCode = -1;
    bool signalled = false;
    std::string output;  // the piped standard output and error
    std::string error;   // why there is no exit code
};

// Runs a program to its end, at most `timeout`, then kills it. Failures to
// start or to end are also written to this process's standard error.
ToolResult RunToEnd(const TestProcessOptions& options, std::chrono::milliseconds timeout);

// Runs a command-line tool to its end, at most `timeout`, with this process's
// environment plus `extraEnvironment` (NAME=value entries overriding it), no
// input, and its standard output and error captured together.
ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                   const std::vector<std::string>& extraEnvironment = {},
                   std::optional<RunAsUser> user = std::nullopt);
