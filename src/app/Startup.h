// The process entry's sequence: open the install log, write the start-up
// lines, run the setup window, and end with "Exit app.".
#pragma once

#include <functional>

// The installer engine's version, written to the log at start-up.
inline constexpr const char* kInstallerEngineVersion = "1.0.6.0";

// Runs the setup window modally once the log is open; returns the process's
// exit code. The window layer lives above this library, so the program's
// entry hands it in.
using SetupWindowRun = std::function<int()>;

// Runs one installer session: the log and its start-up lines, the window,
// then "Exit app.". Returns the window run's exit code (0 without one).
int RunInstaller(const SetupWindowRun& runWindow);
