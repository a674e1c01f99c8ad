// The setup window's controller: it handles the window's messages and
// commands, owns the run's facts, the controls and the page painting, runs
// the countdown and the options panel, starts the install worker and ends
// the run with the result report. The installation itself is
// InstallSequence's; the checks before it PreInstallChecks'.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "app/InstallerFileName.h"
#include "reporting/UsageReporter.h"
#include "setup/ControlMouseRouter.h"
#include "setup/DownloaderSlot.h"
#include "setup/InstallSequence.h"
#include "setup/SetupAccessible.h"
#include "setup/SetupControls.h"
#include "setup/SetupPainter.h"
#include "setup/SetupPorts.h"
#include "setup/SetupRun.h"
#include "ui/CommonDlg.h"
#include "ui/KeyboardFocus.h"

// The countdown's timer and its period.
inline constexpr int kCountdownTimerId = 1;
inline constexpr unsigned kCountdownPeriodMs = 1000;
// Posted by UpdateCtrlStatus (from any thread) with the layout in wparam: the
// window thread moves the keyboard focus to the new page and announces it.
inline constexpr unsigned kMsgPageShown = WM_APP + 1;

class SetupDlg : public CommonDlg {
public:
    explicit SetupDlg(SetupPorts ports);
    // Stops the painting threads and waits for every thread the dialog
    // started, so nothing outlives the objects it uses.
    ~SetupDlg() override;
    // The same, for a derived window's destructor: its threads call virtual
    // operations, which must not run while the derived part is torn down.
    void JoinThreads();

    bool OnInitDialog(IWindowHost* window) override;
    LRESULT DialogProc(IWindowHost* window, unsigned message, WPARAM wparam, LPARAM lparam) override;
    LRESULT HandleMessage(unsigned message, WPARAM wparam, LPARAM lparam) override;
    LRESULT OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnPaint() override;

    virtual void OnTimer(int id);
    virtual void OnClose();
    virtual std::string MakeKeyName(const std::string& name) { return name; }
    // The name of the product's uninstall key.
    virtual std::string GetUninstallKeyName();

    void OnBtnInstall();
    void OnBtnClose();
    void OnBtnBrower();
    void OnCountdownTick();
    void SetOptionsExpanded(bool expanded);
    void UpdateCtrlStatus(int layout);

    SetupRun& run() { return run_; }
    SetupControls& controls() { return *controls_; }
    // The keyboard focus; null before OnInitDialog. Window thread.
    KeyboardFocus* keyboardFocus() { return focus_.get(); }
    // Waits for the install worker of the last press; false when it still
    // runs after timeoutMs.
    bool WaitForInstallWorker(int timeoutMs);

private:
    void InitControls();
    void LoadVersionLabel();
    void CreateReporter();
    void RefreshLoop();
    // Opens the product's page at base followed by the package's version.
    void OpenProductPage(const std::string& base);
    void ToggleCheck(CheckButtonCtrlEx& box);
    LRESULT RouteMouse(unsigned message, WPARAM wparam, LPARAM lparam);
    LRESULT OnKeyDown(WPARAM key, LPARAM modifiers);
    void OnPageShown(int layout);

    SetupPorts ports_;
    SetupRun run_;
    InstallerTags tags_;
    // Declared first, destroyed last: a disposed downloader's threads may
    // still call into the sequence until the slot has waited for them.
    std::unique_ptr<InstallSequence> sequence_;
    std::unique_ptr<UsageReporter> reporter_;
    DownloaderSlot downloader_;
    std::unique_ptr<SetupControls> controls_;
    std::unique_ptr<SetupPainter> painter_;
    ControlMouseRouter mouse_;
    std::unique_ptr<KeyboardFocus> focus_;
    std::unique_ptr<SetupAccessible> accessible_;

    std::thread refreshThread_;
    std::thread startReportThread_;
    std::thread installWorker_;
    std::atomic<bool> workerRunning_{false};
};
