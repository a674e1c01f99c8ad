// The setup window's modal run for the program's entry: the window layer and
// the setup flow sit above the application core, so the entry composes them.
#pragma once

// Runs the setup window modally in a real window; hasDisplay says whether
// the window layer could connect to a display. Without one, logs why and
// returns a non-zero exit code.
int RunSetupWindow(bool hasDisplay);
