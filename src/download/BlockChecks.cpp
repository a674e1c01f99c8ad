#include "download/BlockChecks.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "app/log/ILog.h"
#include "download/BlockVerifier.h"
#include "download/DigestWorkers.h"
#include "download/EventOutbox.h"
#include "util/Md5.h"

BlockChecks::BlockChecks(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                         DigestWorkers& digests)
    : config_(config), session_(session), events_(events), digests_(digests) {}

void BlockChecks::CheckBlocksLocked(const std::vector<std::size_t>& complete) {
    if (session_.blockDigests) {
        for (const std::size_t block : complete) {
            if (digests_.Post([this, block](unsigned char* buffer) { CheckBlock(block, buffer); })) {
                ++session_.checksInFlight;
            }
        }
        return;
    }
    // No usable block digests: only the whole file can be judged, once every byte is in.
    for (const std::size_t block : complete) {
        session_.ledger.MarkVerified(block);
    }
    if (session_.ledger.AllVerified() && session_.checksInFlight == 0 &&
        digests_.Post([this](unsigned char*) { CheckWholeFile(false); })) {
        ++session_.checksInFlight;
    }
}

void BlockChecks::CheckBlock(std::size_t block, unsigned char* buffer) {
    std::shared_ptr<DownloadFile> file;
    std::int64_t size = 0;
    std::string expected;
    std::vector<ByteRun> runsIfGood;
    std::vector<ByteRun> runsIfBad;
    {
        Lock lock(session_.mutex);
        file = session_.file;
        size = session_.request.size;
        if (block < session_.request.blockDigests.size()) {
            expected = session_.request.blockDigests[block];
        }
        runsIfGood = session_.blame.RunsToDigest(block, true);
        runsIfBad = session_.blame.RunsToDigest(block, false);
    }
    std::string digest;
    const bool read = file && buffer != nullptr && BlockVerifier::BlockDigest(*file, block, size, buffer, digest);
    // Which mirror's bytes were wrong in a block that several wrote: their
    // runs' digests, compared once a good copy is on disk (see BlockBlame).
    RunDigests runs;
    if (read) {
        const BadBlock bounds = BlockVerifier::Bounds(block, size);
        for (const ByteRun& run : BlockVerifier::SameDigest(digest, expected) ? runsIfGood : runsIfBad) {
            if (run.start >= bounds.first && run.end <= bounds.last && run.start <= run.end) {
                runs[{run.start, run.end}] = Md5OfBuffer(buffer + (run.start - bounds.first),
                                                         static_cast<std::size_t>(run.end - run.start + 1),
                                                         HexCase::Upper);
            }
        }
    }
    {
        Lock lock(session_.mutex);
        --session_.checksInFlight;
        if (!session_.running || !session_.startOpen) {
            return;
        }
        if (!read) {
            LogPrintf("Download_CheckHash : block(%zu) cannot be read back.\n", block);
            LogPrintf("Download_Dispatch : CheckHash download failed.\n");
            session_.FailDownloadLocked(kCheckHashError);
        } else if (BlockVerifier::SameDigest(digest, expected)) {
            session_.failureFacts.RecordDigest(true);  // failure facts
            ApplyBlameLocked(session_.blame.Verified(block, runs), block);
            session_.ledger.MarkVerified(block);
            if (session_.ledger.AllVerified()) {
                OnAllVerifiedLocked();
            }
        } else {
            session_.failureFacts.RecordDigest(false);  // failure facts
            OnBlockFailedLocked(block, digest, runs);
        }
        session_.CheckStuckLocked();
    }
    events_.Deliver();
}

void BlockChecks::OnBlockFailedLocked(std::size_t block, const std::string& digest, const RunDigests& runs) {
    const BlameVerdict verdict = session_.blame.Failed(block, digest, runs);
    ApplyBlameLocked(verdict, block);
    if (verdict.disputed && !session_.wholeChecked) {
        // Two sources serve these very bytes: more copies would say the
        // same. The bytes stay on disk and the whole file decides.
        LogPrintf("Download_CheckHash : block(%zu) differs from its digest the same way on two mirrors; "
                  "the whole file's digest decides.\n",
                  block);
        session_.settling.push_back(block);
        session_.ledger.MarkVerified(block);
        if (session_.ledger.AllVerified()) {
            OnAllVerifiedLocked();
        }
        return;
    }
    RepairBlockLocked(block);
}

void BlockChecks::OnAllVerifiedLocked() {
    if (session_.settling.empty()) {
        LogPrintf("Download_CheckFinish : Finish download.\n");
        session_.EndDownloadLocked(DownloadStatus::Finished, Low32(session_.written), Low32(session_.total));
        return;
    }
    if (digests_.Post([this](unsigned char*) { CheckWholeFile(true); })) {
        ++session_.checksInFlight;
    } else {
        OnSettledLocked(false);
    }
}

void BlockChecks::CheckWholeFile(bool settling) {
    DownloadRequest request;
    {
        Lock lock(session_.mutex);
        request = session_.request;
    }
    // While settling, the block digests are known to disagree: only the whole digest can speak.
    const VerifyResult result = BlockVerifier::Verify(
        request.path, request.wholeDigest, settling ? std::vector<std::string>{} : request.blockDigests, request.size);
    {
        Lock lock(session_.mutex);
        --session_.checksInFlight;
        if (!session_.running || !session_.startOpen) {
            return;
        }
        if (settling) {
            OnSettledLocked(result.outcome == VerifyOutcome::Verified);
        } else if (result.outcome == VerifyOutcome::Verified) {
            LogPrintf("Download_CheckFinish : Finish download.\n");
            session_.EndDownloadLocked(DownloadStatus::Finished, Low32(session_.written), Low32(session_.total));
        } else {
            // The block digests cannot say which bytes are wrong: no repair can help.
            LogPrintf("Download_Dispatch : CheckHash download failed.\n");
            session_.FailDownloadLocked(kCheckHashError);
        }
        session_.CheckStuckLocked();
    }
    events_.Deliver();
}

void BlockChecks::OnSettledLocked(bool matched) {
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
        if (!session_.running || !session_.startOpen) {
            return;
        }
        RepairBlockLocked(block);
    }
}

void BlockChecks::ApplyBlameLocked(const BlameVerdict& verdict, std::size_t block) {
    const auto mark = [this](const std::string& url, bool wrong) {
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
    if (!verdict.distrusted.empty()) {
        session_.WakeDispatcher();  // its running ranges go to others now
    }
}

void BlockChecks::RepairBlockLocked(std::size_t block) {
    session_.repairBlocks.push_back(block);
    session_.WakeForWork();
}
