// Verification and repair while the download runs: every block complete on
// disk is checked against its digest by the digest threads, while the other
// transfers go on; a bad block counts against the mirror that wrote it
// (BlockBlame) and is fetched again at once (the dispatcher thread adds and
// starts the repair item, BlockRepair picks its mirror), and the download is
// finished when the last block verifies. A block whose
// failing copies agree between mirrors is settled by the whole file's digest.
// When the manifest's block digests cannot describe the file, only the whole
// file is checked, once every byte is in.
//
// A digest thread only reads the file and computes digests; it queues what
// it found (a CheckResult) to the dispatcher thread, which applies it: the
// ledger, the blame, the bench, the settling blocks and the end of the
// download are the dispatcher thread's to change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/BlockBlame.h"
#include "download/DownloadConfig.h"
#include "download/DownloadFile.h"
#include "download/DownloadSession.h"

class DigestWorkers;

class BlockChecks {
public:
    // Everything here is borrowed from the engine, which joins the digest
    // threads before any of it goes.
    BlockChecks(const DownloadConfig& config, DownloadSession& session, DigestWorkers& digests);
    BlockChecks(const BlockChecks&) = delete;
    BlockChecks& operator=(const BlockChecks&) = delete;

    // Queues a digest check of each block, or the whole-file check once every
    // byte is in when the manifest's block digests cannot describe the file.
    // The session lock is held.
    void CheckBlocksLocked(const std::vector<std::size_t>& complete);
    // On the dispatcher thread, the session lock held: applies the answers
    // the digest threads queued (checkResults) in the order they came.
    void ApplyResultsLocked();

private:
    using Lock = DownloadSession::Lock;
    using CheckResult = DownloadSession::CheckResult;

    // What a block check needs, taken under the lock when it is queued.
    struct BlockJob {
        std::size_t block = 0;
        std::shared_ptr<DownloadFile> file;
        std::int64_t size = 0;
        std::string expected;
        std::vector<ByteRun> runsIfGood;  // BlockBlame::RunsToDigest for a copy that matches
        std::vector<ByteRun> runsIfBad;   // and for one that does not
    };

    // Queue a digest-thread job; the session lock is held.
    void PostBlockCheckLocked(std::size_t block);
    bool PostWholeFileCheckLocked(bool settling);
    // On a digest thread, no lock held: computes and queues the answer.
    // settling: the file has block digests and only the disputed blocks
    // wait for the whole digest.
    void CheckBlock(const BlockJob& job, unsigned char* buffer);
    void CheckWholeFile(const DownloadRequest& request, bool settling);
    void Report(CheckResult result);

    void ApplyBlockResultLocked(const CheckResult& result);
    void ApplyWholeFileResultLocked(bool matched);
    void OnBlockFailedLocked(std::size_t block, const std::string& digest, const RunDigests& runs);
    void OnAllVerifiedLocked();
    void OnSettledLocked(bool matched);
    // Distrusts or clears the mirrors a verdict names.
    void ApplyBlameLocked(const BlameVerdict& verdict, std::size_t block);
    // Queues the block to be fetched again by the dispatcher thread.
    void RepairBlockLocked(std::size_t block);

    const DownloadConfig& config_;
    DownloadSession& session_;
    DigestWorkers& digests_;
};
