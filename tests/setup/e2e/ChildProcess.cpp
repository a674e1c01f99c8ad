/*
 * Runs programs for the end-to-end tests. Spawn forks, points standard input at /dev/null and
 * standard output and error at a given descriptor, optionally switches to another user, and
 * executes with an explicit environment. ChildProcess::Start opens the output file for appending
 * and keeps the pid; WaitExit polls waitpid without blocking until a deadline, caches the decoded
 * status and sets pid_ to -1 once the child has been reaped. Running and Stop both go through
 * WaitExit, and Stop moves from SIGTERM to SIGKILL. RunTool merges this process's environment with
 * overrides, reads the tool's combined output through a pipe until EOF or the deadline, then reaps
 * it, or kills it when time runs out.
 */
#include "setup/e2e/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace {

// Builds the null-terminated char* array that execve expects. The pointers point into `texts`, so
// `texts` must outlive the result and must not be resized.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Decodes a waitpid status: exit(3) gives 3, death by SIGKILL (9) gives 137, and any other status
// gives -1.
int StatusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Forks and executes; only async-signal-safe calls after the fork. outputFd
// becomes standard output and error; stdin is /dev/null.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> environment, int outputFd,
            std::optional<RunAsUser> user) {
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> env = Pointers(environment);
    // Taken before the fork so the child can tell whether the parent died before PR_SET_PDEATHSIG
    // was set.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent is already gone, the child has been reparented and the death signal would
    // never arrive, so it exits 127 instead.
    if (getppid() != parent) _exit(127);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    if (outputFd >= 0) {
        dup2(outputFd, STDOUT_FILENO);
        dup2(outputFd, STDERR_FILENO);
    }
    // The order matters: setgroups and setgid need root, which setuid gives up. Any failure exits
    // 126, so the program never runs with half-changed credentials.
    if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)) _exit(126);
    // Both arrays were built before the fork because allocating in the child is not
    // async-signal-safe. execve returns only on failure, and the child then exits 127.
    execve(args[0], args.data(), env.data());
    _exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& outputFile, std::optional<RunAsUser> user) {
    // Restarting stops any earlier child and drops its cached status, so WaitExit reports only the
    // new program.
    Stop();
    status_.reset();
    // O_CLOEXEC keeps this descriptor out of other children. The dup2 copies made in the child do
    // not carry the flag, so the parent can close its copy at once.
    const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    pid_ = Spawn(argv, environment, fd, user);
    close(fd);
    return pid_ > 0;
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
    // Once reaped, the same status is returned on every later call, even though pid_ is then -1.
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG polling every 20 ms. A zero timeout makes exactly one check, which is how
        // Running uses it.
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            status_ = StatusCode(status);
            pid_ = -1;
            return status_;
        }
        // A waitpid error gives up at once and leaves pid_ unchanged.
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ChildProcess::Running() {
    // Reaps the child as a side effect when it has ended, so a later WaitExit returns the cached
    // status.
    return pid_ > 0 && !WaitExit(std::chrono::milliseconds(0));
}

void ChildProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (WaitExit(std::chrono::seconds(5))) return;
    kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(5));
    // Cleared even if the child was never reaped, so the destructor and later calls send no more
    // signals.
    pid_ = -1;
}

ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                   const std::vector<std::string>& extraEnvironment, std::optional<RunAsUser> user) {
    ToolResult result;
    std::vector<std::string> environment;
    // Drops each inherited entry whose "NAME=" prefix begins an extra entry, then appends the
    // extras. For example, extra "LANG=C" replaces "LANG=en_US.UTF-8".
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('=') + 1);
        bool overridden = false;
        for (const auto& extra : extraEnvironment) overridden = overridden || extra.rfind(name, 0) == 0;
        if (!overridden) environment.push_back(text);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    int pipeFds[2];
    // The read end is not inherited. The write end reaches the child only as its descriptors 1 and
    // 2, and the parent closes its copy so that read sees EOF once every writer has closed.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const pid_t pid = Spawn(argv, environment, pipeFds[1], user);
    close(pipeFds[1]);
    // A failed fork leaves exitCode at -1 with empty output.
    if (pid <= 0) {
        close(pipeFds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    for (;;) {
        // The remaining time is recomputed on each pass, so poll never waits past the deadline. A
        // poll that times out loops back to this check.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd watched{pipeFds[0], POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        // 0 is EOF, meaning all writers have closed; an error also ends the reading.
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    // A tool that closed its output may still be running: the deadline holds.
    int status = 0;
    while (!timedOut && waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Killed and then reaped with a blocking wait. exitCode stays -1, but the output read so far
    // is kept.
    if (timedOut) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    result.exitCode = StatusCode(status);
    return result;
}
