// From a request to running transfers, the second half of every start (the
// engine reads the manifest into the request first): what the file on disk
// already holds (the blocks that match are kept, only the others are
// fetched), whether it is already complete, the mirror check,
// the download file opened at its full size, the missing runs cut into
// ranges over the mirrors, the digest threads started, and the start handed
// to the dispatcher thread, which adopts the first ranges and starts their
// transfers. Runs on the thread that makes the start (the start's owner
// until the hand-over), with no session lock held.
#pragma once

#include <cstdint>
#include <string>

#include "download/BlockVerifier.h"
#include "download/DownloadConfig.h"
#include "download/DownloadSession.h"
#include "util/HResult.h"

class DigestWorkers;
class DispatchLoop;
class EventOutbox;
class WorkerThreads;

class DownloadLaunch {
public:
    // Everything here is borrowed from the engine, which joins every thread
    // this starts before any of it goes.
    DownloadLaunch(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                   DigestWorkers& digests, WorkerThreads& threads, DispatchLoop& dispatch);
    DownloadLaunch(const DownloadLaunch&) = delete;
    DownloadLaunch& operator=(const DownloadLaunch&) = delete;

    // Starts fetching what request describes and the file on disk lacks.
    HRESULT Launch(const DownloadRequest& request);

    // The size of the regular file at path, or -1.
    static std::int64_t FileSize(const std::string& path);

private:
    using Lock = DownloadSession::Lock;

    // What the file at the request's path already holds, block by block.
    DiskScan ScanDisk(const DownloadRequest& request) const;
    // True when the file on disk is already the one the request describes.
    bool IsAlreadyComplete(const DownloadRequest& request, const DiskScan& scan) const;
    HRESULT StartDownload(const DownloadRequest& request, const DiskScan& scan);
    HRESULT CheckDownload(DownloadRequest& request);
    HRESULT InitDownloadLocked();

    const DownloadConfig& config_;
    DownloadSession& session_;
    EventOutbox& events_;
    DigestWorkers& digests_;
    WorkerThreads& threads_;
    DispatchLoop& dispatch_;
};
