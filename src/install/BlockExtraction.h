// Extraction of an archive of several solid blocks on several cores. Each
// worker opens the archive on its own, passes over the entries before its
// block (the library does not decode what is only passed over) and extracts
// the block's entries with the front end's own per-entry rules: the same
// path and link checks, modes, removal of a file whose data failed, log
// lines and result codes as a run of one entry after another. The calling
// thread makes the folders that come before all data, reports the progress
// of all workers as one growing stream, and reports the errors once every
// worker has ended.
//
// Only archives of at least kMinimumSize bytes of data (below it, starting
// workers costs more than they save) whose result cannot depend on the
// order of their entries take this route: every folder entry comes before
// the first entry with data, links are placed so that workers decode little
// twice (the library reads a link's target when it passes over it, and
// decodes all it passes over from then on), no name repeats and nothing
// lies below an entry that is not a folder. Everything else is extracted
// one entry after another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "install/ArchiveFrontEnd.h"
#include "install/ArchiveRunState.h"
#include "install/SevenZipLayout.h"

class BlockExtraction {
public:
    // lead is the caller's run: its source is open and its root resolved.
    BlockExtraction(ArchiveFrontEnd& frontEnd, const ArchiveFrontEnd::CommandLine& command,
                    ArchiveFrontEnd::RunState& lead);

    static constexpr std::uint64_t kMinimumSize = std::uint64_t{8} << 20;

    // Reads the archive's layout; true when it takes this route.
    bool Plan();
    // Extracts; the front end's exit code.
    int Run();

    // How many workers extract blocks: no more than the cores this process
    // may run on, the blocks, and what a quarter of the machine's memory
    // holds at one block dictionary (and buffers) per worker.
    static unsigned WorkerLimit(std::uint64_t dictionary, std::size_t blocks);

private:
    struct Job {
        std::size_t begin = 0;  // entry indices
        std::size_t end = 0;
    };
    struct Result {
        std::vector<int> errors;  // error codes in the order they arose
        bool warnings = false;
        bool archiveErrors = false;
        bool wroteData = false;
        bool reachedEnd = false;
        ArchiveFrontEnd::EntryOutcome stop = ArchiveFrontEnd::EntryOutcome::Done;
    };

    bool OrderIndependent() const;
    bool Open(ArchiveFrontEnd::RunState& run, bool ownSource);
    void Walk(ArchiveFrontEnd::RunState& run, std::size_t begin, std::size_t end, Result& result);
    void RunJob(const Job& job, Result& result);
    void RunWorkers(std::vector<Result>& results);
    void ReportProgress();

    ArchiveFrontEnd& frontEnd_;
    const ArchiveFrontEnd::CommandLine& command_;
    ArchiveFrontEnd::RunState& lead_;
    SevenZipLayout layout_;
    std::vector<Job> jobs_;
    std::size_t firstData_ = 0;
    std::uint64_t totalSize_ = 0;
    unsigned workers_ = 1;
    std::unique_ptr<SharedProgress> progress_;
    std::atomic<bool> stop_{false};
};
