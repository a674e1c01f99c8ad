/*
 * Runs the mirror check before a download on a copy of the request's slots and builds the
 * selection from it. Each regular slot is examined on its own thread and writes only to its own
 * slot. The fallback URLs share one examination that takes them in order and keeps in fallbackSlot
 * the first whose size matches. Once every examination has been joined, the usable regular mirrors
 * are sorted by round trip, filtered by their reachability page, topped up or replaced by the
 * fallback, and cut to kMaxUsedMirrors. A cancel, latched by stop, ends the examinations early and
 * returns the examined slots with no used mirror.
 */
#include "download/MirrorSelector.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "app/log/ILog.h"
#include "download/MirrorUrl.h"

MirrorSelector::MirrorSelector(const DownloadConfig& config, IMirrorProbe& probe) : config_(config), probe_(probe) {}

MirrorSelection MirrorSelector::Select(const DownloadRequest& request, const std::function<bool()>& cancelled) {
    MirrorSelection selection;
    selection.connectionsPerMirror = request.connectionsPerMirror;
    const std::int64_t total = request.size;

    // Once one thread has seen the cancel, every other one stops at its next question.
    std::atomic<bool> gaveUp{false};
    // Latches the first yes so cancelled is not asked again, and the atomic lets every thread see
    // the same answer; an empty cancelled never stops the check.
    const std::function<bool()> stop = [&gaveUp, &cancelled] {
        if (!gaveUp.load() && cancelled && cancelled()) {
            gaveUp = true;
        }
        return gaveUp.load();
    };
    if (stop()) {
        return selection;
    }

    // The examinations write into this copy, not into the request.
    std::vector<UrlCfg> slots(request.mirrors, request.mirrors + kMaxMirrors);
    // Fallback URLs are examined one after another, in slot order, on one
    // thread: the first whose size fits is the fallback, and the ones after
    // it are examined as regular mirrors (which are never used as such).
    std::vector<int> fallbackSlots;
    std::vector<std::function<void()>> examinations;
    for (int slot = 0; slot < kMaxMirrors; ++slot) {
        if (!slots[slot].usable) {
            continue;
        }
        if (IsFallbackUrl(config_, slots[slot].url)) {
            fallbackSlots.push_back(slot);
        } else {
            // The references to slots and stop stay valid because every thread is joined before
            // Select returns.
            examinations.emplace_back([this, slot, total, &slots, &stop] {
                if (!stop()) {
                    ExamineRegular(slot, slots[slot], total, stop);
                }
            });
        }
    }
    int fallbackSlot = -1;
    if (!fallbackSlots.empty()) {
        examinations.emplace_back([this, total, &slots, &stop, &fallbackSlots, &fallbackSlot] {
            for (const int slot : fallbackSlots) {
                if (stop()) {
                    return;
                }
                // Once a fallback is found, the later fallback URLs get the regular ping and
                // probes; their URLs keep them out of the candidates below.
                if (fallbackSlot >= 0) {
                    ExamineRegular(slot, slots[slot], total, stop);
                    continue;
                }
                ExamineFallback(slots[slot], total);
                if (slots[slot].usable) {
                    fallbackSlot = slot;
                }
            }
        });
    }
    // The last examination runs on this thread; one whose thread cannot
    // start runs here too, after the others have begun.
    std::vector<std::thread> threads;
    std::vector<std::function<void()>> here;
    // Creating a thread can throw std::system_error; that examination then runs on this thread
    // instead.
    for (std::size_t i = 0; i + 1 < examinations.size(); ++i) {
        try {
            threads.emplace_back(examinations[i]);
        } catch (const std::system_error&) {
            here.push_back(examinations[i]);
        }
    }
    if (!examinations.empty()) {
        here.push_back(examinations.back());
    }
    for (const std::function<void()>& examine : here) {
        examine();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Set before the cancel check, so a cancelled check still reports what was examined.
    selection.all = slots;
    if (stop()) {
        return selection;
    }

    const bool haveFallback = fallbackSlot >= 0;
    std::vector<UrlCfg> candidates;
    for (int slot = 0; slot < kMaxMirrors; ++slot) {
        const UrlCfg& mirror = slots[slot];
        if (slot == fallbackSlot) {
            selection.fallback = mirror;
        } else if (mirror.usable && !IsFallbackUrl(config_, mirror.url)) {
            candidates.push_back(mirror);
        }
    }

    // Stable: mirrors with equal round trips keep their manifest order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const UrlCfg& a, const UrlCfg& b) { return a.pingTime < b.pingTime; });
    for (const UrlCfg& mirror : candidates) {
        // Only mirrors with networkNotFull set are used; the rest stay in all.
        if (mirror.networkNotFull) {
            selection.used.push_back(mirror);
        }
    }

    if (selection.used.empty()) {
        LogPrintf("Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 0.\n");
        LogPrintf("Download_CheckDownload: Using Ama now.\n");
        // No regular mirror is left, so the fallback carries the download alone with
        // kFallbackOnlyConnections.
        if (haveFallback) {
            selection.used.push_back(selection.fallback);
            selection.connectionsPerMirror = kFallbackOnlyConnections;
        } else {
            LogPrintf("Download_CheckDownload: ERROR : con't find Ama now.\n");
        }
    } else if (selection.used.size() < kTopUpBelow) {
        LogPrintf("Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 2.\n");
        if (haveFallback) {
            selection.used.push_back(selection.fallback);
            LogPrintf("Download_CheckDownload: Add Ama now.\n");
        } else {
            LogPrintf("Download_CheckDownload: Add Ama fail.\n");
        }
    }
    // Example: seven mirrors pass and the list is not topped up, so the five with the shortest
    // round trips remain; a topped-up list holds at most three.
    if (selection.used.size() > kMaxUsedMirrors) {
        selection.used.resize(kMaxUsedMirrors);
    }
    if (!haveFallback) {
        selection.fallback = UrlCfg{};
    }
    return selection;
}

void MirrorSelector::ExamineFallback(UrlCfg& mirror, std::int64_t total) {
    mirror.reportedSize = probe_.FileLength(mirror.url);
    mirror.expectedSize = total;
    // Only an exact size match counts: a failed probe's -1, or any other length, leaves the
    // fallback unusable.
    mirror.usable = mirror.reportedSize == total;
    // host holds the configured CDN suffix, not the host parsed from the URL.
    mirror.host = config_.fallbackCdnSuffix;
}

void MirrorSelector::ExamineRegular(int slot, UrlCfg& mirror, std::int64_t total, const std::function<bool()>& stop) {
    std::uint32_t roundTrip = 0;
    const PingOutcome ping = probe_.Ping(mirror.url, roundTrip);
    const bool answered = ping == PingOutcome::Answered;
    if (answered) {
        mirror.pingTime = roundTrip;
    }
    // When the ping gets no answer, pingTime keeps its earlier value and is logged as it is.
    LogPrintf("Download_CheckPing: ID(%d), Invalid(%s), time(%d).\n", slot, answered ? "true" : "false",
              static_cast<int>(mirror.pingTime));
    mirror.pingAnswered = answered;
    mirror.host = HostOfUrl(mirror.url);
    // Only the NotPermitted outcome with a host goes on; any other unanswered ping marks the slot
    // unusable.
    if (ping == PingOutcome::NotPermitted && !mirror.host.empty()) {
        // Without ICMP sockets no mirror could ever answer; leaving them all
        // out would leave only the fallback. They are judged by the size probe
        // and the reachability page instead, ranked after any measured mirror.
        mirror.pingTime = config_.pingTimeLimitMs;
        LogPrintf("Download_CheckPing: ID(%d), no ICMP socket permitted, judged without a ping.\n", slot);
    } else if (!answered) {
        mirror.usable = false;
        return;
    }
    if (stop()) {
        return;
    }
    mirror.reportedSize = probe_.FileLength(mirror.url);
    mirror.expectedSize = total;
    mirror.usable = mirror.reportedSize == total;
    // The reachability page is asked only of mirrors whose size matched; for the others,
    // networkNotFull keeps the value the slot came with.
    if (mirror.usable && !IsFallbackUrl(config_, mirror.url) && !stop()) {
        mirror.networkNotFull = probe_.NetworkNotFull(mirror.url);
    }
    LogPrintf("Download_CheckDownload: ID(%d), FileSizeConsistent(%s) NetworkNotFull(%s).\n", slot,
              mirror.usable ? "true" : "false", mirror.networkNotFull ? "true" : "false");
}
