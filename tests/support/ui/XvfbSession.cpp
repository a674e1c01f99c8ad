#include "support/ui/XvfbSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/ChildProcess.h"

namespace {

// The descriptor number the server writes its display number to.
constexpr int kDisplayFd = 3;

bool WaitForExit(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

XvfbSession::~XvfbSession() { Stop(); }

bool XvfbSession::Start(int timeoutMs) {
    if (pid_ > 0) {
        return true;
    }
    const char* existing = std::getenv("DISPLAY");
    if (existing != nullptr && existing[0] != '\0') {
        display_ = existing;
        return true;
    }
    std::string xvfb = platform::FindProgramInPath("Xvfb");
    if (xvfb.empty()) {
        std::fprintf(stderr, "XvfbSession: Xvfb is not installed\n");
        return false;
    }
    return Launch(xvfb, timeoutMs);
}

bool XvfbSession::Launch(const std::string& xvfb, int timeoutMs) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("XvfbSession: pipe");
        return false;
    }
    // Everything the child needs is prepared before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    const std::string fdText = std::to_string(kDisplayFd);
    const char* argv[] = {xvfb.c_str(), "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24",
                          "-nolisten", "tcp", nullptr};
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("XvfbSession: fork");
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);  // the parent died before the signal was armed
        }
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        if (::dup2(fds[1], kDisplayFd) < 0) {
            ::_exit(127);
        }
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(fds[1]);
    pid_ = pid;

    // The server writes "<number>\n" once it accepts connections.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        char buf[32];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            break;  // the server ended without naming a display
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (text.find('\n') == std::string::npos) {
        std::fprintf(stderr, "XvfbSession: Xvfb did not announce a display within %d ms\n", timeoutMs);
        Stop();
        return false;
    }
    display_ = ":" + text.substr(0, text.find('\n'));
    ::setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

void XvfbSession::Stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, 5000)) {
        ::kill(pid_, SIGKILL);
        WaitForExit(pid_, 5000);
    }
    pid_ = -1;
    ::unsetenv("DISPLAY");
    display_.clear();
}
