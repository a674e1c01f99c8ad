// One setup window driven by a headless window host in a sandboxed home: the
// real controller, the real registry store, folders and download engine, and
// recording stand-ins for the steps that would reach outside the sandbox
// (ending processes by name, the product's set-up run, the shell refresh, the
// product's launch) and for the system facts a test wants to choose.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "setup/CompatibleSetupDlg.h"
#include "support/RegistrySandbox.h"
#include "support/ui/HeadlessWindowHost.h"

// What the stand-in ports were asked to do, and the facts they report.
struct PortRecord {
    std::mutex mutex;
    std::vector<std::string> terminated;
    std::vector<std::string> setupRuns;  // "<folder>|<program>|<new>|<command line>"
    std::vector<std::string> launches;   // "<program>|<arguments>"
    int shellRefreshes = 0;

    std::atomic<std::uint64_t> freeSpaceMB{100000};
    std::atomic<bool> systemIs64{true};
    std::atomic<int> versionMajor{10};
    std::atomic<int> versionMinor{0};
    InstallerTags tags;
    std::string manifest;  // empty: the manifest cannot be read
    std::function<std::unique_ptr<UsageReporter>(const ReporterInputs&)> createReporter;
    // Runs inside the product's set-up run, on the install worker.
    std::function<void()> duringSetupRun;

    std::vector<std::string> Launches() {
        std::lock_guard<std::mutex> lock(mutex);
        return launches;
    }
    std::vector<std::string> SetupRuns() {
        std::lock_guard<std::mutex> lock(mutex);
        return setupRuns;
    }
};

// The flow's waits, twenty times shorter, so a test passes through the
// exit's five seconds and the download polls quickly.
inline constexpr std::uint32_t kTestTimeDivisor = 20;

SetupPorts MakeTestPorts(PortRecord& record);

// Polls predicate every 20 ms for at most timeoutMs.
bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs);

// The run's facts, the stand-in ports and a headless host in a sandboxed
// home, without a dialog: for the steps the controller hands to its helpers.
class SandboxedRunTest : public testing::Test {
protected:
    SandboxedRunTest() : ports_(MakeTestPorts(record_)) {}

    std::string Home(const std::string& relative) const { return sandbox_.home().dir().Path(relative); }

    RegistrySandbox sandbox_;
    PortRecord record_;
    SetupPorts ports_;
    HeadlessWindowHost host_;
    SetupRun run_;
};

class SetupTest : public testing::Test {
protected:
    // Opens the window: WM_INITDIALOG through the headless host.
    void Open();
    // Presses a control at the centre of its rectangle.
    void Press(CommonCtrl& control);

    SetupDlg& dialog() { return *dialog_; }
    SetupRun& run() { return dialog_->run(); }
    SetupControls& controls() { return dialog_->controls(); }
    std::vector<HeadlessWindowHost::MessageBoxShown> Boxes() const { return host_.MessageBoxes(); }

    void TearDown() override;

    RegistrySandbox sandbox_;
    PortRecord record_;
    HeadlessWindowHost host_;  // outlives the dialog: its threads present frames to it
    std::unique_ptr<CompatibleSetupDlg> dialog_;
};
