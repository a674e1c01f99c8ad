// The installer's process entry. The command line is not read: every start
// runs the same interactive installation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/InstanceLock.h"
#include "app/Startup.h"
#include "app/main/AnotherCopyNotice.h"
#include "app/main/RaiseRequests.h"
#include "app/main/SetupWindowRun.h"
#include "ui/gtk/GtkUi.h"
#ifdef MSS_HAVE_INFOVIEW
#include "download/infoview/InfoViewStartup.h"
#endif

namespace {

// A later copy's exit codes: it brought the running copy's window forward,
// or it could not reach the running copy (and said so in a message box).
constexpr int kExitHandedOver = 0;
constexpr int kExitAnotherCopyRuns = 3;
// How long a later copy keeps trying to reach the holder, which may still be
// starting (it makes its pipe right after the lock).
constexpr auto kReachHolderFor = std::chrono::seconds(3);
constexpr auto kReachHolderEvery = std::chrono::milliseconds(100);

// Takes the one-installer lock, or hands over to the copy that holds it.
// The exit code when this process is to end now, else -1.
int BecomeTheInstaller(InstanceLock& lock) {
    const std::string folder = InstanceLock::DefaultFolder();
    const auto deadline = std::chrono::steady_clock::now() + kReachHolderFor;
    for (;;) {
        // Tried again each round: a holder that ended meanwhile leaves the lock free.
        const InstanceLock::Outcome outcome = lock.Acquire(folder);
        if (outcome != InstanceLock::Outcome::HeldByAnother) {
            return -1;  // acquired, or no lock can be had: run unguarded
        }
        if (InstanceLock::AskHolderToRaise(folder)) {
            std::fprintf(stderr, "The installer is already running: its window was brought to the front.\n");
            return kExitHandedOver;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "The installer is already running but does not answer (lock in %s).\n",
                         folder.c_str());
            ShowAnotherCopyNotice();
            return kExitAnotherCopyRuns;
        }
        std::this_thread::sleep_for(kReachHolderEvery);
    }
}

}  // namespace

int main() {
    // Taken before the log is opened: a second copy writes nothing the first
    // one owns (log, download file, install folder).
    static InstanceLock lock;  // held until the process ends
    if (const int handedOver = BecomeTheInstaller(lock); handedOver >= 0) {
        std::quick_exit(handedOver);
    }
    const bool hasDisplay = GtkUiInit();
    if (hasDisplay) {
        WatchRaiseRequests(lock);
    }
#ifdef MSS_HAVE_INFOVIEW
    // The developer's view comes first, so it sees every log line.
    if (hasDisplay) {
        OpenDownloadInfoViewIfConfigured();
    }
#endif
    const int exitCode = RunInstaller([hasDisplay] { return RunSetupWindow(hasDisplay); });
    // Worker threads may still be in a step when the window has ended; the
    // process ends without running destructors under them. The log is
    // complete on disk: every line is appended and closed on its own.
    std::quick_exit(exitCode);
}
