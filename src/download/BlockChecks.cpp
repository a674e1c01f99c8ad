/*
 * Routes block checks between the dispatcher thread and the digest threads. Under the session
 * lock, jobs are posted for complete blocks, or a single whole-file job when there are no block
 * digests. Digest threads read the file without the lock and queue a CheckResult through Report.
 * ApplyResultsLocked then applies each result to the blame record, the ledger and the end of the
 * download. A failing block is either queued for repair or, when disputed, parked in
 * session_.settling until a whole-file check decides it. checksInFlight rises only when Post
 * accepts a job and falls once per applied result.
 */
#include "download/BlockChecks.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "app/log/ILog.h"
#include "download/BlockVerifier.h"
#include "download/DigestWorkers.h"
#include "util/Md5.h"

BlockChecks::BlockChecks(const DownloadConfig& config, DownloadSession& session, DigestWorkers& digests)
    : config_(config), session_(session), digests_(digests) {}

void BlockChecks::CheckBlocksLocked(const std::vector<std::size_t>& complete) {
    if (session_.blockDigests) {
        for (const std::size_t block : complete) {
            PostBlockCheckLocked(block);
        }
        return;
    }
    // No usable block digests: only the whole file can be judged, once every byte is in.
    for (const std::size_t block : complete) {
        session_.ledger.MarkVerified(block);
    }
    // Besides every block being marked, no check may be in flight, so the whole-file job is not
    // posted while an earlier check is still pending.
    if (session_.ledger.AllVerified() && session_.checksInFlight == 0) {
        PostWholeFileCheckLocked(false);
    }
}

void BlockChecks::PostBlockCheckLocked(std::size_t block) {
    BlockJob job;
    job.block = block;
    job.file = session_.file;
    job.size = session_.request.size;
    if (block < session_.request.blockDigests.size()) {
        job.expected = session_.request.blockDigests[block];
    }
    // Both run lists are taken now, under the lock, because the digest thread learns only after
    // reading whether the copy matched, and it must not touch the blame record without the lock.
    job.runsIfGood = session_.blame.RunsToDigest(block, true);
    job.runsIfBad = session_.blame.RunsToDigest(block, false);
    // A job that Post refuses is not counted, since no result will come back to decrement the
    // count.
    if (digests_.Post([this, job = std::move(job)](unsigned char* buffer) { CheckBlock(job, buffer); })) {
        ++session_.checksInFlight;
    }
}

bool BlockChecks::PostWholeFileCheckLocked(bool settling) {
    // The request is captured by value, so the digest thread reads its own copy and needs no lock.
    if (!digests_.Post([this, request = session_.request, settling](unsigned char*) {
            CheckWholeFile(request, settling);
        })) {
        return false;
    }
    ++session_.checksInFlight;
    return true;
}

void BlockChecks::CheckBlock(const BlockJob& job, unsigned char* buffer) {
    CheckResult result;
    result.kind = CheckResult::Kind::Block;
    result.block = job.block;
    // A missing file or buffer counts as an unreadable block, and ApplyBlockResultLocked turns
    // that into a failed download.
    result.read = job.file && buffer != nullptr &&
                  BlockVerifier::BlockDigest(*job.file, job.block, job.size, buffer, result.digest);
    // Which mirror's bytes were wrong in a block that several wrote: their
    // runs' digests, compared once a good copy is on disk (see BlockBlame).
    if (result.read) {
        result.matched = BlockVerifier::SameDigest(result.digest, job.expected);
        const BadBlock bounds = BlockVerifier::Bounds(job.block, job.size);
        for (const ByteRun& run : result.matched ? job.runsIfGood : job.runsIfBad) {
            // Runs outside this block, or with start after end, are skipped because buffer holds
            // only this block. For a block starting at F, the run F+48..F+147 hashes 100 bytes
            // from buffer+48.
            if (run.start >= bounds.first && run.end <= bounds.last && run.start <= run.end) {
                result.runs[{run.start, run.end}] = Md5OfBuffer(buffer + (run.start - bounds.first),
                                                                static_cast<std::size_t>(run.end - run.start + 1),
                                                                HexCase::Upper);
            }
        }
    }
    Report(std::move(result));
}

void BlockChecks::CheckWholeFile(const DownloadRequest& request, bool settling) {
    // While settling, the block digests are known to disagree: only the whole digest can speak.
    const VerifyResult verified = BlockVerifier::Verify(
        request.path, request.wholeDigest, settling ? std::vector<std::string>{} : request.blockDigests, request.size);
    CheckResult result;
    result.kind = settling ? CheckResult::Kind::Settle : CheckResult::Kind::WholeFile;
    // A whole-file result is always marked read; a file that cannot be checked shows up as not
    // matched.
    result.read = true;
    result.matched = verified.outcome == VerifyOutcome::Verified;
    Report(std::move(result));
}

void BlockChecks::Report(CheckResult result) {
    {
        Lock lock(session_.mutex);
        session_.checkResults.push_back(std::move(result));
    }
    session_.WakeForWork();  // applied at once; woken after the lock, the thread need not wait for it
}

void BlockChecks::ApplyResultsLocked() {
    // The moved-from vector is left valid but unspecified, so clear guarantees the queue starts
    // empty again.
    const std::vector<CheckResult> results = std::move(session_.checkResults);
    session_.checkResults.clear();
    for (const CheckResult& result : results) {
        // Every result decrements the count, even one dropped below because the download has
        // ended, so the count always matches the accepted posts.
        --session_.checksInFlight;
        if (!session_.running || !session_.startOpen) {
            continue;
        }
        if (result.kind == CheckResult::Kind::Block) {
            ApplyBlockResultLocked(result);
        } else if (result.kind == CheckResult::Kind::Settle) {
            OnSettledLocked(result.matched);
        } else {
            ApplyWholeFileResultLocked(result.matched);
        }
        session_.CheckStuckLocked();
    }
}

void BlockChecks::ApplyBlockResultLocked(const CheckResult& result) {
    const std::size_t block = result.block;
    if (!result.read) {
        LogPrintf("Download_CheckHash : block(%zu) cannot be read back.\n", block);
        LogPrintf("Download_Dispatch : CheckHash download failed.\n");
        session_.FailDownloadLocked(kCheckHashError);
    } else if (result.matched) {
        session_.failureFacts.RecordDigest(true);  // failure facts
        // The blame record and the ledger are both updated before AllVerified is tested, so the
        // last block to verify ends the download.
        ApplyBlameLocked(session_.blame.Verified(block, result.runs), block);
        session_.ledger.MarkVerified(block);
        if (session_.ledger.AllVerified()) {
            OnAllVerifiedLocked();
        }
    } else {
        session_.failureFacts.RecordDigest(false);  // failure facts
        OnBlockFailedLocked(block, result.digest, result.runs);
    }
}

void BlockChecks::ApplyWholeFileResultLocked(bool matched) {
    if (matched) {
        LogPrintf("Download_CheckFinish : Finish download.\n");
        session_.EndDownloadLocked(DownloadStatus::Finished, Low32(session_.written), Low32(session_.total));
    } else {
        // The block digests cannot say which bytes are wrong: no repair can help.
        LogPrintf("Download_Dispatch : CheckHash download failed.\n");
        session_.FailDownloadLocked(kCheckHashError);
    }
}

void BlockChecks::OnBlockFailedLocked(std::size_t block, const std::string& digest, const RunDigests& runs) {
    const BlameVerdict verdict = session_.blame.Failed(block, digest, runs);
    ApplyBlameLocked(verdict, block);
    // Once wholeChecked is set, a disputed verdict falls through to repair, so a block is never
    // parked for a second whole-file settle.
    if (verdict.disputed && !session_.wholeChecked) {
        // Two sources serve these very bytes: more copies would say the
        // same. The bytes stay on disk and the whole file decides.
        LogPrintf("Download_CheckHash : block(%zu) differs from its digest the same way on two mirrors; "
                  "the whole file's digest decides.\n",
                  block);
        session_.settling.push_back(block);
        // The disputed block is marked verified only so that AllVerified can be reached and the
        // settle check posted. Its bytes never matched the block digest.
        session_.ledger.MarkVerified(block);
        if (session_.ledger.AllVerified()) {
            OnAllVerifiedLocked();
        }
        return;
    }
    RepairBlockLocked(block);
}

void BlockChecks::OnAllVerifiedLocked() {
    // With nothing parked, every block matched its own digest, so no whole-file check is needed.
    if (session_.settling.empty()) {
        LogPrintf("Download_CheckFinish : Finish download.\n");
        session_.EndDownloadLocked(DownloadStatus::Finished, Low32(session_.written), Low32(session_.total));
        return;
    }
    if (!PostWholeFileCheckLocked(true)) {
        // A settle check that cannot be posted is treated as lost: the agreeing writers are blamed
        // and the blocks are repaired.
        OnSettledLocked(false);
    }
}

void BlockChecks::OnSettledLocked(bool matched) {
    // The list is taken and cleared, and wholeChecked is set, before any blame or repair, so
    // disputes found later go straight to repair.
    const std::vector<std::size_t> settling = std::move(session_.settling);
    session_.settling.clear();
    session_.wholeChecked = true;
    if (matched) {
        for (const std::size_t block : settling) {
            LogPrintf("Download_CheckFinish : block(%zu) differs from its digest, but the whole file matches its "
                      "digest.\n",
                      block);
        }
        LogPrintf("Download_CheckFinish : Finish download.\n");
        session_.EndDownloadLocked(DownloadStatus::Finished, Low32(session_.written), Low32(session_.total));
        return;
    }
    // The agreeing copies were wrong after all: their writers take the blame,
    // and the blocks are fetched from mirrors that have not served them.
    for (const std::size_t block : settling) {
        LogPrintf("Download_CheckHash : the whole file differs from its digest: block(%zu) is fetched again.\n",
                  block);
        ApplyBlameLocked(session_.blame.DisputeLost(block), block);
        // Stops at once if the download has ended in the meantime; the remaining blocks are then
        // not queued.
        if (!session_.running || !session_.startOpen) {
            return;
        }
        RepairBlockLocked(block);
    }
}

void BlockChecks::ApplyBlameLocked(const BlameVerdict& verdict, std::size_t block) {
    const auto mark = [this](const std::string& url, bool wrong) {
        // Every usedUrls entry with this url is updated, so duplicate entries stay consistent.
        for (UrlCfg& mirror : session_.usedUrls) {
            if (mirror.url == url) {
                mirror.servedWrongData = wrong;
            }
        }
    };
    for (const std::string& url : verdict.distrusted) {
        LogPrintf("Download_CheckHash : block(%zu) failed its digest; its mirror served wrong data: %s; it gets "
                  "no more ranges.\n",
                  block, url.c_str());
        session_.bench.Distrust(url);
        mark(url, true);
    }
    for (const std::string& url : verdict.trusted) {
        LogPrintf("Download_CheckHash : block(%zu) from %s matches another mirror's copy; it is trusted again.\n",
                  block, url.c_str());
        session_.bench.Trust(url);
        mark(url, false);
    }
    // The dispatcher is woken only when some mirror was distrusted; clearing a mirror alone does
    // not wake it.
    if (!verdict.distrusted.empty()) {
        session_.WakeDispatcher();  // its running ranges go to others now
    }
}

void BlockChecks::RepairBlockLocked(std::size_t block) {
    session_.repairBlocks.push_back(block);
    session_.WakeForWork();
}
