/*
 * Starts or borrows the X display that window tests need. Start keeps a non-empty DISPLAY that is
 * already set and then starts nothing; otherwise it finds Xvfb on the PATH, and Launch runs it,
 * reads the display number it prints and exports DISPLAY as ":" plus that number. Stop and the
 * destructor undo only a server this session started, as OwnsServer reports.
 */
#include "support/ui/XvfbSession.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/ChildProcess.h"

XvfbSession::~XvfbSession() { Stop(); }

// Calling Start again while our server runs keeps that server.
bool XvfbSession::Start(int timeoutMs) {
    if (OwnsServer()) {
        return true;
    }
    const char* existing = std::getenv("DISPLAY");
    if (existing != nullptr && existing[0] != '\0') {
        display_ = existing;
        return true;
    }
    std::string xvfb = platform::FindProgramInPath("Xvfb");
    if (xvfb.empty()) {
        std::fprintf(stderr, "XvfbSession: Xvfb is not installed\n");
        return false;
    }
    return Launch(xvfb, timeoutMs);
}

bool XvfbSession::Launch(const std::string& xvfb, int timeoutMs) {
    TestProcessOptions options;
    // -displayfd 1: the server writes "<number>\n" to its standard output, and
    // nothing else, once it accepts connections.
    options.argv = {xvfb, "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    options.output = ChildStream::Pipe;
    options.errors = ChildStream::Null;
    options.deathSignal = SIGTERM;
    std::string error;
    if (!server_.Start(options, &error)) {
        std::fprintf(stderr, "XvfbSession: %s\n", error.c_str());
        return false;
    }
    std::string number;
    // Anything but a full line within the timeout ends the server again, so no half-started
    // process is left behind.
    if (server_.ReadLine(number, std::chrono::milliseconds(timeoutMs)) != OutputRead::Line) {
        std::fprintf(stderr, "XvfbSession: Xvfb did not announce a display within %d ms\n", timeoutMs);
        Stop();
        return false;
    }
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

void XvfbSession::Stop() {
    if (!OwnsServer()) {
        return;
    }
    server_.Stop();
    ::unsetenv("DISPLAY");
    display_.clear();
}
