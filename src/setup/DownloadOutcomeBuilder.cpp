/*
 * Turns the downloader's getters into the reporter's DownloadOutcome, so the reporter needs no
 * download engine types. Both mirror lists are converted the same way, and the success flag comes
 * from the download status. Fallback events and per-mirror traffic become reporter records, and
 * ApplyFallbackUses then receives them with the outcome as the last step.
 */
#include "setup/DownloadOutcomeBuilder.h"

#include "reporting/SwitchReasons.h"

namespace {

std::vector<MirrorReport> MirrorReports(const std::vector<UrlCfg>& mirrors) {
    std::vector<MirrorReport> reports;
    reports.reserve(mirrors.size());
    for (const UrlCfg& m : mirrors) {
        // Every converted mirror starts with no fetched kilobytes and no switch reason, while
        // servedWrongData is copied as the downloader has it.
        reports.push_back(MirrorReport{.url = m.url,
                                       .usable = m.usable,
                                       .pingTime = m.pingTime,
                                       .host = m.host,
                                       .networkNotFull = m.networkNotFull,
                                       .pingAnswered = m.pingAnswered,
                                       .expectedSize = m.expectedSize,
                                       .reportedSize = m.reportedSize,
                                       .kilobytesFetched = 0,
                                       .switchReason = {},
                                       .servedWrongData = m.servedWrongData});
    }
    return reports;
}

}  // namespace

DownloadOutcome BuildDownloadOutcome(const IDownloader& downloader) {
    DownloadOutcome outcome;
    outcome.allMirrors = MirrorReports(downloader.GetAllUrlCfg());
    outcome.usedMirrors = MirrorReports(downloader.GetUsedUrlCfg());
    outcome.fallbackKilobytes = downloader.GetFallbackKilobytes();
    // Only the Finished status counts as success; every other status reports the download as
    // failed.
    outcome.succeeded = downloader.GetDownloadStatus() == DownloadStatus::Finished;
    outcome.errorName = downloader.GetErrorName();
    outcome.curlError = downloader.GetCurlError();
    outcome.lastFailLink = downloader.GetLastFailLink();
    outcome.repairLink = downloader.GetRepairLink();

    std::vector<FallbackUse> uses;
    for (const FallbackEvent& e : downloader.GetFallbackEvents()) {
        // The kind is copied by its number, so the downloader's kinds must keep the values
        // FallbackUse gives them (0 repair, 1 stalled, 2 failed, 3 split).
        uses.push_back(FallbackUse{.host = e.host, .kind = static_cast<std::int32_t>(e.kind)});
    }
    std::vector<MirrorShare> shares;
    for (const MirrorTraffic& t : downloader.GetMirrorTraffic()) {
        shares.push_back(MirrorShare{.host = t.host, .kilobytes = t.kilobytes});
    }
    ApplyFallbackUses(outcome, uses, shares);
    return outcome;
}
