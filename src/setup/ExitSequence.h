// How a run ends, whatever page it is on: the window hides, the painting
// threads and a running download are told to stop, the result report goes
// out, workers get a few seconds to finish the step they are in, and the
// modal run ends. Threads still running then end with the process.
#pragma once

#include "reporting/UsageReporter.h"
#include "setup/SetupPorts.h"
#include "setup/SetupRun.h"
#include "ui/IWindowHost.h"

inline constexpr int kExitWaitSeconds = 5;

// The user's choices as the result report carries them.
ReportOptions ExitReportOptions(const SetupRun& run);

// Sends the result report (up to ten attempts); nothing without a reporter.
void SendExitReport(const SetupRun& run, UsageReporter* reporter);

// The whole exit, on the window's thread.
void RunExitSequence(IWindowHost* window, SetupRun& run, UsageReporter* reporter, const SetupPorts& ports);
