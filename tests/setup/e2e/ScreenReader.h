// A screen reader's view of the installer, for the end-to-end tests: a
// private D-Bus session (dbus-run-session) on which the AT-SPI registry
// starts on demand, and a Python checker (python3-pyatspi) that walks the
// installer's accessible tree or does an action, as Orca would. Everything
// runs as the installer's user, since a session bus admits only its owner.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/TestProcess.h"

// One accessible object as the checker saw it.
struct AccessibleEntry {
    std::string path;  // child indexes from the application, "0.0.1"
    int depth = 0;
    std::string role;  // AT-SPI role name: "push button", "check box", ...
    std::string name;
    std::string description;
    std::vector<std::string> states;  // "focused", "checked", "showing", ...
    std::vector<std::string> actions;
    std::vector<int> extents;  // x, y, width, height on the screen; empty without
    std::optional<double> value;

    bool Has(const std::string& state) const;
};

class ScreenReader {
public:
    ~ScreenReader();

    // Starts the session bus for user (this process's user when empty) with
    // home as HOME and runtime (made here) as XDG_RUNTIME_DIR. Empty on success.
    std::string Start(std::optional<RunAsUser> user, const std::string& home, const std::string& runtime);
    void Stop();

    // What the installer needs to be seen on this bus.
    std::vector<std::string> InstallerEnvironment() const;

    // Every object of the program pid, in reading order (depth first); empty
    // when the checker failed (the reason in lastError()).
    std::vector<AccessibleEntry> Tree(int pid);
    // Does the action of the first showing object called name.
    bool Act(int pid, const std::string& name, const std::string& action);
    // Waits until a showing object called name exists.
    bool WaitFor(int pid, const std::string& name, std::chrono::seconds timeout);
    const std::string& lastError() const { return lastError_; }

private:
    std::vector<std::string> Environment() const;
    ToolResult RunProbe(const std::vector<std::string>& arguments, std::chrono::seconds timeout);

    TestProcess bus_;
    std::optional<RunAsUser> user_;
    std::string address_;
    std::string home_;
    std::string runtime_;
    std::string lastError_;
};

// The objects a page shows for a person: showing ones below the window,
// without the containers (panels) and the application itself.
std::vector<AccessibleEntry> ShowingControls(const std::vector<AccessibleEntry>& tree);
// The first entry called name; null when none.
const AccessibleEntry* FindEntry(const std::vector<AccessibleEntry>& entries, const std::string& name);
