#include "ui/gtk/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "app/log/ILog.h"

extern char** environ;

bool OpenUrlDetached(const std::string& url) {
    if (url.empty()) {
        LogPrintf("OpenUrl: empty address\n");
        return false;
    }
    // The address is one argument of its own: no shell ever parses it. "--"
    // is not used because xdg-open does not take it; an address starting with
    // '-' is refused instead, so it cannot pass for an option.
    if (url[0] == '-') {
        LogPrintf("OpenUrl: refused address %s\n", url.c_str());
        return false;
    }
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of its own, so the terminal's signals for the installer
    // do not reach the browser it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        LogPrintf("OpenUrl: xdg-open could not be started: %s\n", std::strerror(rc));
        return false;
    }
    // xdg-open may stay until the browser it started ends (when there is no
    // desktop it runs the browser itself); only this thread waits for that.
    std::thread([pid, url] {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            LogPrintf("OpenUrl: xdg-open failed for %s (status %d)\n", url.c_str(),
                      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    }).detach();
    return true;
}
