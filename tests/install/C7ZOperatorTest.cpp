/*
 * Tests the 7z extractor through both of its entry points, a file path and an in-memory buffer.
 * Each test checks the return value, the error text, the (kind, value, reserved) events sent to
 * the notify callback and lastError(). TMPDIR points at a private folder for each test, so any
 * temporary file the extractor leaves behind can be seen afterwards. A failure on a missing or
 * damaged archive reports kind 101 codes ending in 263. A success reports kind 100 progress ending
 * at 100 and no kind 101 at all.
 */
#include "install/C7ZOperator.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ArchiveFixture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Names in the folder other than "." and "..". The list is also empty when the folder cannot be
// opened, so a missing folder passes the emptiness checks too.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// A temporary folder of the test's own, so that what the extractor leaves
// behind there can be seen.
struct TempSandbox {
    TempDir dir;
    TempDir temp;
    // Members are built in declaration order, so temp exists before TMPDIR points at it. TMPDIR is
    // also restored before temp is removed.
    ScopedEnv tmpdir{"TMPDIR", temp.path()};
};

TEST(C7ZOperator, MissingArchiveFile) {
    TempSandbox sandbox;
    EventLog log;
    C7ZOperator extractor;
    extractor.SetNotify(log.Notify());
    std::string errorText;
    const std::string missing = sandbox.dir.Path("missing.7z");
    EXPECT_FALSE(extractor.ExtractFile(missing, sandbox.dir.Path("out"), "", errorText));
    EXPECT_EQ(errorText, "File path not exists : " + missing);
    // Exactly one event is expected: the missing file gives a single kind 101 report of 263 and no
    // progress.
    EXPECT_EQ(log.events, (std::vector<std::tuple<int, int, int>>{{101, 263, 0}}));
    EXPECT_EQ(extractor.lastError(), 263);
}

TEST(C7ZOperator, DamagedItemThenArchiveErrorThenRunnerError) {
    TempSandbox sandbox;
    std::string archive = Make7z({FileItem("a.txt", TextBytes(1 << 20))}, "lzma2");
    // XORs the 100 bytes from offset 1000 with a fixed mask. The same damaged bytes feed both
    // routes below.
    for (std::size_t i = 1000; i < 1100; ++i) archive[i] = static_cast<char>(archive[i] ^ 0x5A);
    const std::string path = sandbox.dir.WriteFile("damaged.7z", archive);

    // The damaged archive goes once through ExtractFile and once through ExtractBuffer. Both must
    // fail with the same text and the same three codes in that order.
    for (const bool fromBuffer : {false, true}) {
        EventLog log;
        C7ZOperator extractor;
        extractor.SetNotify(log.Notify());
        std::string errorText;
        const bool extracted =
            fromBuffer ? extractor.ExtractBuffer(archive.data(), archive.size(), sandbox.dir.Path("out"), "", errorText, true)
                       : extractor.ExtractFile(path, sandbox.dir.Path("out"), "", errorText);
        EXPECT_FALSE(extracted);
        EXPECT_EQ(errorText, "Read 7z file error");
        const std::vector<int> errors = log.ValuesOf(101);
        EXPECT_EQ(errors, (std::vector<int>{261, 262, 263})) << fromBuffer;
        EXPECT_EQ(extractor.lastError(), 263);
        EXPECT_TRUE(FolderEntries(sandbox.temp.path()).empty()) << "a failed buffer run leaves nothing behind";
    }
}

// The buffer is extracted where it lies: nothing is written to the temporary
// folder, whatever the flag says, so nothing can be left there either.
TEST(C7ZOperator, BufferExtractionWritesNoTemporaryArchive) {
    const std::vector<ArchiveItem> items = SampleProductItems();
    const std::string archive = Make7z(items, "lzma2");
    for (const bool removeTemporary : {true, false}) {
        TempSandbox sandbox;
        EventLog log;
        bool temporaryEmpty = true;
        C7ZOperator extractor;
        // Looks at the temporary folder on every notification. A file that existed only while the
        // extraction ran would still turn temporaryEmpty false.
        extractor.SetNotify([&](int kind, int value, int reserved) {
            log.events.emplace_back(kind, value, reserved);
            temporaryEmpty = temporaryEmpty && FolderEntries(sandbox.temp.path()).empty();
        });
        std::string errorText;
        ASSERT_TRUE(extractor.ExtractBuffer(archive.data(), archive.size(), sandbox.dir.Path("out"), "", errorText,
                                            removeTemporary));
        EXPECT_EQ(CompareExtracted(sandbox.dir.Path("out"), items), std::vector<std::string>{});
        EXPECT_TRUE(log.ValuesOf(101).empty());
        const std::vector<int> progress = log.ValuesOf(100);
        // At least two progress values are needed, so progress was reported before the final 100.
        ASSERT_GT(progress.size(), 1u);
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(temporaryEmpty);
        EXPECT_TRUE(FolderEntries(sandbox.temp.path()).empty());
    }
}

// A null buffer and an empty output folder are both refused before anything is reported: errorText
// keeps its sentinel and no event is sent.
TEST(C7ZOperator, MissingBufferOrFolderIsRefusedSilently) {
    TempSandbox sandbox;
    EventLog log;
    C7ZOperator extractor;
    extractor.SetNotify(log.Notify());
    std::string errorText = "unchanged";
    const char byte = 0;
    EXPECT_FALSE(extractor.ExtractBuffer(nullptr, 10, sandbox.dir.Path("out"), "", errorText, true));
    EXPECT_FALSE(extractor.ExtractBuffer(&byte, 1, "", "", errorText, true));
    EXPECT_EQ(errorText, "unchanged");
    EXPECT_TRUE(log.events.empty());
}

}  // namespace
