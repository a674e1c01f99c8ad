// Extraction of an archive of several solid blocks on several cores. Each
// worker opens the archive on its own, passes over the entries before its
// job (the library does not decode what is only passed over) and extracts
// the job's entries with the front end's own per-entry rules: the same
// path and link checks, modes, removal of a file whose data failed, log
// lines and result codes as a run of one entry after another. The calling
// thread makes the folders that come before all data, reports the progress
// of all workers as one growing stream, and reports the errors once every
// worker has ended.
//
// A job is a whole block, decoded by the library, or a part of a block,
// decoded by the worker itself from an LZMA2 reset point (Lzma2Piece); the
// entries, their checks and their writing are the same either way.
// Which archives take this route and which worker takes which entries is
// BlockPlan's choice; everything else is extracted one entry after another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "install/ArchiveFrontEnd.h"
#include "install/ArchiveRunState.h"
#include "install/BlockPlan.h"

class BlockExtraction {
public:
    // lead is the caller's run: its source is open and its root resolved.
    BlockExtraction(ArchiveFrontEnd& frontEnd, const ArchiveFrontEnd::CommandLine& command,
                    ArchiveFrontEnd::RunState& lead);

    // Reads the archive's layout; true when it takes this route: its blocks
    // can be shared out and the library reads the entries the header lists.
    bool Plan();
    // Extracts; the front end's exit code.
    int Run();

private:
    struct Result {
        std::vector<int> errors;  // error codes in the order they arose
        bool warnings = false;
        bool archiveErrors = false;
        bool wroteData = false;
        bool reachedEnd = false;
        ArchiveFrontEnd::EntryOutcome stop = ArchiveFrontEnd::EntryOutcome::Done;
    };

    // Opens run's reader (and its own view of the archive when ownSource);
    // report: a failure is logged and recorded as the run's.
    bool Open(ArchiveFrontEnd::RunState& run, bool ownSource, bool report);
    // Whether the library hands out the entries of the layout, name by name.
    bool LibraryAgrees();
    void Walk(ArchiveFrontEnd::RunState& run, std::size_t begin, std::size_t end, Result& result);
    void RunJob(const BlockPlan::Job& job, Result& result);
    void RunWorkers(std::vector<Result>& results);
    void ReportProgress();

    ArchiveFrontEnd& frontEnd_;
    const ArchiveFrontEnd::CommandLine& command_;
    ArchiveFrontEnd::RunState& lead_;
    BlockPlan plan_;
    std::unique_ptr<SharedProgress> progress_;
    std::atomic<bool> stop_{false};
};
