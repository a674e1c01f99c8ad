/*
 * Owns one child started by SpawnChild: its pid, the write end of its input pipe, the read end of
 * its output pipe, and output read but not yet handed out. ReadChunk polls the output with what is
 * left of a deadline and appends to pending_, from which ReadLine and ReadToEnd take their text.
 * WaitExit polls waitpid without blocking and records the status through Reaped, after which pid_
 * is -1 so no later signal reaches a reused number. Stop and Kill both finish through WaitExit,
 * and RunToEnd and RunTool build a single bounded run on top of them.
 */
#include "support/TestProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

#include "support/SpawnChild.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kStopGrace = std::chrono::seconds(5);
constexpr auto kReapPoll = milliseconds(10);

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Rounds up so that 0.3 ms left gives a 1 ms poll instead of one that returns at once; a passed
// deadline gives 0.
int LeftMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

}  // namespace

TestProcess::~TestProcess() {
    Stop();
}

TestProcess::TestProcess(TestProcess&& other) noexcept {
    *this = std::move(other);
}

TestProcess& TestProcess::operator=(TestProcess&& other) noexcept {
    if (this != &other) {
        // The child this object runs is ended first; the moved-from object keeps only -1s, so its
        // destructor does nothing.
        Stop();
        pid_ = std::exchange(other.pid_, -1);
        input_ = std::exchange(other.input_, -1);
        output_ = std::exchange(other.output_, -1);
        pending_ = std::move(other.pending_);
        status_ = std::exchange(other.status_, std::nullopt);
        signalled_ = std::exchange(other.signalled_, false);
    }
    return *this;
}

bool TestProcess::Start(const TestProcessOptions& options, std::string* error) {
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    Stop();
    // Cleared after Stop, so a failed Start leaves no status of the old child behind.
    status_.reset();
    signalled_ = false;
    pending_.clear();
    SpawnedChild child;
    if (!SpawnChild(options, child, why)) {
        return false;
    }
    pid_ = child.pid;
    input_ = child.input;
    output_ = child.output;
    return true;
}

void TestProcess::Reaped(int status) {
    pid_ = -1;  // reaped: that number is never signalled again
    signalled_ = WIFSIGNALED(status);
    // exit(3) gives 3 and death by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : signalled_ ? 128 + WTERMSIG(status) : -1;
}

std::optional<int> TestProcess::WaitExit(milliseconds timeout) {
    if (pid_ <= 0) return status_;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            Reaped(status);
            return status_;
        }
        // EINTR retries at once without sleeping; any other error means the child is no longer
        // ours to wait for.
        if (ended < 0 && errno != EINTR) {
            // Reaped elsewhere: the status is lost and the number may name another process by now.
            pid_ = -1;
            status_ = -1;
            return status_;
        }
        // The deadline is checked only after one waitpid, so a zero timeout still looks once;
        // Running depends on this.
        if (ended == 0) {
            if (Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(kReapPoll);
        }
    }
}

bool TestProcess::Running() {
    return pid_ > 0 && !WaitExit(milliseconds(0));
}

bool TestProcess::ReadChunk(Clock::time_point deadline, OutputRead& end) {
    for (;;) {
        if (output_ < 0) {
            end = OutputRead::Ended;
            return false;
        }
        pollfd watched{output_, POLLIN, 0};
        const int ready = poll(&watched, 1, LeftMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            end = OutputRead::TimedOut;
            return false;
        }
        char chunk[4096];
        // A poll error other than EINTR is handled like the end of the output.
        const ssize_t got = ready < 0 ? -1 : read(output_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Closing on end of output makes every later read report Ended at once.
            CloseFd(output_);
            end = OutputRead::Ended;
            return false;
        }
        pending_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
}

OutputRead TestProcess::ReadLine(std::string& line, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    OutputRead end = OutputRead::Line;
    for (;;) {
        const std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return OutputRead::Line;
        }
        // A last line with no newline stays in pending_ and Ended is returned.
        if (!ReadChunk(deadline, end)) return end;
    }
}

bool TestProcess::ReadToEnd(std::string& text, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    OutputRead end = OutputRead::Line;
    while (ReadChunk(deadline, end)) {
    }
    // Output gathered before a timeout is still handed over.
    text += pending_;
    pending_.clear();
    return end == OutputRead::Ended;
}

void TestProcess::CloseInput() {
    CloseFd(input_);
}

std::optional<int> TestProcess::Stop() {
    CloseInput();
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (!WaitExit(kStopGrace)) Kill();
    }
    CloseFd(output_);
    pending_.clear();
    return status_;
}

void TestProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // If even SIGKILL leaves no status within the grace time, the pid is dropped so that it is
    // never signalled again; the status stays empty.
    if (!WaitExit(kStopGrace)) {
        std::fprintf(stderr, "TestProcess: %d did not end after SIGKILL\n", static_cast<int>(pid_));
        pid_ = -1;
    }
}

ToolResult RunToEnd(const TestProcessOptions& options, milliseconds timeout) {
    ToolResult result;
    const auto deadline = Clock::now() + timeout;
    TestProcess process;
    if (!process.Start(options, &result.error)) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return result;
    }
    // A program that closed its output may still run: the deadline holds for its end too.
    process.ReadToEnd(result.output, timeout);
    // The wait gets only what the read left of the same deadline, so read and wait together stay
    // within the timeout.
    const std::optional<int> status = process.WaitExit(milliseconds(LeftMs(deadline)));
    if (!status) {
        // exitCode stays -1 for a program that had to be killed.
        process.Kill();
        result.error = options.argv[0] + " did not end within " + std::to_string(timeout.count()) + " ms; killed";
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return result;
    }
    result.exitCode = *status;
    result.signalled = process.EndedBySignal();
    return result;
}

ToolResult RunTool(const std::vector<std::string>& argv, milliseconds timeout,
                   const std::vector<std::string>& extraEnvironment, std::optional<RunAsUser> user) {
    TestProcessOptions options;
    options.argv = argv;
    options.environmentOverrides = extraEnvironment;
    // With input from /dev/null, a tool that reads its standard input sees the end at once instead
    // of waiting.
    options.input = ChildStream::Null;
    options.output = ChildStream::Pipe;
    options.errors = ChildStream::Pipe;
    // The calling thread waits for the tool, so it outlives it.
    options.deathSignal = SIGKILL;
    options.user = user;
    return RunToEnd(options, timeout);
}
