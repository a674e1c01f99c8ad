// A headless Chromium started with --remote-debugging-pipe and the
// DevTools protocol spoken over that pipe: commands go out as JSON on the
// browser's descriptor 3, answers and events come back on its descriptor 4,
// each message ended by a NUL byte. ChromiumDriver builds page operations on
// it. The browser runs in a process group of its own with a private
// profile, and is killed with its whole group when this object goes away.
//
// Starting it makes the test process ignore SIGPIPE, so that a browser that
// died shows as a failed write instead of ending the test program.
//
// Programs that use this link mss_util (the JSON parser) after mss_testsupport.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/HeadlessChromium.h"
#include "support/TempDir.h"
#include "util/JsonNode.h"

class DevToolsPipe {
public:
    DevToolsPipe() = default;
    ~DevToolsPipe();
    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    bool Start(const ChromiumOptions& options, std::string& error);

    // Sends a command (params: a JSON object text; sessionId: empty for the
    // browser itself) and waits for its answer until the deadline. The
    // answer's "result" object; null with a reason on an error answer, a
    // timeout or a browser that ended.
    std::unique_ptr<JsonNode> Call(const std::string& method, const std::string& params, const std::string& sessionId,
                                   std::chrono::steady_clock::time_point deadline, std::string& error);

    // How many events of this method (e.g. "Page.loadEventFired") have come
    // so far; WaitForEvents reads until there are `count` of them.
    int Events(const std::string& method) const;
    bool WaitForEvents(const std::string& method, int count, std::chrono::steady_clock::time_point deadline,
                       std::string& error);

    // Asks the browser to close, then kills what is left of its group.
    void Stop();

    // The end of the browser's own messages, for failure reports.
    std::string MessagesTail() const;

private:
    bool ReadMessage(std::chrono::steady_clock::time_point deadline, std::string& error);
    void Handle(std::unique_ptr<JsonNode> message);

    std::unique_ptr<TempDir> profile_;
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int nextId_ = 1;
    std::string pending_;  // bytes read after the last complete message
    std::vector<std::unique_ptr<JsonNode>> answers_;  // answers not yet collected
    std::vector<std::string> events_;                 // methods of the events seen, in order
};
