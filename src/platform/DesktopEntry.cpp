/*
 * Turns a DesktopEntry into the text of a freedesktop desktop entry file, writes it, and can mark
 * a written file trusted through gio. IsValidText rejects malformed UTF-8 and control characters.
 * Formatting then escapes each value with EscapeDesktopValue and builds the Exec line from
 * QuoteExecArgument. A target that looks like a web address gives a Link entry with a URL key; any
 * other target gives an Application entry with Exec. WriteDesktopEntry validates before
 * formatting, so text that fails the checks is never formatted or written.
 */
#include "platform/DesktopEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/FileIo.h"

namespace platform {
namespace {

// gio answers at once, or after its D-Bus call times out (25 s); the trust is
// a convenience that must not hold the installation that long.
constexpr std::uint32_t kTrustTimeoutMs = 5000;

// Characters that make an Exec argument need quoting.
constexpr const char* kReservedExecCharacters = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

bool IsWebAddress(const std::string& target) {
    const std::size_t colon = target.find("://");
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) {
            return false;
        }
    }
    return true;
}

std::string QuoteExecArgument(const std::string& argument, bool alwaysQuote) {
    // Quoting is forced for the target, for an empty argument and for any reserved character.
    // Inside quotes a backslash is put before ", `, $ and \. A % is doubled whether quoted or not,
    // because Exec expands % field codes, so a b%c becomes "a b%%c".
    const bool quote = alwaysQuote || argument.empty() ||
                       argument.find_first_of(kReservedExecCharacters) != std::string::npos;
    std::string out;
    if (quote) {
        out += '"';
    }
    for (const char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            out += '\\';
        }
        if (c == '%') {
            out += '%';
        }
        out += c;
    }
    if (quote) {
        out += '"';
    }
    return out;
}

std::string EscapeDesktopValue(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // Only a leading space is written as \s, because leading whitespace of a value is dropped
        // when the file is read back; " a b" becomes "\sa b".
        case ' ': out += (i == 0) ? "\\s" : " "; break;
        default: out += c; break;
        }
    }
    return out;
}

namespace {

// Tab, line feed and carriage return have escapes in plain values (a name, a
// comment), but not inside a quoted Exec argument or a path.
bool IsValidText(const std::string& text, bool allowEscapedControls) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        // In ASCII, C0 controls and DEL are refused; tab, line feed and carriage return pass only
        // when allowed, and EscapeDesktopValue then writes them as \t, \n and \r.
        if (lead < 0x80) {
            const bool escaped = lead == '\t' || lead == '\n' || lead == '\r';
            if ((lead < 0x20 && !(allowEscapedControls && escaped)) || lead == 0x7F) {
                return false;
            }
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // The lead byte fixes the sequence length and supplies its payload bits; C0 and C1 leads
        // are refused because they can only encode code points below U+0080.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;  // a continuation byte first, an overlong two-byte lead, or beyond U+10FFFF
        }
        if (size - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (bytes[i + k] & 0x3Fu);
        }
        // The checks run on the assembled value: E0 80 80 decodes to 0, below 0x800, so it is
        // overlong; ED A0 80 decodes to U+D800, a surrogate; F4 90 80 80 decodes to 0x110000,
        // beyond U+10FFFF.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        // C1 control characters are as unwelcome as the C0 ones.
        if (overlong || surrogate || code > 0x10FFFF || (code >= 0x80 && code <= 0x9F)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

bool IsValidDesktopText(const std::string& text) {
    return IsValidText(text, false);
}

bool IsValidDesktopEntry(const DesktopEntry& entry) {
    // These values go into Exec, Path, Icon and similar keys, so none of them may hold even a tab
    // or a line break; only the name and the comment may.
    for (const std::string* text : {&entry.target, &entry.arguments, &entry.workingFolder, &entry.icon,
                                    &entry.startupWmClass, &entry.categories, &entry.keywords}) {
        if (!IsValidText(*text, false)) {
            return false;
        }
    }
    return IsValidText(entry.name, true) && IsValidText(entry.comment, true);
}

std::string FormatDesktopEntry(const DesktopEntry& entry) {
    const bool link = IsWebAddress(entry.target);
    std::string text = "[Desktop Entry]\n";
    text += link ? "Type=Link\n" : "Type=Application\n";
    text += "Version=1.0\n";
    text += "Name=" + EscapeDesktopValue(entry.name) + "\n";
    if (!entry.comment.empty()) {
        text += "Comment=" + EscapeDesktopValue(entry.comment) + "\n";
    }
    // Without an icon, a link uses the generic text-html icon and an application uses its own
    // target path.
    const std::string icon = !entry.icon.empty() ? entry.icon : (link ? std::string("text-html") : entry.target);
    text += "Icon=" + EscapeDesktopValue(icon) + "\n";
    if (link) {
        text += "URL=" + EscapeDesktopValue(entry.target) + "\n";
        // A link entry stops here, so Exec, Path, Terminal and the program keys are never written
        // for it.
        return text;
    }
    // The quoting rules are applied first, then the value's own escapes, so a
    // backslash in a path ends up doubled twice.
    std::string exec = QuoteExecArgument(entry.target, true);
    for (const std::string& argument : SplitCommandLine(entry.arguments)) {
        exec += " " + QuoteExecArgument(argument, false);
    }
    text += "Exec=" + EscapeDesktopValue(exec) + "\n";
    if (!entry.workingFolder.empty()) {
        text += "Path=" + EscapeDesktopValue(entry.workingFolder) + "\n";
    }
    text += "Terminal=false\n";
    if (!entry.startupWmClass.empty()) {
        text += "StartupWMClass=" + EscapeDesktopValue(entry.startupWmClass) + "\n";
    }
    if (!entry.categories.empty()) {
        text += "Categories=" + EscapeDesktopValue(entry.categories) + "\n";
    }
    if (!entry.keywords.empty()) {
        text += "Keywords=" + EscapeDesktopValue(entry.keywords) + "\n";
    }
    return text;
}

bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry, unsigned mode) {
    // This check repeats the one in CreateShortcut, so any other caller also cannot write an entry
    // that fails it; errno is set to EINVAL to explain the false return.
    if (!IsValidDesktopEntry(entry)) {
        errno = EINVAL;
        return false;
    }
    const std::string text = FormatDesktopEntry(entry);
    return ReplaceFileContents(path, text.data(), text.size(), mode);
}

bool MarkDesktopEntryTrusted(const std::string& path) {
    const std::string gio = FindProgramInPath("gio");
    if (gio.empty()) {
        return false;
    }
    ChildProcess child;
    int error = 0;
    if (!child.Start(gio, {"set", path, "metadata::trusted", "true"}, std::string(), error)) {
        return false;
    }
    // A gio run that does not finish within 5 s is killed and counts as a failure; otherwise only
    // exit code 0 means the metadata was set.
    if (!child.WaitFor(kTrustTimeoutMs)) {
        child.Kill();
        return false;
    }
    return child.GetExitCode() == 0;
}

}  // namespace platform
