/*
 * Sets up and tears down one end-to-end bench around a locally built installer. Start takes an
 * exclusive flock on a shared lock file and brings up Xvfb and an X11 connection. It then copies
 * the loopback certificate into a temporary data folder and waits for the statistics service to
 * print "listening". StartMirrors serves a package from each address in MSS_E2E_MIRRORS, and
 * StartInstaller builds the sandbox, hands it to uid 65534 when run as root, launches the
 * installer with a trimmed environment and waits for its window. Click, PressKey and Screenshot
 * drive the display through xdotool and import, and the log helpers poll files under the sandbox's
 * home. The destructor stops the installer, mirrors and service before the display, copies the
 * install log beside the screenshots and closes the lock descriptor last, so a waiting bench
 * starts only after everything is down.
 */
#include "setup/e2e/LoopbackBench.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Another build folder's end-to-end tests or a demo may hold the ports.
constexpr auto kLockTimeout = std::chrono::seconds(240);
// How long StartInstaller waits for the installer's window; it is passed straight to
// X11Windows::WaitForWindow.
constexpr auto kWindowTimeout = std::chrono::milliseconds(30000);
// Each xdotool or import call gets this long through RunTool.
constexpr auto kToolTimeout = std::chrono::seconds(20);
// The unprivileged user of systems without a desktop user (CI runs as root).
constexpr unsigned kNobody = 65534;
// Width of the installer window in design pixels; Click scales its points by the real width over
// this number.
constexpr int kDesignWidth = 622;

// Splits on any run of whitespace and drops empty pieces, so "a:1  b:2\n" yields two entries;
// StartMirrors reads the mirror list this way.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// Polls a non-blocking exclusive flock every 200 ms instead of blocking, so a bench waits at most
// kLockTimeout and then fails with a message rather than hanging. The lock lasts as long as the
// descriptor stays open.
bool TakeLock(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// Build-time folder for screenshots and the copied install log; callers create it on demand.
std::string ScreenshotFolder() {
    return MSS_E2E_SCREENSHOTS;
}

// A program of the bench: its own environment, no input, its output and
// errors appended to a file, and killed when the test dies.
TestProcessOptions BenchProgram(std::vector<std::string> argv, std::vector<std::string> environment,
                                const std::string& outputFile, std::optional<RunAsUser> user = std::nullopt) {
    TestProcessOptions options;
    options.argv = std::move(argv);
    options.environment = std::move(environment);
    options.input = ChildStream::Null;
    options.output = ChildStream::File;
    options.errors = ChildStream::File;
    options.file = outputFile;
    options.deathSignal = SIGKILL;
    options.user = user;
    return options;
}

}  // namespace

LoopbackBench::LoopbackBench(std::string testName) : testName_(std::move(testName)) {}

LoopbackBench::~LoopbackBench() {
    // The installer stops first, while the display it draws on still exists; the mirrors and the
    // statistics service follow.
    installer_.Stop();
    StopMirrors();
    stats_.Stop();
    // The sandbox goes away with this object; what the run logged stays
    // beside the screenshots for whoever looks at a failure.
    std::error_code ignored;
    // Errors are collected, not thrown, so a missing log (an installer that never wrote one)
    // cannot make the destructor throw.
    fs::create_directories(ScreenshotFolder(), ignored);
    fs::copy_file(home() + "/Documents/Mirvak/Serac Studio/Log/install.log",
                  ScreenshotFolder() + "/" + testName_ + "-install.log", fs::copy_options::overwrite_existing,
                  ignored);
    // The X11 connection is closed before its server stops.
    x11_.reset();
    xvfb_.Stop();
    if (lockFd_ >= 0) close(lockFd_);  // releases the lock
}

std::string LoopbackBench::Start() {
    // Read-only and open to everyone: root and a developer share the lock.
    lockFd_ = open(MSS_E2E_LOCK, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd_ < 0) return std::string("cannot open the lock file ") + MSS_E2E_LOCK;
    // The umask trims the 0666 given to open, and that mode applies only when the file is created,
    // so the mode is set again here.
    fchmod(lockFd_, 0666);
    if (!TakeLock(lockFd_)) return "the loopback ports stayed busy (another end-to-end run or a demo)";
    if (!xvfb_.Start()) return "no display: Xvfb did not start";
    x11_ = std::make_unique<X11Windows>();
    if (!x11_->ok()) return "cannot open the display";

    // The installer trusts exactly this certificate.
    statsData_ = std::make_unique<TempDir>();
    std::error_code error;
    // Both cert.pem and key.pem must copy; the first failure returns with the filesystem's
    // message.
    for (const char* name : {"cert.pem", "key.pem"}) {
        fs::copy_file(std::string(MSS_E2E_CERT_DIR) + "/" + name, statsData_->Path(name), error);
        if (error) return std::string("no loopback certificate in ") + MSS_E2E_CERT_DIR + ": " + error.message();
    }
    // The service's output and errors both go to this file, which the loop below polls for the
    // ready line.
    const std::string output = statsData_->Path("service.out");
    std::string why;
    if (!stats_.Start(BenchProgram({MSS_STATS_BINARY, "--data", statsData_->path(), "--bind", "127.0.0.1",
                                    "--json-port", std::to_string(MSS_E2E_STATS_JSON_PORT), "--upload-port",
                                    std::to_string(MSS_E2E_STATS_UPLOAD_PORT)},
                                   {}, output),
                      &why)) {
        return why;
    }
    // Readiness is checked every 50 ms for up to 15 seconds; a service that has exited fails at
    // once, with whatever it printed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (TempDir::ReadFile(output).find("listening") == std::string::npos) {
        if (!stats_.Running() || std::chrono::steady_clock::now() >= deadline) {
            return "mss-stats did not listen on its loopback ports: " + TempDir::ReadFile(output);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

std::string LoopbackBench::StartMirrors(const std::string& package, uint64_t bytesPerSecond) {
    StopMirrors();
    for (const std::string& mirror : Words(MSS_E2E_MIRRORS)) {
        MirrorServerOptions options;
        options.address = mirror.substr(0, mirror.find(':'));
        options.port = static_cast<uint16_t>(std::stoi(mirror.substr(mirror.find(':') + 1)));
        options.file = package;
        options.name = MSS_E2E_PACKAGE_NAME;
        options.faults.bytesPerSecond = bytesPerSecond;
        MirrorServer server;
        std::string error;
        if (!server.Start(options, &error)) return "mirror " + mirror + ": " + error;
        mirrors_.push_back(std::move(server));
    }
    return {};
}

void LoopbackBench::StopMirrors() {
    for (auto& mirror : mirrors_) mirror.Stop();
    // Clearing after Stop leaves nothing for a later call to stop again.
    mirrors_.clear();
}

std::vector<std::string> LoopbackBench::SandboxEnvironment() const {
    // PATH must stay first: StartInstaller overwrites entry 0 with a PATH that puts the sandbox's
    // bin ahead. MSS_ROOT_PREFIX points at the sandbox's root folder.
    return {"PATH=/usr/bin:/bin", "HOME=" + home(), "MSS_ROOT_PREFIX=" + systemRoot()};
}

std::string LoopbackBench::StartInstaller(const std::string& program, bool asDesktopUser) {
    // A desktop user's home has a desktop folder; shortcuts go there only then.
    fs::create_directories(home() + "/Desktop");
    fs::create_directories(systemRoot());
    fs::create_directories(sandbox_.Path("tmp"));
    // The web pages the installer opens (the thank-you page) are written to
    // its output instead of a browser window that would cover its own.
    fs::create_directories(sandbox_.Path("bin"));
    // A shell script named xdg-open, found first on the installer's PATH, only echoes its
    // arguments into installer.out.
    const std::string opener = sandbox_.Path("bin/xdg-open");
    std::ofstream(opener) << "#!/bin/sh\necho \"the installer opened: $*\"\n";
    fs::permissions(opener, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // Only root can chown, and only a root run needs another user; a developer's run keeps its own
    // user even with asDesktopUser.
    if (asDesktopUser && geteuid() == 0) {
        user_ = RunAsUser{kNobody, kNobody};
        std::error_code error;
        // lchown changes links themselves and not their targets. The iterator does not visit the
        // sandbox folder itself, which the chown below covers.
        for (fs::recursive_directory_iterator it(sandbox_.path(), error), end; !error && it != end;
             it.increment(error)) {
            if (lchown(it->path().c_str(), kNobody, kNobody) != 0) return "cannot hand the sandbox over";
        }
        if (chown(sandbox_.path().c_str(), kNobody, kNobody) != 0) return "cannot hand the sandbox over";
    }
    std::vector<std::string> environment = SandboxEnvironment();
    // Entry 0 is the PATH from SandboxEnvironment; putting the sandbox's bin first makes the fake
    // xdg-open win.
    environment[0] = "PATH=" + sandbox_.Path("bin") + ":/usr/bin:/bin";
    // An unset DISPLAY gives an empty DISPLAY= entry.
    environment.push_back(std::string("DISPLAY=") + (getenv("DISPLAY") ? getenv("DISPLAY") : ""));
    environment.push_back("LANG=en_US.UTF-8");
    environment.push_back("TMPDIR=" + sandbox_.Path("tmp"));
    // NO_AT_BRIDGE=1 keeps the toolkit's accessibility bridge off.
    environment.push_back("NO_AT_BRIDGE=1");
    // Sanitizer builds keep their settings (suppressions) in the installer too.
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    std::string why;
    if (!installer_.Start(BenchProgram({program}, environment, sandbox_.Path("installer.out"), user_), &why)) {
        return why;
    }
    // The window is matched by the installer's pid and the title text "Installer". A result of 0
    // means none appeared within kWindowTimeout, and the message then carries what the installer
    // printed.
    window_ = x11_->WaitForWindow(installer_.pid(), "Installer", kWindowTimeout);
    if (window_ == 0) return "the installer showed no window; it printed: " + InstallerOutput();
    // The first frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return {};
}

bool LoopbackBench::Click(WindowPoint point) {
    // Design pixels grow with the screen's scale; the window is 622 of them wide.
    const int width = x11_->Geometry(window_).width;
    // For example, with the window 1244 pixels wide (scale 2), kMainButton {311, 374} becomes
    // {622, 748}. y uses the width ratio too, so both axes get the same scale. A zero width (no
    // geometry) keeps the design point unchanged.
    const int x = width > 0 ? point.x * width / kDesignWidth : point.x;
    const int y = width > 0 ? point.y * width / kDesignWidth : point.y;
    // xdotool moves the pointer relative to the window and waits 0.15 s so the toolkit sees it
    // before clicking. It then clicks button 1.
    const ToolResult result = RunTool({"/usr/bin/xdotool", "mousemove", "--window", std::to_string(window_),
                                       std::to_string(x), std::to_string(y), "sleep", "0.15", "click", "1"},
                                      kToolTimeout);
    // The pause lets the window react before the next step; the result is only xdotool's exit
    // code.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return result.exitCode == 0;
}

bool LoopbackBench::PressKey(const std::string& key) {
    // With no window argument, the key goes to whatever has the focus.
    return RunTool({"/usr/bin/xdotool", "key", key}, kToolTimeout).exitCode == 0;
}

void LoopbackBench::Screenshot(const std::string& name, unsigned long window) {
    const ScreenRect rect = x11_->Geometry(window != 0 ? window : window_);
    // A zero width means no geometry was found, so nothing is captured.
    if (rect.width == 0) return;
    constexpr int kMargin = 24;  // the drop shadow
    // The margin is clamped only at the screen's top-left. For example, a window at (10, 100)
    // sized 622×580 gives the crop 670x628+0+76.
    const int x = std::max(0, rect.x - kMargin);
    const int y = std::max(0, rect.y - kMargin);
    std::error_code ignored;
    fs::create_directories(ScreenshotFolder(), ignored);
    const std::string crop = std::to_string(rect.width + 2 * kMargin) + "x" +
                             std::to_string(rect.height + 2 * kMargin) + "+" + std::to_string(x) + "+" +
                             std::to_string(y);
    // import grabs the whole root window and crops it, so shadows and overlapping windows appear
    // as they are on the screen; +repage drops the crop offset from the PNG. The result is not
    // checked.
    RunTool({"/usr/bin/import", "-window", "root", "-crop", crop, "+repage",
             ScreenshotFolder() + "/" + testName_ + "-" + name + ".png"},
            kToolTimeout);
}

// The file is read again on every call, so each poll sees what the installer has written so far.
std::string LoopbackBench::InstallLog() const {
    return TempDir::ReadFile(home() + "/Documents/Mirvak/Serac Studio/Log/install.log");
}

bool LoopbackBench::WaitForLog(const std::string& text, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (InstallLog().find(text) != std::string::npos) return true;
        // The log is checked once more after the installer exits or time runs out, so a line
        // written just before the end still counts.
        if (!installer_.Running() || std::chrono::steady_clock::now() >= deadline) {
            return InstallLog().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Walks each tree depth first and returns the folder of the first regular file with that name. An
// error ends the walk of that tree, and the next tree is tried.
std::string LoopbackBench::FindInstallFolder() const {
    // Below the system-root prefix for root, below HOME for a user.
    for (const std::string& top : {systemRoot(), home()}) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
            if (it->path().filename() == "Mirvak Serac Studio.exe" && it->is_regular_file()) {
                return it->path().parent_path().string();
            }
        }
    }
    return {};
}

std::string LoopbackBench::InstallerOutput() const {
    // Holds both the installer's output and its errors, since BenchProgram sends both streams to
    // this file.
    return TempDir::ReadFile(sandbox_.Path("installer.out"));
}
