/*
 * Checks the desktop entry writer piece by piece: how Exec arguments are quoted, how string values
 * are escaped, how web addresses are told from program paths, and which texts count as valid UTF-8
 * without control characters. It then checks the full text for program and link entries, checks
 * that written files pass an external validator, and checks the write itself, which refuses an
 * invalid entry outright and replaces an existing file without leaving anything beside it.
 */
#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

// The flag forces quotes even around a plain path. Without it, quotes appear only where the text
// needs them: when it is empty or holds a space, a quote, a semicolon or a shell character.
TEST(DesktopEntry, ExecArgumentsAreQuotedOnlyWhereNeeded) {
    const struct {
        std::string argument;
        bool always;
        // Inside quotes, each double quote, dollar sign, backtick and backslash gets a backslash
        // in front. A percent sign is doubled whether or not quotes are added, as 50% becomes 50%%
        // and "50% off" becomes "\"50%% off\"".
        std::string quoted;
    } cases[] = {
        {"/opt/Mirvak Serac Studio/Mirvak Serac Studio.exe", true,
         "\"/opt/Mirvak Serac Studio/Mirvak Serac Studio.exe\""},
        {"/opt/plain", true, "\"/opt/plain\""},
        {"--installmode", false, "--installmode"},
        {"", false, "\"\""},
        {"a\"b", false, "\"a\\\"b\""},
        {"$HOME`x`\\y", false, "\"\\$HOME\\`x\\`\\\\y\""},
        {"50%", false, "50%%"},
        {"50% off", false, "\"50%% off\""},
        {"semi;colon", false, "\"semi;colon\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteExecArgument(c.argument, c.always), c.quoted) << c.argument;
    }
}

// Backslash, newline, tab and carriage return each become a two-character escape. A space becomes
// \s only as the first character, as the inner spaces of the second case stay as they are.
TEST(DesktopEntry, StringValuesEscapeBackslashesAndLineBreaks) {
    EXPECT_EQ(EscapeDesktopValue("a\\b\nc\td\re"), "a\\\\b\\nc\\td\\re");
    EXPECT_EQ(EscapeDesktopValue(" lead and inner"), "\\slead and inner");
}

// A web address needs a non-empty scheme at the very start, directly before the ://. An empty
// scheme fails, and so does a path that only holds :// further on.
TEST(DesktopEntry, WebAddressesAreTold) {
    EXPECT_TRUE(IsWebAddress("https://www.example.com/?s=video_client&v=1.0"));
    EXPECT_TRUE(IsWebAddress("http://h/"));
    EXPECT_FALSE(IsWebAddress("/opt/Mirvak Serac Studio/uninstall.exe"));
    EXPECT_FALSE(IsWebAddress("://no-scheme"));
    EXPECT_FALSE(IsWebAddress("/opt/odd://name"));
}

TEST(DesktopEntry, ProgramEntryQuotesTheProgramAndCarriesItsFolder) {
    DesktopEntry entry;
    entry.name = "Mirvak Serac Studio";
    entry.target = "/opt/Mirvak Serac Studio/Mirvak Serac Studio.exe";
    // The arguments are put into Exec as given, after the quoted target, and are not quoted a
    // second time.
    entry.arguments = "--mode \"two words\"";
    entry.workingFolder = "/opt/Mirvak Serac Studio";
    entry.comment = "Mirvak Serac StudioApplication";
    const std::string text = FormatDesktopEntry(entry);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/Mirvak Serac Studio/Mirvak Serac Studio.exe\" --mode \"two words\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Path=/opt/Mirvak Serac Studio\n"), std::string::npos);
    // No icon is set here, so the expected Icon line carries the target path.
    EXPECT_NE(text.find("Icon=/opt/Mirvak Serac Studio/Mirvak Serac Studio.exe\n"), std::string::npos);
    EXPECT_EQ(text.find("URL="), std::string::npos);
}

TEST(DesktopEntry, ABackslashInTheProgramPathIsEscapedTwice) {
    DesktopEntry entry;
    entry.name = "n";
    // The target holds a single backslash. The expected Exec line in the file holds four, which
    // the C++ literal below writes as eight.
    entry.target = "/opt/odd\\name";
    // Quoting turns \ into \\, the string escape then doubles both.
    EXPECT_NE(FormatDesktopEntry(entry).find("Exec=\"/opt/odd\\\\\\\\name\"\n"), std::string::npos);
}

TEST(DesktopEntry, WebAddressBecomesALinkWithoutProgramKeys) {
    DesktopEntry entry;
    entry.name = "Mirvak Serac Studio Online";
    entry.target = "https://www.example.com/?s=video_client&ad=video_client&v=1.0.1.2";
    const std::string text = FormatDesktopEntry(entry);
    EXPECT_NE(text.find("Type=Link\n"), std::string::npos);
    EXPECT_NE(text.find("URL=https://www.example.com/?s=video_client&ad=video_client&v=1.0.1.2\n"),
              std::string::npos);
    // A link entry carries only URL: neither the program keys Exec nor Path appear.
    EXPECT_EQ(text.find("Exec="), std::string::npos);
    EXPECT_EQ(text.find("Path="), std::string::npos);
}

// The validator that desktops use agrees that the files are well formed,
// also with texts that need every kind of escape.
TEST(DesktopEntry, WrittenFilesPassTheDesktopFileValidator) {
    const std::string validator = FindProgramInPath("desktop-file-validate");
    // An empty result means the validator was not found on the PATH, so the test is skipped rather
    // than failed.
    if (validator.empty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils); "
                        "the validity check is skipped";
    }
    TempDir dir;
    DesktopEntry program;
    // The leading space, the quotes, the percent sign, the dollar sign, the line break and the
    // backslash spread over these fields each need their own escape.
    program.name = " Mirvak \"Serac\" Studio";
    program.target = "/opt/Mirvak Serac Studio/Mirvak Serac Studio.exe";
    program.arguments = "--mode \"100% sure\" $x";
    program.workingFolder = "/opt/Mirvak Serac Studio";
    program.comment = "line one\nline two \\ end";
    DesktopEntry link;
    link.name = "Mirvak Serac Studio Online";
    link.target = "https://www.example.com/?s=video_client&ad=video_client&v=1.0";
    link.comment = "Mirvak Serac StudioHomepage";

    const struct {
        const char* file;
        const DesktopEntry* entry;
    } files[] = {{"program entry.desktop", &program}, {"web link.desktop", &link}};
    for (const auto& f : files) {
        const std::string path = dir.Path(f.file);
        ASSERT_TRUE(WriteDesktopEntry(path, *f.entry, 0644));
        // On a nonzero exit status the written text is printed, to show what the validator
        // refused.
        EXPECT_EQ(RunProgram(validator, {path}, {}), 0) << TempDir::ReadFile(path);
    }
}

// Tab, newline, DEL, C1 controls and an embedded NUL are refused like other control characters.
// Overlong forms, surrogates, values above U+10FFFF, a leading continuation byte and a cut
// sequence are refused as bad UTF-8. The NUL case passes its length of 7 explicitly, since a bare
// literal would end the string at the NUL.
TEST(DesktopEntry, TextsMustBeValidUtf8WithoutControlCharacters) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"/opt/Mirvak Serac Studio", true},
        {"/opt/Programme/\xc3\x9c" "bersicht", true},           // Ü
        {"/opt/\xe8\xbd\xaf\xe4\xbb\xb6", true},           // CJK
        {"/opt/\xf0\x9f\x8e\xa8 art", true},                // U+1F3A8
        {"/opt/\xef\xbf\xbf", true},                         // U+FFFF
        {"/opt/a\x01b", false},
        {"/opt/a\tb", false},
        {"/opt/a\nb", false},
        {"/opt/a\x7f", false},
        {"/opt/a\xc2\x85", false},                            // C1 NEL
        {"/opt/\xff", false},
        {"/opt/\x80", false},                                  // a continuation byte first
        {"/opt/\xc0\xaf", false},                             // overlong "/"
        {"/opt/\xe0\x80\xaf", false},                         // overlong "/"
        {"/opt/\xed\xa0\x80", false},                         // surrogate
        {"/opt/\xf4\x90\x80\x80", false},                     // above U+10FFFF
        {"/opt/\xe8\xbd", false},                              // cut short
        {std::string("/opt/a\0b", 7), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidDesktopText(c.text), c.valid) << c.text;
    }
}

// An entry that would not be valid is not written at all: no file, no
// temporary beside it. Names and comments may hold line breaks and tabs.
TEST(DesktopEntry, InvalidEntriesAreRefusedAndNothingIsWritten) {
    TempDir dir;
    DesktopEntry base;
    base.name = "Mirvak Serac Studio";
    base.target = "/opt/Serac Studio/Mirvak Serac Studio.exe";
    base.workingFolder = "/opt/Serac Studio";
    const struct {
        const char* label;
        // A pointer to member lets one loop overwrite a different field on a fresh copy of base
        // for each case.
        std::string DesktopEntry::*field;
        std::string value;
        bool written;
    } cases[] = {
        {"target", &DesktopEntry::target, "/opt/Serac\x01Studio/p.exe", false},
        {"working folder", &DesktopEntry::workingFolder, "/opt/\xff\xfe", false},
        {"arguments", &DesktopEntry::arguments, "--x \"a\tb\"", false},
        {"icon", &DesktopEntry::icon, "/opt/i\ncon.png", false},
        {"name", &DesktopEntry::name, "Serac\xc3", false},
        {"comment with a control character", &DesktopEntry::comment, "a\x1b[0m", false},
        {"comment on two lines", &DesktopEntry::comment, "line one\nline\ttwo", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DesktopEntry entry = base;
        entry.*c.field = c.value;
        const std::string path = dir.Path(std::string(c.label) + ".desktop");
        EXPECT_EQ(WriteDesktopEntry(path, entry, 0644), c.written);
        struct stat info {};
        // Whether stat finds the path tells whether a file was left there.
        EXPECT_EQ(stat(path.c_str(), &info) == 0, c.written);
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir.path())) ++files;
    // Only the two-line comment case was written, so a count of one shows that the refused writes
    // left neither a file nor a temporary.
    EXPECT_EQ(files, 1u);
}

TEST(DesktopEntry, WritingReplacesTheFileAndLeavesNoTemporaryBehind) {
    TempDir dir;
    // The file already exists with other content, so the write has to replace it.
    const std::string path = dir.WriteFile("apps/link.desktop", "old");
    DesktopEntry entry;
    entry.name = "n";
    entry.target = "/bin/true";
    ASSERT_TRUE(WriteDesktopEntry(path, entry, 0755));
    EXPECT_EQ(TempDir::ReadFile(path), FormatDesktopEntry(entry));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mode passed to the write is the one the file ends up with.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    std::size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir.Path("apps"))) {
        (void)item;
        ++files;
    }
    EXPECT_EQ(files, 1u);

    // The parent folder does not exist; the write fails instead of creating it.
    EXPECT_FALSE(WriteDesktopEntry(dir.Path("missing/link.desktop"), entry, 0644));
}

}  // namespace
