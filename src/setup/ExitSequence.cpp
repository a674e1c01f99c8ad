/*
 * Turns the run's choices into report options and drives the exit in a fixed order: hide the
 * window, tell the run to quit, send the report, wait a fixed number of seconds, then end the
 * modal dialog.
 */
#include "setup/ExitSequence.h"

#include "setup/SetupDlg.h"

ReportOptions ExitReportOptions(const SetupRun& run) {
    return ReportOptions{.autoInstall = run.autoInstall,
                         .runApp = run.runApp,
                         .changeInstallPath = run.changeInstallPath,
                         .addPlan = run.addPlan,
                         .createDesktop = run.createDesktop};
}

void SendExitReport(const SetupRun& run, UsageReporter* reporter) {
    if (reporter != nullptr) {
        reporter->SendResultReportRepeatedly(ExitReportOptions(run));
    }
}

void RunExitSequence(IWindowHost* window, SetupRun& run, UsageReporter* reporter, const SetupPorts& ports) {
    if (window != nullptr) {
        window->KillTimer(kCountdownTimerId);
        window->Hide();
    }
    // Quit comes before the report, so a worker's own download report, which is skipped once the
    // run is quitting, does not follow the exit's report.
    run.Quit();
    SendExitReport(run, reporter);
    // Five one-second sleeps through the ports (kExitWaitSeconds = 5) give the workers that long
    // before the dialog ends.
    for (int i = 0; i < kExitWaitSeconds; ++i) {
        ports.sleepMs(1000);
    }
    if (window != nullptr) {
        window->EndDialog(0);
    }
}
