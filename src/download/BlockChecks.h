// Verification and repair while the download runs: every block complete on
// disk is checked against its digest by the digest threads, while the other
// transfers go on; a bad block counts against the mirror that wrote it
// (BlockBlame) and is fetched again at once (the dispatcher thread adds and
// starts the repair item, BlockRepair picks its mirror), and the download is
// finished when the last block verifies. A block whose
// failing copies agree between mirrors is settled by the whole file's digest.
// When the manifest's block digests cannot describe the file, only the whole
// file is checked, once every byte is in.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "download/BlockBlame.h"
#include "download/DownloadConfig.h"
#include "download/DownloadSession.h"

class DigestWorkers;
class EventOutbox;

class BlockChecks {
public:
    // Everything here is borrowed from the engine, which joins the digest
    // threads before any of it goes.
    BlockChecks(const DownloadConfig& config, DownloadSession& session, EventOutbox& events, DigestWorkers& digests);
    BlockChecks(const BlockChecks&) = delete;
    BlockChecks& operator=(const BlockChecks&) = delete;

    // Queues a digest check of each block, or the whole-file check once every
    // byte is in when the manifest's block digests cannot describe the file.
    // The session lock is held.
    void CheckBlocksLocked(const std::vector<std::size_t>& complete);

private:
    using Lock = DownloadSession::Lock;

    // On a digest thread, no lock held. settling: the file has block digests
    // and only the disputed blocks wait for the whole digest.
    void CheckBlock(std::size_t block, unsigned char* buffer);
    void CheckWholeFile(bool settling);
    void OnBlockFailedLocked(std::size_t block, const std::string& digest, const RunDigests& runs);
    void OnAllVerifiedLocked();
    void OnSettledLocked(bool matched);
    // Distrusts or clears the mirrors a verdict names.
    void ApplyBlameLocked(const BlameVerdict& verdict, std::size_t block);
    // Queues the block to be fetched again by the dispatcher thread.
    void RepairBlockLocked(std::size_t block);

    const DownloadConfig& config_;
    DownloadSession& session_;
    EventOutbox& events_;
    DigestWorkers& digests_;
};
