/*
 * Implements the run's close handshake and its locked texts. Quit and RequestClose set the quit
 * flag under mutex_ and wake WaitForQuit. The install phase is marked under the same lock, so a
 * close either comes before it or is deferred until EndInstallPhase reports it.
 */
#include "setup/SetupRun.h"

void SetupRun::Quit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    // Set outside the lock so the render thread stops too; waiters are woken only after both flags
    // are set.
    render.quit = true;
    quitSignal_.notify_all();
}

bool SetupRun::BeginInstallPhase() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_.load()) {
        return false;
    }
    installing_ = true;
    return true;
}

bool SetupRun::EndInstallPhase() {
    std::lock_guard<std::mutex> lock(mutex_);
    installing_ = false;
    // Reads and clears the deferred close at once, so only the first EndInstallPhase after it
    // returns true.
    return closeDeferred_.exchange(false);
}

bool SetupRun::RequestClose() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (installing_) {
            closeDeferred_ = true;
            return false;
        }
        quit_ = true;
    }
    render.quit = true;
    quitSignal_.notify_all();
    return true;
}

bool SetupRun::WaitForQuit(std::uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return quitSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return quit_.load(); });
}

std::string SetupRun::Get(const std::string& field) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return field;
}

void SetupRun::Set(std::string& field, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    field = value;
}

PackageInfo SetupRun::GetPackageInfo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packageInfo_;
}

void SetupRun::SetPackageInfo(const PackageInfo& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    packageInfo_ = info;
}
