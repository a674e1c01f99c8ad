// A page in headless Chromium driven the way a person uses it: open an
// address, fill in and send a form (a login), read the resulting page's DOM
// and take a screenshot of the whole page, on screen or as it would print.
// The pages under test need no scripts; the driver's own scripts run
// through the DevTools protocol, which a page's content policy does not
// block.
//
// Programs that use this link mss_util after mss_testsupport.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/DevToolsPipe.h"

// One node of the page's accessibility tree, as a screen reader gets it.
struct AccessibleNode {
    std::string role;  // e.g. "image", "table", "cell", "StaticText"
    std::string name;  // what it is announced as
};

class ChromiumDriver {
public:
    explicit ChromiumDriver(ChromiumOptions options = {});

    // Starts the browser with one empty page. False with a reason.
    bool Start(std::string& error);

    // Opens the address and waits until the page has loaded. False when the
    // browser could not load it (a refused connection, a bad address).
    bool Navigate(const std::string& url, std::string& error);

    // Fills the fields (by name) of the first form matching the CSS
    // selector, submits it as its button would, and waits for the page the
    // answer loads.
    bool SubmitForm(const std::string& formSelector, const std::vector<std::pair<std::string, std::string>>& fields,
                    std::string& error);

    // The result of a JavaScript expression in the page, as text.
    bool Evaluate(const std::string& expression, std::string& value, std::string& error);
    bool Dom(std::string& html, std::string& error);
    bool CurrentUrl(std::string& url, std::string& error);

    // The page's accessibility tree without the nodes the browser ignores
    // (hidden, presentational), in document order.
    bool AccessibilityTree(std::vector<AccessibleNode>& nodes, std::string& error);

    // The whole page, not only the window, as a PNG. media: "screen" or
    // "print" (the page's print styles, as paper would get them).
    bool Screenshot(const std::string& pngPath, std::string& error, const std::string& media = "screen");

    std::string MessagesTail() const { return pipe_.MessagesTail(); }

private:
    std::unique_ptr<JsonNode> Call(const std::string& method, const std::string& params, std::string& error);
    bool WaitForLoad(int loadsBefore, std::string& error);

    ChromiumOptions options_;
    DevToolsPipe pipe_;
    std::string session_;  // the page's DevTools session
};
