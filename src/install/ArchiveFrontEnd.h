// The extraction front end: a command-line style entry, called in-process,
// that extracts a 7z archive with libarchive. It takes the argument vector a
// command line would give ("x", the archive, "-o<folder>", optionally
// "-p<password>" and "-y"), reports through two hooks and returns the exit
// codes the 7-Zip command line documents. "t" instead of "x" reads and checks
// every entry as an extraction would, writing nothing. One switch of its own,
// "-range=<offset>:<size>", reads the archive from those bytes of the file,
// so an archive carried inside a setup package is read where it lies.
//
// Nothing is written outside the output folder: entries with absolute names
// or ".." components, links that lead outside and entries that would be
// written through a link are refused as damaged items.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

inline constexpr int kArchiveExitOk = 0;
inline constexpr int kArchiveExitWarning = 1;
inline constexpr int kArchiveExitFatal = 2;
inline constexpr int kArchiveExitCommandLine = 7;
inline constexpr int kArchiveExitOutOfMemory = 8;
inline constexpr int kArchiveExitStopped = 255;

// Receive the context given to the entry. The error hook gets the codes of
// I7zFileInfoCallback.h; the progress hook the completed percentage (1 to
// 100) as a 64-bit value split into halves, each time it grows.
using ArchiveErrorHook = void (*)(void* context, int code);
using ArchiveProgressHook = void (*)(void* context, std::uint32_t low, std::uint32_t high);

// The entry. argv[0] is the caller's program path and is not read. Either
// hook may be null.
int ArchiveFrontEndMain(int argc, char* argv[], void* context, ArchiveErrorHook errorHook,
                        ArchiveProgressHook progressHook);

// The same entry for an archive held in memory (borrowed for the call): the
// archive argument of the vector only names it in log lines. Nothing is
// written but the extracted entries.
int ArchiveFrontEndMainFromMemory(int argc, char* argv[], const void* data, std::size_t size, void* context,
                                  ArchiveErrorHook errorHook, ArchiveProgressHook progressHook);

class ArchiveFrontEnd {
public:
    ArchiveFrontEnd(void* context, ArchiveErrorHook errorHook, ArchiveProgressHook progressHook);
    int Run(int argc, char* argv[]);
    int RunFromMemory(int argc, char* argv[], const void* data, std::size_t size);

    // The first failure of the run, for a person: the entry (empty when the
    // archive as a whole failed) and why, with the method named when the
    // library cannot decode it.
    struct Failure {
        std::string entry;
        std::string reason;
    };
    bool failed() const { return failed_; }
    const Failure& failure() const { return failure_; }

private:
    friend class BlockExtraction;

    struct CommandLine {
        bool testOnly = false;
        std::string archive;
        const void* memory = nullptr;  // borrowed: the archive held in memory, when not null
        std::size_t memorySize = 0;
        bool hasRange = false;
        std::uint64_t rangeOffset = 0;
        std::uint64_t rangeSize = 0;
        std::string outputFolder = ".";
        std::string password;
    };
    enum class EntryOutcome { Done, Warning, DataError, WriteError, OutOfMemory };
    struct RunState;

    static bool ParseCommandLine(int argc, char* argv[], CommandLine& command);
    int Start(CommandLine& command, int argc, char* argv[]);
    int Extract(const CommandLine& command);
    EntryOutcome ExtractEntry(RunState& run, struct archive_entry* entry);
    EntryOutcome CopyEntryData(RunState& run, const std::string& name);
    void ReportError(int code);
    void ReportProgress(RunState& run);
    void Record(const std::string& entry, const std::string& reason);
    int Fail(int code, int exitCode, const std::string& entry, const std::string& reason);
    static bool NeedsPassword(struct archive* reader, const CommandLine& command);
    int FailArchive(struct archive* reader, const CommandLine& command, const std::string& entry);
    int FailNeedsPassword(RunState& run, const CommandLine& command, const std::string& entry);

    void* context_;
    ArchiveErrorHook errorHook_;
    ArchiveProgressHook progressHook_;
    std::mutex failureMutex_;  // workers of a block extraction record failures at once
    bool failed_ = false;
    Failure failure_;
};
