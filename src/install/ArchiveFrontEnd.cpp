/*
 * Runs one extraction or test of a 7z archive from a command-line style argument vector, reading
 * from a file, a byte range of one, or memory. Start rejects bad command lines and turns
 * std::bad_alloc into an exit code. Extract resolves the output root and opens the ArchiveSource.
 * It offers the archive to BlockExtraction first; if a password is given or Plan declines, it
 * streams entries one by one through libarchive's reader and disk writer. ExtractEntry checks
 * paths and links against the root before anything is written, and CopyEntryData moves the data
 * and reports progress. Record keeps only the first failure, under a mutex shared with block
 * workers.
 */
#include "install/ArchiveFrontEnd.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "app/log/ILog.h"
#include "install/ExtractPathGuard.h"
#include "install/ArchiveRunState.h"
#include "install/ArchiveSource.h"
#include "install/BlockExtraction.h"
#include "install/ArchiveErrorText.h"
#include "install/I7zFileInfoCallback.h"
#include "install/Lzma2Piece.h"
#include "install/Utf8LocaleScope.h"

namespace {

// Creates the folder and every missing folder above it.
bool MakeFolders(const std::string& path) {
    // The search starts at index 1 so a leading slash never hands the root to mkdir. Failures on
    // the intermediate prefixes are ignored, and only the final check decides. Example: "a/b/c"
    // makes "a", then "a/b", then "a/b/c".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    // A file of that name also makes mkdir fail with EEXIST, so the stat and S_ISDIR test are what
    // reject it.
    struct stat info {};
    return (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) && ::stat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// A folder entry where a link of its name lies: the link goes (it is
// never followed), and the folder and everything below it are made anew.
// False when the link stays.
bool ReplaceLinkByFolder(const std::string& path) {
    struct stat info {};
    // lstat does not follow the link, so it sees the link itself. A path that does not exist, or
    // is anything other than a link, needs no change and counts as success.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return true;
    }
    if (::unlink(path.c_str()) != 0) {
        return false;
    }
    LogPrintf("Extract replaced the link : %s.\n", path.c_str());
    return true;
}

// archive_error_string can return null; the fallback keeps null out of the %s of log lines and out
// of recorded reasons.
const char* ErrorText(archive* handle) {
    const char* text = archive_error_string(handle);
    return text ? text : "unknown error";
}

}  // namespace

// A fresh front end for each call, so the failure state starts clear every time.
int ArchiveFrontEndMain(int argc, char* argv[], void* context, ArchiveErrorHook errorHook,
                        ArchiveProgressHook progressHook) {
    return ArchiveFrontEnd(context, errorHook, progressHook).Run(argc, argv);
}

ArchiveFrontEnd::ArchiveFrontEnd(void* context, ArchiveErrorHook errorHook, ArchiveProgressHook progressHook)
    : context_(context), errorHook_(errorHook), progressHook_(progressHook) {}

int ArchiveFrontEndMainFromMemory(int argc, char* argv[], const void* data, std::size_t size, void* context,
                                  ArchiveErrorHook errorHook, ArchiveProgressHook progressHook) {
    return ArchiveFrontEnd(context, errorHook, progressHook).RunFromMemory(argc, argv, data, size);
}

int ArchiveFrontEnd::Run(int argc, char* argv[]) {
    CommandLine command;
    return Start(command, argc, argv);
}

int ArchiveFrontEnd::RunFromMemory(int argc, char* argv[], const void* data, std::size_t size) {
    CommandLine command;
    command.memory = data;
    command.memorySize = size;
    // A null pointer is refused before parsing, so OpenMemory never receives it; a zero size with
    // a non-null pointer goes on.
    if (data == nullptr) {
        LogPrintf("Extract command line error.\n");
        ReportError(kExtractErrorStopped);
        return kArchiveExitCommandLine;
    }
    return Start(command, argc, argv);
}

int ArchiveFrontEnd::Start(CommandLine& command, int argc, char* argv[]) {
    // A range selects bytes of a file, so together with a memory archive it is refused as a
    // command-line error.
    if (!ParseCommandLine(argc, argv, command) || (command.memory != nullptr && command.hasRange)) {
        LogPrintf("Extract command line error.\n");
        ReportError(kExtractErrorStopped);
        return kArchiveExitCommandLine;
    }
    // Only std::bad_alloc is caught here; other exceptions leave the function.
    try {
        return Extract(command);
    } catch (const std::bad_alloc&) {
        LogPrintf("Extract error : out of memory.\n");
        ReportError(kExtractErrorOutOfMemory);
        return kArchiveExitOutOfMemory;
    }
}

bool ArchiveFrontEnd::ParseCommandLine(int argc, char* argv[], CommandLine& command) {
    // argv[1] must be exactly "x" or "t" and at least one argument must follow; argv[0] is never
    // read.
    if (argc < 3 || argv == nullptr || argv[1] == nullptr ||
        (std::string(argv[1]) != "x" && std::string(argv[1]) != "t")) {
        return false;
    }
    command.testOnly = std::string(argv[1]) == "t";
    bool haveArchive = false;
    for (int i = 2; i < argc; ++i) {
        if (argv[i] == nullptr) {
            return false;
        }
        const std::string argument = argv[i];
        // rfind(prefix, 0) matches only at index 0, so each test here is a prefix test; the range
        // value starts after the seven characters of "-range=".
        if (argument.rfind("-range=", 0) == 0) {
            if (!ArchiveSource::ParseRange(argument.substr(7), command.rangeOffset, command.rangeSize)) {
                return false;
            }
            command.hasRange = true;
        } else if (argument.rfind("-o", 0) == 0 && argument.size() > 2) {
            command.outputFolder = argument.substr(2);
        } else if (argument.rfind("-p", 0) == 0) {
            // A bare "-p" leaves the password empty, which the rest of the run treats as no
            // password at all.
            command.password = argument.substr(2);
        } else if (argument == "-y") {
            // Existing files are always replaced; there is nobody to ask.
        } else if (!argument.empty() && argument.front() != '-' && !haveArchive) {
            // Only the first argument that does not start with '-' names the archive; a second
            // one, like an unknown switch, fails the parse.
            command.archive = argument;
            haveArchive = true;
        } else {
            return false;
        }
    }
    // An archive argument is required even for a memory archive, where it only names the archive
    // in log lines.
    return haveArchive;
}

int ArchiveFrontEnd::Extract(const CommandLine& command) {
    Utf8LocaleScope utf8;
    RunState run;

    run.testOnly = command.testOnly;
    if (!run.testOnly) {
        char resolved[PATH_MAX];
        // realpath gives the root with links resolved; every entry path and hard link target is
        // later joined to it and checked against it on disk.
        if (!MakeFolders(command.outputFolder) || ::realpath(command.outputFolder.c_str(), resolved) == nullptr) {
            LogPrintf("Extract error : cannot create the folder %s.\n", command.outputFolder.c_str());
            return Fail(kExtractErrorFatal, kArchiveExitFatal, std::string(), "cannot create the output folder");
        }
        run.root = resolved;
        if (run.root == "/") {
            run.root.clear();  // entry paths are appended after a "/"
        }
    }

    // An archive in memory is read where it lies, as one in a file is: no
    // temporary copy to write, read back and leave behind.
    const ArchiveSource::OpenResult opened =
        command.memory != nullptr
            ? (run.source.OpenMemory(command.memory, command.memorySize, kReadBlockSize),
               ArchiveSource::OpenResult::Opened)
            : run.source.Open(command.archive, command.hasRange, command.rangeOffset, command.rangeSize,
                              kReadBlockSize);
    // For a memory archive the result is Opened by construction, so only a file open can reach the
    // failure cases.
    switch (opened) {
    case ArchiveSource::OpenResult::Opened: break;
    case ArchiveSource::OpenResult::CannotOpen:
        LogPrintf("Extract error : cannot open the archive %s.\n", command.archive.c_str());
        return Fail(kExtractErrorFatal, kArchiveExitFatal, std::string(), "cannot open the archive");
    case ArchiveSource::OpenResult::OutsideFile:
        LogPrintf("Extract error : the archive lies outside %s.\n", command.archive.c_str());
        return Fail(kExtractErrorFatal, kArchiveExitFatal, std::string(), "the archive lies outside the file");
    }

    // Archives of several solid blocks are extracted a block per worker when
    // their layout allows it; everything else, one entry after another.
    if (command.password.empty()) {
        // Plan is tried only without a password. When it returns false, the same run and source go
        // on to the sequential path below.
        BlockExtraction blocks(*this, command, run);
        if (blocks.Plan()) {
            return blocks.Run();
        }
    }

    run.reader.reset(archive_read_new());
    if (!run.testOnly) {
        run.writer.reset(archive_write_disk_new());
    }
    // In test mode no writer is made; its absence later tells CopyEntryData and the close step to
    // write nothing.
    if (!run.reader || (!run.testOnly && !run.writer)) {
        return Fail(kExtractErrorOutOfMemory, kArchiveExitOutOfMemory, std::string(), "out of memory");
    }
    archive* reader = run.reader.get();
    archive_read_support_format_7zip(reader);
    if (!command.password.empty()) {
        archive_read_add_passphrase(reader, command.password.c_str());
    }
    run.source.AttachTo(reader);
    // A failed open may come from encrypted headers, which FailArchive reports as needing a
    // password instead of as damage.
    if (archive_read_open1(reader) != ARCHIVE_OK) {
        LogPrintf("Extract error : %s : %s.\n", command.archive.c_str(), ErrorText(reader));
        return FailArchive(reader, command, std::string());
    }
    if (run.writer) {
        archive_write_disk_set_options(run.writer.get(), kDiskOptions);
    }

    bool warnings = false;
    bool archiveErrors = false;
    bool reachedEnd = false;
    EntryOutcome stop = EntryOutcome::Done;
    // The loop ends at EOF, on a header error, or on an outcome that must stop the run. Data
    // errors only mark the run, and later entries are still tried.
    while (stop == EntryOutcome::Done) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) {
            reachedEnd = true;
            break;
        }
        // ARCHIVE_WARN still gives a usable header; only worse statuses end the loop.
        if (status < ARCHIVE_WARN) {
            LogPrintf("Extract error : %s : %s.\n", command.archive.c_str(), ErrorText(reader));
            if (NeedsPassword(reader, command)) {
                return FailNeedsPassword(run, command, std::string());
            }
            Record(std::string(), ErrorText(reader));
            archiveErrors = true;
            break;
        }
        warnings = warnings || status == ARCHIVE_WARN;
        // The first encrypted entry without a password ends the whole run and names that entry,
        // instead of producing a data error for each such entry.
        if (archive_entry_is_data_encrypted(entry) && command.password.empty()) {
            const char* stored = archive_entry_pathname_utf8(entry);
            return FailNeedsPassword(run, command, stored ? stored : "");
        }
        switch (ExtractEntry(run, entry)) {
        case EntryOutcome::Done: break;
        case EntryOutcome::Warning: warnings = true; break;
        case EntryOutcome::DataError:
            ReportError(kExtractErrorData);
            archiveErrors = true;
            break;
        case EntryOutcome::WriteError: stop = EntryOutcome::WriteError; break;
        case EntryOutcome::OutOfMemory: stop = EntryOutcome::OutOfMemory; break;
        }
    }
    // Folder times and modes are applied here, after their contents were written.
    if (run.writer && archive_write_close(run.writer.get()) != ARCHIVE_OK) {
        warnings = true;
    }

    // The outcomes are ranked: out of memory first, then a write failure, then archive errors,
    // then warnings. The first that holds decides both the hook code and the exit code.
    if (stop == EntryOutcome::OutOfMemory) {
        ReportError(kExtractErrorOutOfMemory);
        return kArchiveExitOutOfMemory;
    }
    if (stop == EntryOutcome::WriteError) {
        ReportError(kExtractErrorFatal);
        return kArchiveExitFatal;
    }
    if (archiveErrors) {
        ReportError(kExtractErrorArchiveErrors);
        return kArchiveExitFatal;
    }
    // ReportProgress caps its values at 99. On this path, 100 is sent only after a full pass that
    // wrote some data.
    if (reachedEnd && run.wroteData && run.lastPercent < 100) {
        run.lastPercent = 100;
        if (progressHook_ != nullptr) {
            progressHook_(context_, 100, 0);
        }
    }
    return warnings ? kArchiveExitWarning : kArchiveExitOk;
}

ArchiveFrontEnd::EntryOutcome ArchiveFrontEnd::ExtractEntry(RunState& run, archive_entry* entry) {
    const char* stored = archive_entry_pathname_utf8(entry);
    const std::string name = stored ? stored : "";
    const std::string safe = SafeEntryPath(name);
    const auto refuse = [this, &name](const char* why) {
        LogPrintf("Extract refused : %s (%s).\n", name.c_str(), why);
        Record(name, why);
        return EntryOutcome::DataError;
    };
    // An empty result means the name was refused. The reason depends on whether the library gave a
    // UTF-8 name at all.
    if (safe.empty()) {
        return refuse(stored ? "path leaves the folder" : "unreadable name");
    }
    const auto type = archive_entry_filetype(entry);
    if (const char* hardlink = archive_entry_hardlink_utf8(entry)) {
        const std::string safeTarget = SafeEntryPath(hardlink);
        if (safeTarget.empty() || (!run.testOnly && CrossesLinkOnDisk(run.root, safeTarget))) {
            return refuse("link leads outside the folder");
        }
        // The hard link target is rewritten to the absolute path under the root, so the writer
        // links to the file extracted there.
        archive_entry_copy_hardlink(entry, (run.root + "/" + safeTarget).c_str());
    } else if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink_utf8(entry);
        // The symbolic link's target is kept as stored; it is only checked against the entry's own
        // location, never resolved on disk.
        if (target == nullptr || !IsLinkTargetInside(safe, target)) {
            return refuse("link leads outside the folder");
        }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
        LogPrintf("Extract skipped : %s (not a file, folder or link).\n", name.c_str());
        return EntryOutcome::Warning;
    }
    // In test mode, reading a regular file's data is what runs its checksum check. Hard links,
    // links and folders have no data to read.
    if (run.testOnly) {
        return type == AE_IFREG && archive_entry_hardlink(entry) == nullptr ? CopyEntryData(run, name)
                                                                             : EntryOutcome::Done;
    }
    const std::size_t slash = safe.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : safe.substr(0, slash);
    // checkedFolder holds the last folder that passed, so consecutive entries of one folder need
    // one on-disk check. Example: "a/x" then "a/y" check "a" once; "b/z" checks again.
    if (folder != run.checkedFolder) {
        if (CrossesLinkOnDisk(run.root, safe)) {
            return refuse("path goes through a link");
        }
        run.checkedFolder = folder;
    }

    const std::string path = run.root + "/" + safe;
    // Only folder entries remove a link of their own name; the folders above were checked by
    // CrossesLinkOnDisk.
    if (type == AE_IFDIR && !ReplaceLinkByFolder(path)) {
        return refuse("a link of its name cannot be removed");
    }
    archive_entry_copy_pathname(entry, path.c_str());
    // Ownership bits stay behind: a program installed by root must not become
    // set-user-id. Folders keep the owner's full access whatever the archive
    // says (a read-only folder, or the read-only attribute of another
    // system), as 7-Zip's own extraction does: otherwise the next
    // installation into the same folder could not replace what is inside.
    mode_t perm = archive_entry_perm(entry) & 0777;
    // Example: a folder stored as 0555 becomes 0755, and a file stored as 04755 becomes 0755.
    if (type == AE_IFDIR) {
        perm |= 0700;
    }
    archive_entry_set_perm(entry, perm);

    archive* writer = run.writer.get();
    int status = archive_write_header(writer, entry);
    if (status < ARCHIVE_WARN) {
        LogPrintf("Extract error : %s : %s.\n", name.c_str(), ErrorText(writer));
        // ENOMEM is told apart so the run ends with the out-of-memory code rather than a fatal
        // one.
        return archive_errno(writer) == ENOMEM ? EntryOutcome::OutOfMemory : EntryOutcome::WriteError;
    }
    EntryOutcome outcome = status == ARCHIVE_WARN ? EntryOutcome::Warning : EntryOutcome::Done;
    // Folders, links and hard links have no data to copy; the header write has already made them.
    if (type == AE_IFREG && archive_entry_hardlink(entry) == nullptr) {
        const EntryOutcome copied = CopyEntryData(run, name);
        if (copied != EntryOutcome::Done) {
            outcome = copied;
        }
    }
    status = archive_write_finish_entry(writer);
    // When the data already failed, a finish failure keeps DataError, so the run goes on to later
    // entries instead of stopping.
    if (status < ARCHIVE_WARN && outcome != EntryOutcome::DataError) {
        LogPrintf("Extract error : %s : %s.\n", name.c_str(), ErrorText(writer));
        outcome = EntryOutcome::WriteError;
    }
    // A file whose data failed is not the product's file: the library has
    // already grown it to its declared size (sparse, up to whatever the
    // header claims), and leaving it would look like a finished file.
    if (type == AE_IFREG && archive_entry_hardlink(entry) == nullptr &&
        (outcome == EntryOutcome::DataError || outcome == EntryOutcome::WriteError ||
         outcome == EntryOutcome::OutOfMemory) &&
        ::unlink(path.c_str()) == 0) {
        LogPrintf("Extract removed : %s.\n", name.c_str());
    }
    // A write error returns before a finish warning is folded in; the caller then stops the run.
    if (outcome == EntryOutcome::WriteError) {
        return outcome;
    }
    // A finish warning turns the outcome into Warning only when nothing worse was seen.
    if (status == ARCHIVE_WARN && outcome == EntryOutcome::Done) {
        outcome = EntryOutcome::Warning;
    }
    return outcome;
}

// Data comes from run.piece when it is set, otherwise from the libarchive reader. The piece's
// statuses are mapped onto the reader's codes, so one loop handles both sources.
ArchiveFrontEnd::EntryOutcome ArchiveFrontEnd::CopyEntryData(RunState& run, const std::string& name) {
    archive* reader = run.reader.get();
    archive* writer = run.writer.get();  // null when only testing
    la_int64_t end = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        // Next reports no offset, so on the piece path each block lands where the previous one
        // ended; the reader path overwrites offset with its own.
        la_int64_t offset = end;
        int status = ARCHIVE_OK;
        std::string error;
        bool outOfMemory = false;
        if (run.piece != nullptr) {
            switch (run.piece->Next(block, size, error)) {
            case Lzma2Piece::Status::Data: break;
            case Lzma2Piece::Status::End: status = ARCHIVE_EOF; break;
            case Lzma2Piece::Status::Failed:
                status = ARCHIVE_FAILED;
                outOfMemory = run.piece->outOfMemory();
                break;
            }
        } else {
            status = archive_read_data_block(reader, &block, &size, &offset);
            if (status < ARCHIVE_OK) {
                error = ErrorText(reader);
                outOfMemory = archive_errno(reader) == ENOMEM;
            }
        }
        if (status == ARCHIVE_EOF) {
            return EntryOutcome::Done;
        }
        if (status < ARCHIVE_WARN) {
            LogPrintf("Extract data error : %s : %s.\n", name.c_str(), error.c_str());
            Record(name, error);
            return outOfMemory ? EntryOutcome::OutOfMemory : EntryOutcome::DataError;
        }
        // Blocks are written at their reported offsets, so one may start past the previous end;
        // end records where the last block stopped.
        if (size > 0) {
            if (writer != nullptr && archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
                LogPrintf("Extract error : %s : %s.\n", name.c_str(), ErrorText(writer));
                Record(name, ErrorText(writer));
                return EntryOutcome::WriteError;
            }
            end = offset + static_cast<la_int64_t>(size);
            run.wroteData = true;
            // Progress goes through run.shared when it is set; otherwise ReportProgress derives it
            // from the source position.
            if (run.shared != nullptr) {
                run.shared->Add(size);
            } else {
                ReportProgress(run);
            }
        }
        // The library only warns when an item's checksum does not match; the
        // item is damaged all the same.
        if (status == ARCHIVE_WARN) {
            // This check comes after the block was written. The damaged file stays on disk only
            // until ExtractEntry removes it for the DataError.
            LogPrintf("Extract data error : %s : %s.\n", name.c_str(), error.c_str());
            Record(name, error);
            return EntryOutcome::DataError;
        }
    }
}

// Only the first failure is kept and later ones are dropped. The reason is rewritten through
// DescribeArchiveError when it is recorded.
void ArchiveFrontEnd::Record(const std::string& entry, const std::string& reason) {
    std::lock_guard<std::mutex> lock(failureMutex_);
    if (!failed_) {
        failed_ = true;
        failure_ = Failure{entry, DescribeArchiveError(reason)};
    }
}

// Records the failure, calls the hook and returns the exit code, so callers can return its result
// directly.
int ArchiveFrontEnd::Fail(int code, int exitCode, const std::string& entry, const std::string& reason) {
    Record(entry, reason);
    ReportError(code);
    return exitCode;
}

// The library marks an archive whose headers it found encrypted; without a
// password that is a question for the user, not a damaged archive.
// Asked only once the 7z reader has taken the archive: before that the
// library has no format to ask and must not be asked at all.
bool ArchiveFrontEnd::NeedsPassword(archive* reader, const CommandLine& command) {
    // The base mask drops the variant bits, so any 7z variant counts as 7z.
    return command.password.empty() && (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_7ZIP &&
           archive_read_has_encrypted_entries(reader) > 0;
}

int ArchiveFrontEnd::FailArchive(archive* reader, const CommandLine& command, const std::string& entry) {
    if (NeedsPassword(reader, command)) {
        return Fail(kExtractErrorNeedsPassword, kArchiveExitFatal, entry, "the archive needs a password");
    }
    return Fail(kExtractErrorArchiveErrors, kArchiveExitFatal, entry, ErrorText(reader));
}

int ArchiveFrontEnd::FailNeedsPassword(RunState& run, const CommandLine& command, const std::string& entry) {
    // The password would be asked for on a console; there is none.
    LogPrintf("Extract error : %s needs a password.\n", command.archive.c_str());
    // Closing the writer applies the folder times and modes already written before the run ends.
    if (run.writer) {
        archive_write_close(run.writer.get());
    }
    return Fail(kExtractErrorNeedsPassword, kArchiveExitFatal, entry, "the archive needs a password");
}

void ArchiveFrontEnd::ReportError(int code) {
    if (errorHook_ != nullptr) {
        errorHook_(context_, code);
    }
}

void ArchiveFrontEnd::ReportProgress(RunState& run) {
    // A zero-size source would divide by zero, so no progress is sent for it.
    if (run.source.size() == 0 || progressHook_ == nullptr) {
        return;
    }
    // Example: position 250 of 1000 bytes gives 25. The hook is called only when the value exceeds
    // the last one sent, so it never repeats or goes back. The high half is always 0, since the
    // value fits in the low one.
    std::uint64_t percent = run.source.position() * 100 / run.source.size();
    if (percent > 99) {
        percent = 99;  // 100 is sent once the last entry is written
    }
    if (percent > run.lastPercent) {
        run.lastPercent = static_cast<unsigned>(percent);
        progressHook_(context_, static_cast<std::uint32_t>(percent), 0);
    }
}
