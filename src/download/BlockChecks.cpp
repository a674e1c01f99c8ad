#include "download/BlockChecks.h"

#include <memory>
#include <string>

#include "app/log/ILog.h"
#include "download/BlockRepair.h"
#include "download/BlockVerifier.h"
#include "download/ConnectionPool.h"
#include "download/DigestWorkers.h"
#include "download/Dispatcher.h"
#include "download/EventOutbox.h"
#include "download/MirrorUrl.h"
#include "platform/Tick.h"

BlockChecks::BlockChecks(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                         DigestWorkers& digests, ConnectionPool& connections)
    : config_(config), session_(session), events_(events), digests_(digests), connections_(connections) {}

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
        digests_.Post([this](unsigned char*) { CheckWholeFile(); })) {
        ++session_.checksInFlight;
    }
}

void BlockChecks::CheckBlock(std::size_t block, unsigned char* buffer) {
    std::shared_ptr<DownloadFile> file;
    std::int64_t size = 0;
    {
        Lock lock(session_.mutex);
        file = session_.file;
        size = session_.request.size;
    }
    std::string digest;
    const bool read = file && buffer != nullptr && BlockVerifier::BlockDigest(*file, block, size, buffer, digest);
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
        } else if (digest == session_.request.blockDigests[block]) {
            session_.failureFacts.RecordDigest(true);  // failure facts
            session_.ledger.MarkVerified(block);
            if (session_.ledger.AllVerified()) {
                LogPrintf("Download_CheckFinish : Finish download.\n");
                session_.EndDownloadLocked(DownloadStatus::Finished, Low32(session_.written), Low32(session_.total));
            }
        } else {
            session_.failureFacts.RecordDigest(false);  // failure facts
            RepairBlockLocked(block);
        }
        session_.CheckStuckLocked();
    }
    events_.Deliver();
}

void BlockChecks::CheckWholeFile() {
    DownloadRequest request;
    {
        Lock lock(session_.mutex);
        request = session_.request;
    }
    const VerifyResult result =
        BlockVerifier::Verify(request.path, request.wholeDigest, request.blockDigests, request.size);
    {
        Lock lock(session_.mutex);
        --session_.checksInFlight;
        if (!session_.running || !session_.startOpen) {
            return;
        }
        if (result.outcome == VerifyOutcome::Verified) {
            LogPrintf("Download_CheckFinish : Finish download.\n");
            session_.EndDownloadLocked(DownloadStatus::Finished, Low32(session_.written), Low32(session_.total));
        } else {
            // The block digests cannot say which bytes are wrong: no repair can help.
            LogPrintf("Download_Dispatch : CheckHash download failed.\n");
            session_.FailDownloadLocked(kCheckHashError);
        }
    }
    events_.Deliver();
}

void BlockChecks::RepairBlockLocked(std::size_t block) {
    const BadBlock bounds = BlockVerifier::Bounds(block, session_.request.size);
    RepairContext context;
    context.now = platform::GetTickCount32();
    context.maxRepairs = config_.maxBlockRepairs;
    context.benched = session_.benched;
    if (session_.fallback.usable) {
        context.fallbackUrl = session_.fallback.url;
    }
    const RepairPlan plan = BlockRepair::Plan(session_.items, bounds, session_.ledger.Repairs(block), context);
    if (plan.verdict == RepairVerdict::TooManyRepairs) {
        LogPrintf("Download_RepairData : block(%zu) still differs after %d repairs.\n", block,
                  session_.ledger.Repairs(block));
        session_.FailDownloadLocked(kRepairFailError);
        return;
    }
    if (plan.verdict == RepairVerdict::NoMirror) {
        LogPrintf("Download_RepairData : GetBestURL error, start(%lld), end(%lld).\n",
                  static_cast<long long>(bounds.first), static_cast<long long>(bounds.last));
        session_.outcome.repairLink.clear();
        session_.FailDownloadLocked(kRepairFailError);  // this block cannot be fetched again: the file cannot verify
        return;
    }
    session_.outcome.repairing = true;
    session_.outcome.repairLink = plan.url;
    session_.usingFallback = session_.usingFallback || IsFallbackUrl(config_, plan.url);
    if (plan.fallbackEvent) {
        session_.outcome.fallbackEvents.push_back(*plan.fallbackEvent);
    }
    session_.ledger.Refill(block);
    const std::int32_t id =
        Dispatcher::AddItem(session_.items, plan.model, bounds.first, bounds.last, plan.url, context.now);
    session_.items[id].handoffs = 0;
    LogPrintf("Download_RepairData : GetBestURL Info, start(%lld), end(%lld), ID(%d).\n",
              static_cast<long long>(bounds.first), static_cast<long long>(bounds.last), id);
    connections_.BeginDownloadItemLocked(id);
}
