#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/product/ProductConstants.h"
#include "platform/Folders.h"
#include "system/FileSystem.h"

namespace {

constexpr const char* kLockName = "/setup.lock";
constexpr const char* kPipeName = "/setup.raise";
constexpr const char* kRuntimeSubfolder = "/mirvak-serac-studio";

// Only a runtime folder of this user: one inherited through sudo belongs to
// somebody else, and a lock there would be that user's.
bool IsOwnRuntimeFolder(const char* path) {
    struct stat st {};
    return path != nullptr && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid();
}

}  // namespace

InstanceLock::~InstanceLock() {
    if (pipeFd_ >= 0) {
        close(pipeFd_);
    }
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
}

std::string InstanceLock::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsOwnRuntimeFolder(runtime)) {
        return std::string(runtime) + kRuntimeSubfolder;
    }
    const std::string data = platform::GetDataHomeFolder();
    return data.empty() ? std::string() : data + "/" + product::ProductDataFolder();
}

InstanceLock::Outcome InstanceLock::Acquire(const std::string& folder) {
    if (folder.empty() || !CreateFolderChain(folder)) {
        return Outcome::Unavailable;
    }
    // Close-on-exec: the product started by the installer must not inherit
    // the lock and keep it after the installer has ended.
    const int fd = open((folder + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Outcome::Unavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? Outcome::HeldByAnother : Outcome::Unavailable;
    }
    lockFd_ = fd;
    // Whatever pipe is there was left by an earlier holder: only the lock's
    // holder makes one. Opened for reading and writing, so the pipe always
    // has a writer and never reports a hang-up between requests.
    const std::string pipe = folder + kPipeName;
    unlink(pipe.c_str());
    if (mkfifo(pipe.c_str(), 0600) == 0) {
        pipeFd_ = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    return Outcome::Acquired;
}

int InstanceLock::TakeRaiseRequests() {
    if (pipeFd_ < 0) {
        return 0;
    }
    int count = 0;
    char buffer[64];
    for (;;) {
        const ssize_t n = read(pipeFd_, buffer, sizeof buffer);
        if (n > 0) {
            count += static_cast<int>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return count;
        }
    }
}

bool InstanceLock::AskHolderToRaise(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    // Without a reader (no holder, or one still starting) a non-blocking open
    // for writing fails instead of waiting.
    const int fd = open((folder + kPipeName).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const char request = 'R';
    ssize_t n;
    do {
        n = write(fd, &request, 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    // A full pipe holds requests enough already.
    return n == 1 || (n < 0 && errno == EAGAIN);
}
