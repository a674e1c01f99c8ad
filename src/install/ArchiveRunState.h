// What one extraction run (or one worker of a block extraction) holds while
// it reads entries and writes them: its reader and writer, the archive's
// bytes, and what the per-entry checks remember between entries.
#pragma once

#include <archive.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "install/ArchiveFrontEnd.h"
#include "install/ArchiveSource.h"

class Lzma2Piece;

// Reads of this size keep the packed data in the processor's caches while
// the decoder works on it; much larger ones measurably slow the decoding.
inline constexpr std::size_t kReadBlockSize = std::size_t{64} << 10;

// Links on the way to an entry are refused by the front end's own check
// (CrossesLinkOnDisk, once per folder), and a link where an entry goes is
// replaced, never written through: by the library for files and links, by
// the front end for folders (the library would take a link to a folder for
// the folder itself). The library's own link check
// (ARCHIVE_EXTRACT_SECURE_SYMLINKS) is left off: it walks every component of
// the absolute path again for every entry, which cost a fifteenth of an
// extraction and guards nothing the folder check does not. It is still told
// to refuse ".." paths. Names are handed to it as full paths below the
// resolved output folder, so it cannot be asked to refuse absolute names;
// the installer's own checks refuse them before. Permissions are applied as
// the process's umask allows, so archives that carry no Unix modes do not
// yield world-writable files.
inline constexpr int kDiskOptions = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

struct ArchiveReaderDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct ArchiveWriterDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};

// The bytes the workers of a block extraction have written, and a wake-up
// for the thread that reports them each time another step is done.
struct SharedProgress {
    std::atomic<std::uint64_t> written{0};
    std::uint64_t step = 1;
    std::atomic<std::uint64_t> nextWake{0};
    std::mutex mutex;
    std::condition_variable changed;

    void Add(std::uint64_t bytes) {
        const std::uint64_t now = written.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        std::uint64_t wake = nextWake.load(std::memory_order_relaxed);
        if (now >= wake && nextWake.compare_exchange_strong(wake, now + step)) {
            std::lock_guard<std::mutex> lock(mutex);
            changed.notify_all();
        }
    }
};

struct ArchiveFrontEnd::RunState {
    std::unique_ptr<archive, ArchiveReaderDeleter> reader;
    std::unique_ptr<archive, ArchiveWriterDeleter> writer;
    ArchiveSource source;
    bool testOnly = false;  // "t": entries are read and checked, nothing is written
    std::string root;  // the output folder, resolved, without a trailing "/"
    // The folder (below root) whose path was last found free of links.
    // Consecutive entries mostly share a folder, and an entry inside it can
    // only change what lies inside it, never the folder or those above, so
    // the check holds until an entry in another folder comes.
    std::optional<std::string> checkedFolder;
    unsigned lastPercent = 0;
    bool wroteData = false;
    // Workers of a block extraction count the bytes they write here instead
    // of reporting progress themselves; null for a single run.
    SharedProgress* shared = nullptr;
    // A worker that decodes a part of a block itself takes the entries'
    // data from here instead of from the library; null otherwise.
    Lzma2Piece* piece = nullptr;
};
