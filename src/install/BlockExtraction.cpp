/*
 * Extracts a 7z archive with several worker threads, each running its own reader and writer over
 * the same archive, after a plan splits the entries into jobs by block. Run relies on the plan
 * that Plan built: the lead run state first writes the entries before the first data, then
 * RunWorkers starts threads that take jobs in plan_.order() from a shared counter while the
 * calling thread turns the shared byte count into percent callbacks. Each worker opens the archive
 * afresh and calls Walk, which reads every header from the start and extracts only its job's
 * range, taking a split block's data from an Lzma2Piece. Per-job results are merged into one exit
 * code, with memory and write failures ranking above archive errors and those above warnings;
 * stop_ is the one flag all threads share to cut the run short.
 */
#include "install/BlockExtraction.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/log/ILog.h"
#include "install/ArchiveRunState.h"
#include "install/I7zFileInfoCallback.h"
#include "install/Lzma2Piece.h"
#include "install/Utf8LocaleScope.h"

namespace {

// How often the calling thread looks at the workers' progress.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Only slashes are stripped and a lone "/" is kept, so folder names stored with or without a
// trailing slash compare equal.
std::string WithoutTrailingSlash(std::string name) {
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    return name;
}

// Whether the library's name of an entry is the header's, as read here.
bool SameName(const char* stored, const std::string& expected) {
    // A null name from the library never matches.
    return stored != nullptr && WithoutTrailingSlash(stored) == WithoutTrailingSlash(expected);
}

const char* ErrorText(archive* handle) {
    const char* text = archive_error_string(handle);
    return text ? text : "unknown error";
}

}  // namespace

BlockExtraction::BlockExtraction(ArchiveFrontEnd& frontEnd, const ArchiveFrontEnd::CommandLine& command,
                                 ArchiveFrontEnd::RunState& lead)
    : frontEnd_(frontEnd), command_(command), lead_(lead), progress_(std::make_unique<SharedProgress>()) {}

bool BlockExtraction::Plan() {
    // The plan reads the header through the lead's source at explicit offsets, leaving the
    // library's cursor untouched.
    const auto read = [this](std::uint64_t offset, std::size_t size, std::string& out) {
        return lead_.source.ReadAt(offset, size, out);
    };
    if (!plan_.Make(lead_.source.size(), read)) {
        return false;
    }
    // The plan gives workers entries by their place in the header as read
    // here; the workers meet them as the library reads them. An archive the
    // two read otherwise (a name the library cannot convert, say) would
    // fail half-way on this route, and is extracted one entry after another.
    if (!LibraryAgrees()) {
        LogPrintf("Extract one entry after another: the library reads the entries otherwise than the header.\n");
        return false;
    }
    // A hundredth of the total plus one keeps the step above zero; for 1,000,000 bytes the workers
    // wake the reporter every 10,001 bytes.
    progress_->step = plan_.totalSize() / 100 + 1;
    std::size_t parts = 0;
    std::size_t cutBlocks = 0;
    for (std::size_t i = 0; i < plan_.jobs().size(); ++i) {
        const BlockPlan::Job& job = plan_.jobs()[i];
        parts += job.part ? 1 : 0;
        // Given that a cut block's parts sit next to each other in jobs, each cut block is counted
        // at its first part: jobs (block 0 whole, block 1 part, block 1 part, block 2 whole) give
        // parts 2 and cutBlocks 1, and 4 - 2 + 1 = 3 blocks are logged.
        cutBlocks += job.part && (i == 0 || plan_.jobs()[i - 1].block != job.block) ? 1 : 0;
    }
    LogPrintf("Extract %zu blocks on %u workers (%zu of them in %zu parts).\n",
              plan_.jobs().size() - parts + cutBlocks, plan_.workers(), cutBlocks, parts);
    return true;
}

bool BlockExtraction::Open(ArchiveFrontEnd::RunState& run, bool ownSource, bool report) {
    // ownSource is false only for the lead, whose source is already open (Plan read the header
    // through it); workers and the trial run open their own, so each reader has its own cursor and
    // buffer.
    if (ownSource) {
        if (command_.memory != nullptr) {
            run.source.OpenMemory(command_.memory, command_.memorySize, kReadBlockSize);
        } else if (run.source.Open(command_.archive, command_.hasRange, command_.rangeOffset, command_.rangeSize,
                                   kReadBlockSize) != ArchiveSource::OpenResult::Opened) {
            // report is false for the trial run in LibraryAgrees, so its failure records nothing
            // against the extraction and only sends the archive down the one-by-one path.
            if (report) {
                LogPrintf("Extract error : cannot open the archive %s.\n", command_.archive.c_str());
                frontEnd_.Record(std::string(), "cannot open the archive");
            }
            return false;
        }
    }
    run.reader.reset(archive_read_new());
    // A test run gets no disk writer, so its writer stays null and no options or close apply to
    // it.
    if (!run.testOnly) {
        run.writer.reset(archive_write_disk_new());
    }
    if (!run.reader || (!run.testOnly && !run.writer)) {
        if (report) frontEnd_.Record(std::string(), "out of memory");
        return false;
    }
    // Only the 7z format is enabled, so any other archive fails at archive_read_open1.
    archive_read_support_format_7zip(run.reader.get());
    run.source.AttachTo(run.reader.get());
    if (archive_read_open1(run.reader.get()) != ARCHIVE_OK) {
        if (report) {
            LogPrintf("Extract error : %s : %s.\n", command_.archive.c_str(), ErrorText(run.reader.get()));
            frontEnd_.Record(std::string(), ErrorText(run.reader.get()));
        }
        return false;
    }
    if (run.writer) {
        archive_write_disk_set_options(run.writer.get(), kDiskOptions);
    }
    return true;
}

bool BlockExtraction::LibraryAgrees() {
    // A throwaway test-only reader walks every header and must match the plan's entries one for
    // one, in order, with nothing after the last.
    ArchiveFrontEnd::RunState run;
    run.testOnly = true;
    if (!Open(run, true, false)) {
        return false;
    }
    archive* reader = run.reader.get();
    archive_entry* entry = nullptr;
    for (const SevenZipLayout::Entry& expected : plan_.layout().entries()) {
        const int status = archive_read_next_header(reader, &entry);
        // ARCHIVE_WARN is accepted; only worse statuses, or running out of entries early, fail.
        if (status == ARCHIVE_EOF || status < ARCHIVE_WARN ||
            !SameName(archive_entry_pathname_utf8(entry), expected.name)) {
            return false;
        }
    }
    return archive_read_next_header(reader, &entry) == ARCHIVE_EOF;
}

void BlockExtraction::Walk(ArchiveFrontEnd::RunState& run, std::size_t begin, std::size_t end, Result& result) {
    using Outcome = ArchiveFrontEnd::EntryOutcome;
    archive* reader = run.reader.get();
    const std::vector<SevenZipLayout::Entry>& entries = plan_.layout().entries();
    // The library meets entries only in order, so every reader reads the headers from the first
    // one on; the loop runs up to end, not from begin.
    for (std::size_t index = 0; index < end; ++index) {
        if (stop_.load()) {
            return;
        }
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF || status < ARCHIVE_WARN) {
            const char* why = status == ARCHIVE_EOF ? "the archive ends before its last entry" : ErrorText(reader);
            LogPrintf("Extract error : %s : %s.\n", command_.archive.c_str(), why);
            frontEnd_.Record(std::string(), why);
            result.archiveErrors = true;
            return;
        }
        if (index < begin) {
            continue;  // passed over: the library decodes nothing for it
        }
        // Select runs before ExtractEntry so the piece hands out this entry's bytes.
        if (run.piece != nullptr) {
            run.piece->Select(entries[index]);
        }
        result.warnings = result.warnings || status == ARCHIVE_WARN;
        const char* stored = archive_entry_pathname_utf8(entry);
        // A mismatch ends only this worker with an archive error; stop_ is left alone, so the
        // other workers go on.
        if (!SameName(stored, entries[index].name)) {
            LogPrintf("Extract error : %s : entry %zu differs from the header.\n", command_.archive.c_str(), index);
            frontEnd_.Record(stored ? stored : "", "the entries differ from the archive's header");
            result.archiveErrors = true;
            return;
        }
        const Outcome outcome = frontEnd_.ExtractEntry(run, entry);
        switch (outcome) {
        case Outcome::Done: break;
        case Outcome::Warning: result.warnings = true; break;
        // A data error is recorded and the walk continues with the next entry.
        case Outcome::DataError:
            result.errors.push_back(kExtractErrorData);
            result.archiveErrors = true;
            break;
        case Outcome::WriteError:
        case Outcome::OutOfMemory:
            // Every worker stops: the run ends as one of one entry after
            // another does at its first write failure.
            result.stop = outcome;
            stop_ = true;
            return;
        }
    }
    // Reached only when the walk returned nowhere early; true when its range ended at the last
    // entry, which Run checks on the last result before sending 100.
    result.reachedEnd = end == entries.size();
}

void BlockExtraction::RunJob(const BlockPlan::Job& job, Result& result) {
    Utf8LocaleScope utf8;  // names are handed out in the thread's multi-byte form
    ArchiveFrontEnd::RunState run;
    // A worker copies the lead's mode and root but starts with checkedFolder empty, so it checks
    // its first folder itself.
    run.testOnly = lead_.testOnly;
    run.root = lead_.root;
    run.shared = progress_.get();
    if (!Open(run, true, true)) {
        result.archiveErrors = true;
        return;
    }
    std::unique_ptr<Lzma2Piece> piece;
    if (job.part) {
        // Only a job that is one part of a split block gets a piece, built over that block and its
        // reset points.
        piece = std::make_unique<Lzma2Piece>(run.source, plan_.layout().blocks()[job.block],
                                             plan_.resetPoints(job.block));
        run.piece = piece.get();
    }
    Walk(run, job.begin, job.end, result);
    // A failed close is a warning, not an error.
    if (run.writer && archive_write_close(run.writer.get()) != ARCHIVE_OK) {
        result.warnings = true;
    }
    result.wroteData = run.wroteData;
}

void BlockExtraction::RunWorkers(std::vector<Result>& results) {
    // Each fetch-and-increment of next gives one thread a position in plan_.order() that no other
    // thread gets, and each job writes only its own results slot, so results needs no lock.
    std::atomic<std::size_t> next{0};
    unsigned running = 0;  // guarded by the progress mutex
    const auto work = [&] {
        // A worker stops taking jobs once stop_ is set; the job it is in checks stop_ per entry in
        // Walk.
        for (std::size_t taken = next++; taken < plan_.order().size() && !stop_.load(); taken = next++) {
            const std::size_t job = plan_.order()[taken];
            RunJob(plan_.jobs()[job], results[job]);
        }
        std::lock_guard<std::mutex> lock(progress_->mutex);
        --running;
        progress_->changed.notify_all();
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < plan_.workers(); ++i) {
        // The lock is held across the start and the increment, so a thread that finishes at once
        // cannot decrement running before it was counted.
        std::lock_guard<std::mutex> lock(progress_->mutex);
        try {
            threads.emplace_back(work);
            ++running;
        } catch (const std::system_error&) {
            break;  // the threads that did start take every block
        }
    }
    // If no thread could start, the calling thread does every job itself; running set to 1 lets
    // work's decrement bring it to 0, and the loop below is then skipped.
    if (threads.empty()) {
        running = 1;
        work();
    }
    // Only this thread calls the hooks, as in a run of one entry after
    // another; the workers wake it each time another percent is written.
    std::unique_lock<std::mutex> lock(progress_->mutex);
    // wait_for returns on a notify from Add or from a finishing worker, or after at most 100 ms;
    // the lock is dropped around ReportProgress so workers are not held up by the hook.
    while (running > 0) {
        progress_->changed.wait_for(lock, kProgressInterval);
        lock.unlock();
        ReportProgress();
        lock.lock();
    }
    lock.unlock();
    // Joined only after every worker has taken its last job and counted itself out.
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void BlockExtraction::ReportProgress() {
    const std::uint64_t totalSize = plan_.totalSize();
    // An empty plan or no hook sends nothing.
    if (totalSize == 0 || frontEnd_.progressHook_ == nullptr) {
        return;
    }
    const std::uint64_t written = std::min(progress_->written.load(), totalSize);
    // Whole percents from the written bytes; 100 is sent once the last entry is written.
    const auto percent = static_cast<unsigned>(std::min<std::uint64_t>(99, written / (totalSize / 100 + 1)));
    // Only rises are sent, so no percent repeats or goes backwards.
    if (percent > lead_.lastPercent) {
        lead_.lastPercent = percent;
        frontEnd_.progressHook_(frontEnd_.context_, percent, 0);
    }
}

int BlockExtraction::Run() {
    using Outcome = ArchiveFrontEnd::EntryOutcome;
    // The folders that come before all data are made here, and their times
    // and modes are applied once every worker has written into them.
    Result leading;
    // The lead reuses its open source; if its reader cannot open, nothing runs and the run is
    // fatal.
    if (!Open(lead_, false, true)) {
        frontEnd_.ReportError(kExtractErrorArchiveErrors);
        return kArchiveExitFatal;
    }
    // The lead walks entries 0 to firstData, those before any data, before any worker starts.
    Walk(lead_, 0, plan_.firstData(), leading);
    std::vector<Result> results(plan_.jobs().size());
    // A write or memory failure among the leading entries skips the workers; their results stay
    // default.
    if (leading.stop == Outcome::Done) {
        RunWorkers(results);
    }
    if (lead_.writer && archive_write_close(lead_.writer.get()) != ARCHIVE_OK) {
        leading.warnings = true;
    }

    // The leading result goes first, so its stop wins over any job's when the first non-Done stop
    // is picked below.
    results.insert(results.begin(), std::move(leading));
    bool warnings = false;
    bool archiveErrors = false;
    bool wroteData = false;
    Outcome stop = Outcome::Done;
    for (const Result& result : results) {
        for (const int code : result.errors) {
            frontEnd_.ReportError(code);
        }
        warnings = warnings || result.warnings;
        archiveErrors = archiveErrors || result.archiveErrors;
        wroteData = wroteData || result.wroteData;
        // Only the first stop in results order is kept.
        if (stop == Outcome::Done) {
            stop = result.stop;
        }
    }
    if (stop == Outcome::OutOfMemory) {
        frontEnd_.ReportError(kExtractErrorOutOfMemory);
        return kArchiveExitOutOfMemory;
    }
    if (stop == Outcome::WriteError) {
        frontEnd_.ReportError(kExtractErrorFatal);
        return kArchiveExitFatal;
    }
    if (archiveErrors) {
        frontEnd_.ReportError(kExtractErrorArchiveErrors);
        return kArchiveExitFatal;
    }
    ReportProgress();
    // 100 is sent only when the last job reached the last entry and some data was written.
    if (results.back().reachedEnd && wroteData && lead_.lastPercent < 100) {
        lead_.lastPercent = 100;
        if (frontEnd_.progressHook_ != nullptr) {
            frontEnd_.progressHook_(frontEnd_.context_, 100, 0);
        }
    }
    // With no failure, warnings from any result give kArchiveExitWarning, which ArchiveRunner
    // still counts as success.
    return warnings ? kArchiveExitWarning : kArchiveExitOk;
}
