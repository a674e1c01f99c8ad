// Verification and repair while the download runs: every block complete on
// disk is checked against its digest by the digest threads, while the other
// transfers go on; a bad block is fetched again at once (BlockRepair picks
// the mirror), and the download is finished when the last block verifies.
// When the manifest's block digests cannot describe the file, only the whole
// file is checked, once every byte is in.
#pragma once

#include <cstddef>
#include <vector>

#include "download/DownloadConfig.h"
#include "download/DownloadSession.h"

class ConnectionPool;
class DigestWorkers;
class EventOutbox;

class BlockChecks {
public:
    // Everything here is borrowed from the engine, which joins the digest
    // threads before any of it goes.
    BlockChecks(const DownloadConfig& config, DownloadSession& session, EventOutbox& events, DigestWorkers& digests,
                ConnectionPool& connections);
    BlockChecks(const BlockChecks&) = delete;
    BlockChecks& operator=(const BlockChecks&) = delete;

    // Queues a digest check of each block, or the whole-file check once every
    // byte is in when the manifest's block digests cannot describe the file.
    // The session lock is held.
    void CheckBlocksLocked(const std::vector<std::size_t>& complete);

private:
    using Lock = DownloadSession::Lock;

    // On a digest thread, no lock held.
    void CheckBlock(std::size_t block, unsigned char* buffer);
    void CheckWholeFile();
    void RepairBlockLocked(std::size_t block);

    const DownloadConfig& config_;
    DownloadSession& session_;
    EventOutbox& events_;
    DigestWorkers& digests_;
    ConnectionPool& connections_;
};
