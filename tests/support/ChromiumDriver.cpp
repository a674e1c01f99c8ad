/*
 * Drives one browser page over the DevTools protocol. Start opens a blank page target, attaches to
 * it in flat mode and keeps its session id. Every later command goes through Call, which sends it
 * with that session and a deadline of options_.timeout from now. Navigate and SubmitForm count the
 * load events seen before they act, then wait for one more, so an earlier load is not taken for
 * the new one. Evaluate wraps each expression in String() so the value comes back as text, and
 * Dom, CurrentUrl, SubmitForm and Screenshot build on it.
 */
#include "support/ChromiumDriver.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

// The event whose running total tells when the next page has loaded.
constexpr const char* kLoadEvent = "Page.loadEventFired";
// Taller pages are cut here: a screenshot past this is no longer looked at.
constexpr long kMaxScreenshotHeight = 16'000;

// Gives the text as a quoted, escaped JSON string literal, so URLs, selectors and names can be
// spliced into command params and into the driver's own JavaScript.
std::string Quoted(const std::string& text) {
    return PrintJson(*MakeJsonString(text), false);
}

// A null object gives null, so lookups can be chained, as in Member(Member(answer, "result"),
// "value").
const JsonNode* Member(const JsonNode* object, const char* key) {
    return object == nullptr ? nullptr : FindJsonMember(*object, key);
}

// Padding '=' ends the input; any other character outside the alphabet, whitespace included, fails
// the decode.
bool DecodeBase64(const std::string& text, std::string& bytes) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    bytes.clear();
    unsigned int accumulator = 0;
    int bits = 0;
    for (const char ch : text) {
        if (ch == '=') break;
        const std::size_t value = kAlphabet.find(ch);
        if (value == std::string::npos) return false;
        // Each character adds 6 bits, and once 8 or more are held, the top 8 of them form the next
        // byte. Old bits shift out of the int, and the 0xFF mask keeps one byte. Example: "TWE="
        // gives 'M' (0x4D) after the W with 4 bits left, then 'a' (0x61) after the E with 2 bits
        // left, and the '=' stops there.
        accumulator = (accumulator << 6) | static_cast<unsigned int>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    return true;
}

}  // namespace

ChromiumDriver::ChromiumDriver(ChromiumOptions options) : options_(std::move(options)) {}

// Each call gets a fresh deadline; an empty session_ sends the command to the browser rather than
// to the page.
std::unique_ptr<JsonNode> ChromiumDriver::Call(const std::string& method, const std::string& params,
                                               std::string& error) {
    return pipe_.Call(method, params, session_, std::chrono::steady_clock::now() + options_.timeout, error);
}

bool ChromiumDriver::Start(std::string& error) {
    if (!pipe_.Start(options_, error)) return false;
    // Cleared so that the target commands below go to the browser itself, which is where
    // Target.createTarget and Target.attachToTarget must go.
    session_.clear();
    const auto target = Call("Target.createTarget", "{\"url\":\"about:blank\"}", error);
    const JsonNode* targetId = Member(target.get(), "targetId");
    // A null here covers both a failed call, where error is already set, and an answer without a
    // targetId, which gets its own reason.
    if (targetId == nullptr) {
        if (error.empty()) error = "chromium made no page";
        return false;
    }
    // flatten lets later commands reach the page on the same pipe by carrying a sessionId member,
    // which is what Call adds.
    const auto attached =
        Call("Target.attachToTarget", "{\"targetId\":" + Quoted(targetId->text) + ",\"flatten\":true}", error);
    const JsonNode* sessionId = Member(attached.get(), "sessionId");
    if (sessionId == nullptr) {
        if (error.empty()) error = "chromium gave no session for its page";
        return false;
    }
    session_ = sessionId->text;
    // Page events are sent only once the domain is enabled; without this, WaitForLoad would never
    // see a load event.
    return Call("Page.enable", "{}", error) != nullptr;
}

// Waits for the total to reach one past the count taken before the action: with 2 loads seen
// before, it waits for the third.
bool ChromiumDriver::WaitForLoad(int loadsBefore, std::string& error) {
    return pipe_.WaitForEvents(kLoadEvent, loadsBefore + 1, std::chrono::steady_clock::now() + options_.timeout,
                               error);
}

bool ChromiumDriver::Navigate(const std::string& url, std::string& error) {
    // Taken before the command, so a load that completes while the answer is still being read is
    // counted.
    const int loads = pipe_.Events(kLoadEvent);
    const auto answer = Call("Page.navigate", "{\"url\":" + Quoted(url) + "}", error);
    if (!answer) return false;
    // A load that fails, such as a refused connection, is reported in errorText of an otherwise
    // successful answer, and then no load event is awaited.
    if (const JsonNode* failure = Member(answer.get(), "errorText"); failure != nullptr && !failure->text.empty()) {
        error = "chromium could not open " + url + ": " + failure->text;
        return false;
    }
    return WaitForLoad(loads, error);
}

bool ChromiumDriver::Evaluate(const std::string& expression, std::string& value, std::string& error) {
    // String() turns numbers, undefined and objects into text, which the String type check below
    // requires; returnByValue asks for the value itself rather than a handle to it.
    const auto answer =
        Call("Runtime.evaluate", "{\"expression\":" + Quoted("String(" + expression + ")") + ",\"returnByValue\":true}",
             error);
    if (!answer) return false;
    // A script that throws still gets a successful answer, so the exception has to be checked
    // here.
    if (const JsonNode* exception = Member(answer.get(), "exceptionDetails"); exception != nullptr) {
        error = "the script failed: " + PrintJson(*exception, false);
        return false;
    }
    const JsonNode* result = Member(Member(answer.get(), "result"), "value");
    if (result == nullptr || result->type != JsonType::String) {
        error = "the script gave no text";
        return false;
    }
    value = result->text;
    return true;
}

bool ChromiumDriver::SubmitForm(const std::string& formSelector,
                                const std::vector<std::pair<std::string, std::string>>& fields, std::string& error) {
    std::string list = "[";
    // The first pair opens with '[' and later ones with ",[": {{"user","a"},{"pass","b"}} gives
    // [["user","a"],["pass","b"]].
    for (const auto& [name, value] : fields) list += (list.size() > 1 ? ",[" : "[") + Quoted(name) + "," + Quoted(value) + "]";
    list += "]";
    // The script reports its outcome as text: "sent" once requestSubmit has run, which validates
    // and fires submit as the button would; otherwise the reason it stopped, which becomes the
    // error.
    const std::string script = "(() => { const form = document.querySelector(" + Quoted(formSelector) +
                               "); if (!form) return 'no form matches the selector';"
                               " for (const [name, value] of " + list +
                               ") { const field = form.elements.namedItem(name);"
                               " if (!field) return 'the form has no field ' + name; field.value = value; }"
                               " form.requestSubmit(); return 'sent'; })()";
    // Counted before the script runs, since the submission may load the next page while the answer
    // to Evaluate is still awaited.
    const int loads = pipe_.Events(kLoadEvent);
    std::string outcome;
    if (!Evaluate(script, outcome, error)) return false;
    if (outcome != "sent") {
        error = outcome;
        return false;
    }
    return WaitForLoad(loads, error);
}

bool ChromiumDriver::Dom(std::string& html, std::string& error) {
    return Evaluate("document.documentElement.outerHTML", html, error);
}

bool ChromiumDriver::CurrentUrl(std::string& url, std::string& error) {
    return Evaluate("location.href", url, error);
}

bool ChromiumDriver::AccessibilityTree(std::vector<AccessibleNode>& nodes, std::string& error) {
    if (!Call("Accessibility.enable", "{}", error)) return false;
    const auto tree = Call("Accessibility.getFullAXTree", "{}", error);
    const JsonNode* list = Member(tree.get(), "nodes");
    if (list == nullptr) {
        if (error.empty()) error = "chromium gave no accessibility tree";
        return false;
    }
    nodes.clear();
    // Ignored nodes are skipped; a missing role or name gives an empty string rather than dropping
    // the node.
    for (const auto& node : list->children) {
        const JsonNode* ignored = Member(node.get(), "ignored");
        if (ignored != nullptr && ignored->type == JsonType::True) continue;
        const JsonNode* role = Member(Member(node.get(), "role"), "value");
        const JsonNode* name = Member(Member(node.get(), "name"), "value");
        nodes.push_back({role != nullptr ? role->text : "", name != nullptr ? name->text : ""});
    }
    return true;
}

bool ChromiumDriver::Screenshot(const std::string& pngPath, std::string& error, const std::string& media) {
    // "screen" is sent as an empty media name, which clears the emulation so the page's normal
    // styles apply; other names, such as "print", are emulated.
    if (!Call("Emulation.setEmulatedMedia", "{\"media\":" + Quoted(media == "screen" ? "" : media) + "}", error)) {
        return false;
    }
    std::string heightText;
    // The content's height, not the window's: a short page gives a short picture.
    if (!Evaluate("Math.ceil(document.documentElement.getBoundingClientRect().height)", heightText, error)) {
        return false;
    }
    // A height that is not a number, or is 0, gives 0 from atol and then 1 from the clamp; 20000
    // is cut to 16000.
    const long height = std::clamp(std::atol(heightText.c_str()), 1L, kMaxScreenshotHeight);
    const bool sized = Call("Emulation.setDeviceMetricsOverride",
                            "{\"width\":" + std::to_string(options_.windowWidth) + ",\"height\":" +
                                std::to_string(height) + ",\"deviceScaleFactor\":1,\"mobile\":false}",
                            error) != nullptr;
    // The capture is skipped when sizing failed, but both resets below still run so the page gets
    // back its own size and media; their errors go to a throwaway string, so the first reason
    // stays in error.
    const auto shot = sized ? Call("Page.captureScreenshot", "{\"format\":\"png\"}", error) : nullptr;
    std::string ignored;
    Call("Emulation.clearDeviceMetricsOverride", "{}", ignored);
    Call("Emulation.setEmulatedMedia", "{\"media\":\"\"}", ignored);
    const JsonNode* data = Member(shot.get(), "data");
    if (data == nullptr) {
        if (error.empty()) error = "chromium's screenshot answer has no picture";
        return false;
    }
    std::string png;
    // The decoded bytes must begin with the PNG signature, otherwise nothing is written.
    if (!DecodeBase64(data->text, png) || png.rfind("\x89PNG", 0) != 0) {
        error = "chromium's screenshot is not a PNG";
        return false;
    }
    // Truncates any earlier file; a failure to open or to write both show up as the failed flush.
    std::ofstream file(pngPath, std::ios::binary | std::ios::trunc);
    file << png;
    if (!file.flush()) {
        error = "cannot write " + pngPath;
        return false;
    }
    return true;
}
