#include "support/SpawnChild.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ChildProcess.h"

extern char** environ;

namespace {

// A failed exec reports within microseconds. The bound only matters while
// another thread's fork holds a copy of the report pipe until its own exec.
constexpr int kExecReportTimeoutMs = 5000;
constexpr auto kFailedChildExit = std::chrono::seconds(5);

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Moves a descriptor above the standard ones, so that putting one stream in
// place in the child never overwrites the source of another.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

bool MakePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    fds[0] = AboveStandardStreams(fds[0]);
    fds[1] = AboveStandardStreams(fds[1]);
    return fds[0] >= 0 && fds[1] >= 0;
}

std::vector<std::string> ChildEnvironment(const TestProcessOptions& options) {
    std::vector<std::string> entries;
    if (options.environment) {
        entries = *options.environment;
    } else {
        for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    }
    for (const std::string& override : options.environmentOverrides) {
        const std::string name = override.substr(0, override.find('=') + 1);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string& entry) { return entry.rfind(name, 0) == 0; }),
                      entries.end());
        entries.push_back(override);
    }
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// What the child gets, all of it made before the fork.
struct ChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    int streams[3];  // the descriptor for standard input, output and error; -1: inherited
    int report;      // where a failure before the exec goes (its errno)
    int deathSignal;
    pid_t parent;
    const RunAsUser* user;
    sigset_t noSignals;
};

[[noreturn]] void FailInChild(int report, int code) {
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = write(report, &error, sizeof error);
    _exit(code);
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void RunChild(const ChildPlan& plan) {
    if (plan.deathSignal != 0) {
        prctl(PR_SET_PDEATHSIG, plan.deathSignal);
        if (getppid() != plan.parent) _exit(127);  // the parent ended before the signal was armed
    }
    // The child starts with no blocked signals, whatever the forking thread blocks.
    sigprocmask(SIG_SETMASK, &plan.noSignals, nullptr);
    for (int target = 0; target < 3; ++target) {
        if (plan.streams[target] >= 0 && dup2(plan.streams[target], target) < 0) FailInChild(plan.report, 127);
    }
    if (plan.user != nullptr &&
        (setgroups(0, nullptr) != 0 || setgid(plan.user->gid) != 0 || setuid(plan.user->uid) != 0)) {
        FailInChild(plan.report, 126);
    }
    execve(plan.program, plan.argv, plan.envp);
    FailInChild(plan.report, 127);
}

// The child reported why it could not run and is exiting.
void ReapFailedChild(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kFailedChildExit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Every descriptor of a start, close-on-exec, so no other child of this
// process keeps a pipe end open; the child's copies become its streams.
struct StartDescriptors {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int report[2] = {-1, -1};
    int null = -1;
    int file = -1;

    ~StartDescriptors() {
        for (int* fd : {&input[0], &input[1], &output[0], &output[1], &report[0], &report[1], &null, &file}) {
            CloseFd(*fd);
        }
    }
};

}  // namespace

bool SpawnChild(const TestProcessOptions& options, SpawnedChild& child, std::string& error) {
    if (options.argv.empty()) {
        error = "no program to start";
        return false;
    }
    const std::string& name = options.argv[0];
    const std::string program = name.find('/') != std::string::npos ? name : platform::FindProgramInPath(name);
    if (program.empty()) {
        error = "cannot start " + name + ": not found in PATH";
        return false;
    }
    if (options.input == ChildStream::File) {
        error = "cannot start " + name + ": standard input cannot be a file";
        return false;
    }

    StartDescriptors fds;
    const ChildStream routes[3] = {options.input, options.output, options.errors};
    const auto uses = [&](ChildStream route) { return std::find(routes, routes + 3, route) != routes + 3; };
    bool made = MakePipe(fds.report);
    if (made && options.input == ChildStream::Pipe) made = MakePipe(fds.input);
    if (made && (options.output == ChildStream::Pipe || options.errors == ChildStream::Pipe)) {
        made = MakePipe(fds.output);
    }
    if (made && uses(ChildStream::Null)) {
        fds.null = AboveStandardStreams(open("/dev/null", O_RDWR | O_CLOEXEC));
        made = fds.null >= 0;
    }
    if (made && uses(ChildStream::File)) {
        fds.file = AboveStandardStreams(open(options.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        made = fds.file >= 0;
    }
    if (!made) {
        error = "cannot prepare the streams of " + name + ": " + std::strerror(errno);
        return false;
    }

    std::vector<std::string> argvTexts = options.argv;
    std::vector<std::string> environmentTexts = ChildEnvironment(options);
    const std::vector<char*> argv = Pointers(argvTexts);
    const std::vector<char*> envp = Pointers(environmentTexts);
    ChildPlan plan{program.c_str(), argv.data(), envp.data(), {-1, -1, -1}, fds.report[1], options.deathSignal,
                   getpid(), options.user ? &*options.user : nullptr, {}};
    sigemptyset(&plan.noSignals);
    for (int target = 0; target < 3; ++target) {
        switch (routes[target]) {
        case ChildStream::Inherit: break;
        case ChildStream::Null: plan.streams[target] = fds.null; break;
        case ChildStream::Pipe: plan.streams[target] = target == 0 ? fds.input[0] : fds.output[1]; break;
        case ChildStream::File: plan.streams[target] = fds.file; break;
        }
    }

    const pid_t pid = fork();
    if (pid == 0) RunChild(plan);
    if (pid < 0) {
        error = "cannot start " + name + ": fork: " + std::strerror(errno);
        return false;
    }
    CloseFd(fds.report[1]);
    int childError = 0;
    pollfd watched{fds.report[0], POLLIN, 0};
    while (poll(&watched, 1, kExecReportTimeoutMs) < 0 && errno == EINTR) {
    }
    if (watched.revents != 0 && read(fds.report[0], &childError, sizeof childError) != sizeof childError) {
        childError = 0;  // closed by the exec: the program runs
    }
    if (childError != 0) {
        error = "cannot start " + name + ": " + std::strerror(childError);
        ReapFailedChild(pid);
        return false;
    }
    child.pid = pid;
    child.input = std::exchange(fds.input[1], -1);
    child.output = std::exchange(fds.output[0], -1);
    return true;
}
