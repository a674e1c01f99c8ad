// A private X server for window tests. When the process has no DISPLAY, Start
// runs Xvfb on a display number the server picks itself (-displayfd), points
// DISPLAY at it, and Stop ends it again; with a DISPLAY already set, the
// session uses that display and starts nothing.
//
// The server is a child of the thread that started it and gets SIGTERM when
// that thread dies, so a crashed test leaves no server behind.
#pragma once

#include <string>

#include "support/TestProcess.h"

class XvfbSession {
public:
    XvfbSession() = default;
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // True when a display is usable afterwards (ours or the one already set).
    // Waits at most timeoutMs for the server to announce its display.
    bool Start(int timeoutMs = 10000);
    // Ends our server (SIGTERM, then SIGKILL after a bounded wait) and restores
    // DISPLAY. Does nothing when no server of ours runs.
    void Stop();

    bool OwnsServer() const { return server_.pid() > 0; }
    const std::string& Display() const { return display_; }

private:
    bool Launch(const std::string& xvfb, int timeoutMs);

    TestProcess server_;
    std::string display_;
};
