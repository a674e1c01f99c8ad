// The bench of one end-to-end test: a display (a private Xvfb unless DISPLAY
// is set), the statistics service on the loopback ports the loopback
// installer was built for, the three mirrors of its manifest, a sandbox
// (HOME and the system-root prefix in a temporary folder), and the installer
// itself, driven through the X server as a person would: xdotool moves the
// mouse and clicks, and screenshots land in the build folder.
//
// The ports are fixed at build time, so a bench holds a file lock for its
// whole life: end-to-end tests of other build folders and the demo wait.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "setup/e2e/X11Windows.h"
#include "support/MirrorServer.h"
#include "support/TempDir.h"
#include "support/TestProcess.h"
#include "support/ui/XvfbSession.h"

// Where the window's controls are, in the window's own pixels.
struct WindowPoint {
    int x;
    int y;
};
inline constexpr WindowPoint kMainButton{311, 374};
inline constexpr WindowPoint kCustomToggle{541, 372};
inline constexpr WindowPoint kDesktopCheckBox{51, 511};
inline constexpr WindowPoint kCloseButton{608, 10};

class LoopbackBench {
public:
    explicit LoopbackBench(std::string testName);
    ~LoopbackBench();

    // Takes the lock, starts the display and the statistics service. Empty on
    // success, else what failed.
    std::string Start();

    // The three mirrors serve `package` under the manifest's name; a rate
    // (bytes per second and response) slows them down. Empty on success.
    std::string StartMirrors(const std::string& package, uint64_t bytesPerSecond = 0);
    void StopMirrors();

    // Makes the sandbox's folders and, with asDesktopUser as root, hands it to
    // the unprivileged user (see StartInstaller). StartInstaller does this
    // too; a test calls it first when something must run as that user before
    // the installer (a session bus). Empty on success.
    std::string PrepareSandbox(bool asDesktopUser);
    // NAME=value entries added to (or replacing) the installer's environment.
    // With DBUS_SESSION_BUS_ADDRESS among them the installer talks to
    // screen readers on that bus; otherwise its accessibility bridge is off.
    void SetInstallerEnvironment(std::vector<std::string> entries) { extraEnvironment_ = std::move(entries); }
    // Starts the installer program in the sandbox and waits for its window.
    // With asDesktopUser a test running as root runs it as an unprivileged
    // user ("nobody"), as a person at a desktop would: the installer never
    // starts the product as root, so only then can the launch be seen.
    std::string StartInstaller(const std::string& program, bool asDesktopUser = false);
    // More variables for the installers started from now on ("GDK_SCALE=2").
    void AddInstallerEnvironment(const std::string& assignment) { extraEnvironment_.push_back(assignment); }
    // Starts one more copy of the program in the same sandbox, as a person
    // would by starting the installer again; it writes its output to
    // <sandbox>/<outputName>.
    std::string StartAnotherCopy(const std::string& program, TestProcess& copy, const std::string& outputName);
    // Waits for a window of the installer process again (after a restart).
    bool FindInstallerWindow(TestProcess& process);
    // The user the installer runs as, when it is not this process's.
    std::optional<RunAsUser> installerUser() const { return user_; }
    TestProcess& installer() { return installer_; }
    unsigned long window() const { return window_; }
    X11Windows& x11() { return *x11_; }

    // A click at a point of the installer's window, through the X server.
    bool Click(WindowPoint point);
    // xdotool presses a key in the window that has the focus.
    bool PressKey(const std::string& key);
    // The screen around a window (default: the installer's) as
    // <build>/screenshots/e2e/<test>-<name>.png.
    void Screenshot(const std::string& name, unsigned long window = 0);

    std::string InstallLog() const;
    // Waits until the install log holds `text`; false when the timeout passes
    // or the installer ends first.
    bool WaitForLog(const std::string& text, std::chrono::seconds timeout);

    std::string home() const { return sandbox_.Path("home"); }
    std::string systemRoot() const { return sandbox_.Path("root"); }
    std::string StatsDatabase() const { return statsData_->Path("reports.sqlite"); }
    // The sandbox's environment for tools that read the same stores (mss-reg).
    std::vector<std::string> SandboxEnvironment() const;
    // Where the product's main program was installed; empty when nowhere.
    std::string FindInstallFolder() const;
    // What the installer printed.
    std::string InstallerOutput() const;

private:
    std::vector<std::string> InstallerEnvironment() const;

    std::string testName_;
    int lockFd_ = -1;
    XvfbSession xvfb_;
    std::unique_ptr<X11Windows> x11_;
    TempDir sandbox_;
    std::unique_ptr<TempDir> statsData_;
    TestProcess stats_;
    std::vector<MirrorServer> mirrors_;
    TestProcess installer_;
    std::optional<RunAsUser> user_;
    std::vector<std::string> extraEnvironment_;
    unsigned long window_ = 0;
};
