// Opens a page in Debian's Chromium without a display, the way a person's
// browser would parse and draw it: the DOM after loading (--dump-dom) and a
// screenshot (PNG). Each run gets a fresh, private profile folder, so runs
// never share state and the user's own profile is never touched. Loopback
// and file addresses only; Chromium's own network chatter is switched off.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ChromiumOptions {
    int windowWidth = 1280;
    int windowHeight = 2000;  // a screenshot shows this much of the page
    std::chrono::seconds timeout{60};
    std::vector<std::string> extraArguments;
};

struct ChromiumResult {
    bool ok = false;
    std::string output;  // the DOM for DumpDom
    // Why it failed, with the end of Chromium's own messages.
    std::string error;
};

class HeadlessChromium {
public:
    // The Chromium program: $MSS_CHROMIUM, else "chromium" on PATH. Empty
    // with a reason (how to install it) when there is none.
    static std::string Program(std::string& error);

    // The page's DOM as Chromium serialises it after loading `url`.
    static ChromiumResult DumpDom(const std::string& url, const ChromiumOptions& options = {});
    // A screenshot of the window's size into pngPath (its folder must exist).
    static ChromiumResult Screenshot(const std::string& url, const std::string& pngPath,
                                     const ChromiumOptions& options = {});

    // The command line every headless run starts with (program, switches,
    // the private profile under profileFolder, the window size), and the
    // environment entries that keep Chromium's caches in that folder too.
    static std::vector<std::string> Arguments(const std::string& program, const std::string& profileFolder,
                                              const ChromiumOptions& options);
    static std::vector<std::string> Environment(const std::string& profileFolder);

    // A file:// address for a local path.
    static std::string FileUrl(const std::string& path);
};
