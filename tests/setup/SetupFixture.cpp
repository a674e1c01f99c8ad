/*
 * Builds the dialog's ports from the system set, then replaces the ones that reach outside the
 * sandbox, or that report system facts, with lambdas that read from or append to a PortRecord.
 * Tests choose the facts and inspect the requests afterwards. Every lambda captures the record by
 * reference, so the record must outlive the ports and the dialog built from them. Open builds a
 * fresh dialog from those ports and opens it through the headless host, Press clicks a control's
 * centre, WaitUntil polls a condition, and TearDown destroys the dialog first.
 */
#include "setup/SetupFixture.h"

#include <chrono>
#include <thread>

#include "platform/Tick.h"

SetupPorts MakeTestPorts(PortRecord& record) {
    SetupPorts ports = MakeSystemSetupPorts();
    // Divides every wait by kTestTimeDivisor with integer division, so sleepMs(5000) sleeps 250 ms
    // and any request under 20 ms sleeps 0.
    ports.sleepMs = [](std::uint32_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / kTestTimeDivisor));
    };
    // The bool argument is ignored. An empty record_.manifest reports a failed read, which is how
    // tests without a mirror end on the retry page.
    ports.loadManifest = [&record](bool, std::string& text) {
        text = record.manifest;
        return !text.empty();
    };
    ports.freeSpaceMB = [&record](const std::string&) { return record.freeSpaceMB.load(); };
    ports.systemIs64 = [&record] { return record.systemIs64.load(); };
    ports.windowsVersion = [&record](int& major, int& minor) {
        major = record.versionMajor;
        minor = record.versionMinor;
    };
    ports.installerTags = [&record] { return record.tags; };
    // Appends under the record's mutex because the test thread reads these lists while the install
    // worker may write them. This port always returns false.
    ports.terminateProcessByName = [&record](const std::string& name) {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.terminated.push_back(name);
        return false;
    };
    ports.runMainExe = [&record](const std::string& folder, const std::string& program, bool newInstall,
                                 const InstallRunOptions& options) {
        // The hook runs before the lock is taken, so a hook that blocks, as the
        // close-during-install test does, leaves SetupRuns and Launches readable meanwhile.
        if (record.duringSetupRun) {
            record.duringSetupRun();
        }
        std::lock_guard<std::mutex> lock(record.mutex);
        // Each entry has the form folder|program|new-or-old|command line, with the command line
        // rebuilt from the same options the dialog passed.
        record.setupRuns.push_back(folder + "|" + program + "|" + (newInstall ? "new" : "old") + "|" +
                                   BuildInstallCommandLine(options, newInstall));
        return true;
    };
    ports.refreshShellIcons = [&record] {
        std::lock_guard<std::mutex> lock(record.mutex);
        ++record.shellRefreshes;
    };
    ports.runAsDesktopUser = [&record](const std::string& program, const std::string& arguments) {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.launches.push_back(program + "|" + arguments);
        return true;
    };
    ports.createReporter = [&record](const ReporterInputs& inputs) -> std::unique_ptr<UsageReporter> {
        // With no factory set the dialog gets a null reporter, which is the case the start page
        // tests run in.
        return record.createReporter ? record.createReporter(inputs) : nullptr;
    };
    return ports;
}

void SetupTest::Open() {
    // Each call builds a new dialog from freshly made ports, so record_ fields set before Open
    // take effect.
    dialog_ = std::make_unique<CompatibleSetupDlg>(MakeTestPorts(record_));
    host_.Open(*dialog_);
}

void SetupTest::Press(CommonCtrl& control) {
    const CommonRect r = control.GetRect();
    // Integer centre of the rectangle: a control spanning x 10 to 31 is clicked at x 20.
    host_.Click((r.Left() + r.Right()) / 2, (r.Top() + r.Bottom()) / 2);
}

// Checks the predicate before the deadline on every pass, so a condition that already holds
// returns true even with a zero timeout. Because of the 20 ms sleep, a false result can come up to
// one sleep past timeoutMs.
bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Destroys the dialog before the fixture's members, so its threads stop while the host they
// present frames to and the record its ports write to still exist.
void SetupTest::TearDown() { dialog_.reset(); }
