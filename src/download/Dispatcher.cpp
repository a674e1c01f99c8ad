#include "download/Dispatcher.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "app/log/ILog.h"
#include "download/MirrorLoad.h"
#include "download/MirrorUrl.h"

namespace {

// The text between "http://" and the "/download/" after it, for the failure log.
std::string LinkHostForLog(const std::string& url) {
    static const std::string kScheme = "http://";
    const std::size_t scheme = url.find(kScheme);
    if (scheme == std::string::npos) {
        return {};
    }
    const std::size_t from = scheme + kScheme.size();
    const std::size_t folder = url.find("/download/", from);
    return folder == std::string::npos ? std::string() : url.substr(from, folder - from);
}

}  // namespace

std::uint32_t Dispatcher::AgedSpeed(const DownloadItem& item, std::uint32_t now) {
    const std::uint32_t age = now - item.lastDataTick;
    if (age <= kFreshSpeedMs || age > 0x80000000u) {
        return item.speed;
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(item.speed) * kFreshSpeedMs / age);
}

namespace {

// The eligible item fastest by its speed aged to now, the first in id order
// on a tie; items that measured no speed never win.
template <class Eligible>
std::optional<MirrorPick> FastestItem(const ItemTable& items, std::uint32_t now, const Eligible& eligible) {
    const DownloadItem* best = nullptr;
    std::uint32_t bestSpeed = 0;
    for (const auto& [id, item] : items) {
        if (!eligible(item)) {
            continue;
        }
        const std::uint32_t speed = Dispatcher::AgedSpeed(item, now);
        if (speed > bestSpeed) {
            best = &item;
            bestSpeed = speed;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return MirrorPick{best->url, bestSpeed};
}

}  // namespace

std::optional<MirrorPick> Dispatcher::BestMirror(const ItemTable& items, const std::string* exclude,
                                                 std::uint32_t now, const std::set<std::string>& benched) {
    return FastestItem(items, now, [&](const DownloadItem& item) {
        // A range that arrived in full before its transfer ended with an
        // error (as one cut short by a split or a takeover does) was served
        // like any other, whether or not a pass has marked it stopped yet.
        const bool servedInFull = item.state == ItemState::Fail && item.current > item.end;
        const bool serving = item.state == ItemState::Runing || item.state == ItemState::Succeed ||
                             item.state == ItemState::StopByDispatch || servedInFull;
        const bool excluded = exclude != nullptr && !exclude->empty() && !item.url.empty() && item.url == *exclude;
        return serving && !excluded && benched.count(item.url) == 0;
    });
}

std::optional<MirrorPick> Dispatcher::RecentlyServing(const ItemTable& items, const std::string& exclude,
                                                      std::uint32_t now, std::uint32_t withinMs,
                                                      const std::set<std::string>& benched) {
    // A mirror that failed a range without a byte since its latest data is
    // dead now, however recent that data: another range would only fail there too.
    std::map<std::string, std::uint32_t> latestData;
    for (const auto& [id, item] : items) {
        if (item.current > item.start) {
            const auto found = latestData.find(item.url);
            if (found == latestData.end() || static_cast<std::int32_t>(item.lastDataTick - found->second) > 0) {
                latestData[item.url] = item.lastDataTick;
            }
        }
    }
    std::set<std::string> dead;
    for (const auto& [id, item] : items) {
        const bool failedEmpty =
            (item.state == ItemState::Fail || item.state == ItemState::Replaced) && item.current == item.start;
        const auto found = latestData.find(item.url);
        if (failedEmpty && found != latestData.end() &&
            static_cast<std::int32_t>(item.creationTick - found->second) >= 0) {
            dead.insert(item.url);
        }
    }
    return FastestItem(items, now, [&](const DownloadItem& item) {
        const std::uint32_t age = now - item.lastDataTick;
        // A tick read just after now counts as fresh.
        const bool recent = age < withinMs || age > 0x80000000u;
        return item.url != exclude && benched.count(item.url) != 0 && dead.count(item.url) == 0 &&
               item.current > item.start && recent;
    });
}

bool Dispatcher::Stalled(const ItemTable& items, const std::string& url, std::uint32_t now, std::uint32_t withinMs) {
    bool running = false;
    for (const auto& [id, item] : items) {
        if (item.url != url) {
            continue;
        }
        const std::uint32_t age = now - item.lastDataTick;
        // A tick read just after now counts as fresh; a new range counts from its creation.
        if (age < withinMs || age > 0x80000000u) {
            return false;
        }
        running = running || (item.state == ItemState::Runing && item.current <= item.end);
    }
    return running;
}

std::optional<std::string> Dispatcher::StartingMirror(const ItemTable& items, const std::string* exclude,
                                                       std::uint32_t now, std::uint32_t withinMs,
                                                       const std::set<std::string>& benched) {
    for (const auto& [id, item] : items) {
        if (item.state == ItemState::Runing && item.speed == 0 && (exclude == nullptr || item.url != *exclude) &&
            benched.count(item.url) == 0 && now - item.creationTick < withinMs) {
            return item.url;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Dispatcher::BestUrl(const ItemTable& items, const std::string* exclude,
                                                std::uint32_t now, const std::set<std::string>& benched) {
    const std::optional<MirrorPick> pick = BestMirror(items, exclude, now, benched);
    return pick ? std::optional<std::string>(pick->url) : std::nullopt;
}

std::int32_t Dispatcher::AddItem(ItemTable& items, const DownloadItem& from, std::int64_t start, std::int64_t end,
                                 const std::string& url, std::uint32_t now) {
    DownloadItem item = from;
    item.id = static_cast<std::int32_t>(items.size());
    item.start = start;
    item.current = start;
    item.end = end;
    item.url = url;
    item.hasTransfer = false;
    item.result = 0;
    item.speed = 0;
    item.rate = 0;
    item.rateSince = now;
    item.rateBytes = 0;
    item.creationTick = now;
    item.lastDataTick = now;
    item.endTick = 0;
    item.state = ItemState::Runing;
    items.insert_or_assign(item.id, item);
    return item.id;
}

DispatchResult Dispatcher::RunPass(ItemTable& items, const DispatchContext& context) const {
    DispatchResult result;
    Pass pass{items, context, result, context.benched, context.recentlySilent};
    const auto count = static_cast<std::int32_t>(items.size());
    for (std::int32_t id = 0; id < count; ++id) {
        auto found = items.find(id);
        if (found == items.end()) {
            continue;
        }
        DownloadItem& item = found->second;
        switch (item.state) {
            case ItemState::Fail:
                if (!HandOnFailed(pass, item)) {
                    return result;
                }
                break;
            case ItemState::Runing:
                HandOnStalled(pass, item);
                break;
            case ItemState::Succeed:
                SplitLargest(pass, item);
                break;
            case ItemState::StopByDispatch:
            case ItemState::Replaced:
                break;
        }
    }
    return result;
}

bool Dispatcher::RepairsABlock(const Pass& pass, const DownloadItem& item) {
    const auto& failed = pass.context.wrongWriters;
    if (failed.empty() || item.current > item.end) {
        return false;
    }
    const auto from = failed.lower_bound(static_cast<std::size_t>(item.current / kBlockSize));
    return from != failed.end() && from->first <= static_cast<std::size_t>(item.end / kBlockSize);
}

void Dispatcher::Bench(Pass& pass, const std::string& url, const char* why) const {
    if (pass.benched.insert(url).second) {
        pass.result.benched.push_back(url);
        LogPrintf("Download_Dispatch : %s is benched from ID(%d) on: %s.\n", url.c_str(),
                  static_cast<int>(pass.items.size()), why);
    }
}

bool Dispatcher::AnotherRangeSilent(const Pass& pass, const DownloadItem& item) {
    for (const auto& [id, other] : pass.items) {
        if (id == item.id || other.url != item.url || other.state != ItemState::Runing || other.current > other.end) {
            continue;
        }
        const std::uint32_t silent = pass.context.now - other.lastDataTick;
        // A tick read just after now counts as fresh; a new range counts from its creation.
        if (silent >= pass.context.takeoverSilenceMs && silent <= 0x80000000u) {
            return true;
        }
    }
    return false;
}

std::set<std::string> Dispatcher::WrongWriters(const Pass& pass, std::int64_t first, std::int64_t last) const {
    std::set<std::string> wrong = pass.context.distrusted;
    const auto& perBlock = pass.context.wrongWriters;
    if (perBlock.empty() || last < first) {
        return wrong;
    }
    const auto from = perBlock.lower_bound(static_cast<std::size_t>(first / kBlockSize));
    const auto to = perBlock.upper_bound(static_cast<std::size_t>(last / kBlockSize));
    for (auto it = from; it != to; ++it) {
        wrong.insert(it->second.begin(), it->second.end());
    }
    return wrong;
}

std::optional<MirrorPick> Dispatcher::ChooseMirror(Pass& pass, const std::string& url, FallbackKind kind,
                                                   const std::string& eventUrl, std::int64_t first,
                                                   std::int64_t last) const {
    return ChooseMirror(pass, url, kind, eventUrl, first, last, pass.benched);
}

std::optional<MirrorPick> Dispatcher::ChooseMirror(Pass& pass, const std::string& url, FallbackKind kind,
                                                   const std::string& eventUrl, std::int64_t first, std::int64_t last,
                                                   const std::set<std::string>& passOver) const {
    const std::set<std::string> wrong = WrongWriters(pass, first, last);
    std::set<std::string> excluded = passOver;
    excluded.insert(wrong.begin(), wrong.end());
    const auto earliest =
        MirrorLoads::EarliestFinish(pass.items, &url, pass.context.now, excluded, static_cast<std::uint64_t>(last - first + 1));
    std::optional<MirrorPick> chosen;
    if (earliest) {
        chosen = MirrorPick{earliest->url, earliest->load.rate, earliest->load.carried};
    }
    if (chosen) {
        if (IsFallbackUrl(config_, chosen->url)) {
            pass.result.usedFallback = true;
        }
        return chosen;
    }
    // A failed range never goes back to the mirror that failed it; a split
    // may well open a second connection to the fallback.
    const std::optional<std::string>& fallback = pass.context.fallbackUrl;
    const bool mustDiffer = kind == FallbackKind::Fail;
    if (fallback && wrong.count(*fallback) == 0 && (!mustDiffer || *fallback != url)) {
        pass.result.usedFallback = true;
        pass.result.fallbackEvents.push_back(FallbackEvent{HostOfUrl(eventUrl), kind});
        return MirrorPick{*fallback, 0};
    }
    return std::nullopt;
}

bool Dispatcher::HandOnFailed(Pass& pass, DownloadItem& item) const {
    if (item.current >= item.end + 1) {
        item.state = ItemState::StopByDispatch;  // the range arrived in full before the error
        return true;
    }
    Bench(pass, item.url, "its range failed");
    const DispatchContext& context = pass.context;
    const bool bounced = item.handoffs >= context.maxRangeHandoffs;
    if (!bounced && !BestMirror(pass.items, &item.url, context.now, pass.benched) &&
        AnotherMirrorStarting(pass, item.url)) {
        return true;  // a later pass, once it has measured a speed, may give it the range
    }
    std::optional<MirrorPick> mirror;
    if (bounced) {
        LogPrintf("Download_Dispatch : range of ID(%d) failed on %d mirrors in a row, giving up.\n", item.id,
                  item.handoffs + 1);
    } else {
        mirror = ChooseMirror(pass, item.url, FallbackKind::Fail, item.url, item.current, item.end);
        if (!mirror) {
            // Never a mirror that served wrong bytes, not even as the last resort.
            std::set<std::string> lastResort = pass.benched;
            for (const std::string& wrong : WrongWriters(pass, item.current, item.end)) {
                lastResort.erase(wrong);
            }
            mirror = RecentlyServing(pass.items, item.url, context.now, context.stallTimeMs, lastResort);
            if (mirror) {
                pass.result.usedFallback = pass.result.usedFallback || IsFallbackUrl(config_, mirror->url);
                LogPrintf("Download_Dispatch : range of ID(%d) goes back to %s, which served data within %u ms.\n",
                          item.id, mirror->url.c_str(), context.stallTimeMs);
            }
        }
    }
    if (!mirror) {
        LogPrintf("Download_Dispatch : download error fail , ID(%d).\n", item.id);
        const std::string link = LinkHostForLog(item.url);
        if (!link.empty()) {
            LogPrintf("Download_Dispatch link :(%s).\n", link.c_str());
        }
        DispatchResult& result = pass.result;
        result.failed = true;
        // A range that every mirror keeps failing is a dispatch failure even during repair.
        result.error = context.repairing && !bounced ? kRepairFailError : kDispatchFailError;
        result.curlError = item.result;
        result.failLink = item.url;
        return false;
    }
    const DownloadItem from = item;
    ItemTable& items = pass.items;
    const std::int32_t id = AddItem(items, from, from.current, from.end, mirror->url, context.now);
    items.at(id).handoffs = from.handoffs + 1;
    items.at(from.id).state = ItemState::Replaced;
    pass.result.newItems.push_back(id);
    return true;
}

bool Dispatcher::AnotherMirrorStarting(const Pass& pass, const std::string& url) const {
    return StartingMirror(pass.items, &url, pass.context.now, kFreshSpeedMs, pass.benched).has_value();
}

void Dispatcher::HandOnStalled(Pass& pass, DownloadItem& item) const {
    const DispatchContext& context = pass.context;
    if (context.distrusted.count(item.url) != 0 && item.current <= item.end) {
        // It serves wrong bytes: whatever it has yet to send goes elsewhere now.
        MoveRest(pass, item);
        return;
    }
    if (context.total > 0 &&
        static_cast<double>(context.written) / static_cast<double>(context.total) > kStallFreeShare) {
        return;
    }
    if (context.fallbackUrl && item.url == *context.fallbackUrl) {
        return;
    }
    if (context.now - item.lastDataTick < context.stallTimeMs) {
        return;
    }
    if (item.current > item.end) {
        // The whole range is in; only the connection lingers. End it.
        item.state = ItemState::StopByDispatch;
        return;
    }
    Bench(pass, item.url, "its range stalled");
    if (item.handoffs >= context.maxRangeHandoffs) {
        return;  // left to the low-speed limit: if the transfer dies, the failure path ends the download
    }
    MoveRest(pass, item);
}

bool Dispatcher::MoveRest(Pass& pass, DownloadItem& item) const {
    const std::optional<MirrorPick> mirror =
        ChooseMirror(pass, item.url, FallbackKind::Stall, item.url, item.current, item.end);
    if (!mirror) {
        return false;
    }
    const DownloadItem from = item;
    ItemTable& items = pass.items;
    const std::int32_t id = AddItem(items, from, from.current, from.end, mirror->url, pass.context.now);
    items.at(id).handoffs = from.handoffs + 1;
    DownloadItem& old = items.at(from.id);
    // The old connection keeps the bytes before its current position; the
    // new one starts exactly there, so no byte is fetched twice.
    old.end = from.current - 1;
    old.state = ItemState::StopByDispatch;
    pass.result.newItems.push_back(id);
    return true;
}

void Dispatcher::SplitLargest(Pass& pass, const DownloadItem& finished) const {
    ItemTable& items = pass.items;
    std::size_t running = 0;
    const DownloadItem* largest = nullptr;
    for (const auto& [id, item] : items) {
        if (item.state != ItemState::Runing) {
            continue;
        }
        ++running;
        if (RepairsABlock(pass, item)) {
            continue;
        }
        if (largest == nullptr || item.end - item.current > largest->end - largest->current) {
            largest = &item;
        }
    }
    if (running >= pass.context.connectionCount) {
        return;
    }
    // The range that will end last, cut where both connections end together,
    // shortens the download most; halving the largest range would leave half
    // of a slow mirror's range with it. Halving is for when rates cannot tell.
    const std::int32_t before = static_cast<std::int32_t>(items.size());
    if (TakeOverTail(pass, finished) != Tail::None || largest == nullptr ||
        static_cast<std::int32_t>(items.size()) != before) {
        return;
    }
    if (largest->end - largest->current < kMinSplitRemaining) {
        return;
    }
    const DownloadItem from = *largest;
    const std::int64_t half = (from.end - from.current) / 2;
    std::optional<MirrorPick> mirror =
        ChooseMirror(pass, from.url, FallbackKind::Split, finished.url, from.current + half, from.end);
    if (!mirror) {
        // No other mirror delivers: a second connection to a mirror that does.
        mirror = MirrorPick{pass.benched.count(finished.url) != 0 ? from.url : finished.url, 0};
        if (WrongWriters(pass, from.current + half, from.end).count(mirror->url) != 0) {
            return;
        }
    }
    const std::int32_t id = AddItem(items, from, from.current + half, from.end, mirror->url, pass.context.now);
    items.at(id).handoffs = 0;
    // The halves meet without sharing a byte.
    items.at(from.id).end = from.current + half - 1;
    pass.result.newItems.push_back(id);
}

Dispatcher::Tail Dispatcher::TakeOverTail(Pass& pass, const DownloadItem& finished) const {
    const DispatchContext& context = pass.context;
    constexpr std::uint64_t kNever = UINT64_MAX;
    struct Slow {
        const DownloadItem* item;
        std::uint64_t finishMs;
    };
    std::vector<Slow> slow;
    for (const auto& [id, item] : pass.items) {
        if (item.state != ItemState::Runing || item.current > item.end || RepairsABlock(pass, item)) {
            continue;
        }
        const std::uint32_t silent = context.now - item.lastDataTick;
        const bool started = item.current > item.start;
        if (!started && context.now - item.creationTick < context.takeoverSilenceMs) {
            continue;  // just begun: not judged yet
        }
        const std::uint32_t speed = silent >= context.takeoverSilenceMs ? 0 : MirrorLoads::ItemRate(item, context.now);
        if (speed == 0 && silent < context.takeoverSilenceMs) {
            continue;  // delivering, but too briefly to have a rate: not judged yet
        }
        const auto remaining = static_cast<std::uint64_t>(item.end - item.current + 1);
        const std::uint64_t finishMs = speed == 0 ? kNever : remaining * 1000 / speed;
        if (finishMs >= context.takeoverMinMs) {
            slow.push_back(Slow{&item, finishMs});
        }
    }
    // The range that will finish last goes first (id order on a tie). A
    // mirror with ranges running none of which has delivered for the silence
    // time takes no tail: on a busy machine a healthy mirror's range may fall
    // silent too, and handing it to a mirror that has stopped would leave
    // the download to that one.
    std::stable_sort(slow.begin(), slow.end(), [](const Slow& a, const Slow& b) { return a.finishMs > b.finishMs; });
    std::set<std::string> excluded = pass.benched;
    std::set<std::string> mirrors;
    for (const auto& [id, item] : pass.items) {
        mirrors.insert(item.url);
    }
    for (const std::string& url : mirrors) {
        if (Stalled(pass.items, url, context.now, context.takeoverSilenceMs)) {
            excluded.insert(url);
        }
    }
    const DownloadItem* slowest = nullptr;
    std::uint64_t slowestMs = 0;
    for (const Slow& candidate : slow) {
        // The same test ChooseMirror makes below, without its events.
        const DownloadItem& item = *candidate.item;
        const std::set<std::string> wrong = WrongWriters(pass, item.current, item.end);
        std::set<std::string> passOver = excluded;
        passOver.insert(wrong.begin(), wrong.end());
        const auto bytes = static_cast<std::uint64_t>(item.end - item.current + 1);
        const bool fallbackMay = context.fallbackUrl && wrong.count(*context.fallbackUrl) == 0;
        if (MirrorLoads::EarliestFinish(pass.items, &item.url, context.now, passOver, bytes) || fallbackMay) {
            slowest = candidate.item;
            slowestMs = candidate.finishMs;
            break;
        }
    }
    if (slowest == nullptr) {
        return Tail::None;
    }
    const DownloadItem from = *slowest;
    // Silent on every connection; one that still delivers elsewhere is alive.
    const bool fromStalled = Stalled(pass.items, from.url, context.now, context.takeoverSilenceMs);
    const std::optional<MirrorPick> mirror =
        ChooseMirror(pass, from.url, FallbackKind::Split, finished.url, from.current, from.end, excluded);
    if (!mirror) {
        return Tail::None;  // the same mirror again would be no faster
    }
    // The tail is cut where both mirrors would end together at the rates
    // seen, each after all it carries (a mirror's connections share what it
    // can send), so each byte has exactly one writer; a silent range gives
    // up all of it. Should the guess be wrong, the next idle connection
    // takes over again.
    const auto remaining = static_cast<std::uint64_t>(from.end - from.current + 1);
    std::int64_t kept = 0;
    if (slowestMs != kNever) {
        const MirrorLoad own = MirrorLoads::Read(pass.items, context.now)[from.url];
        const std::uint64_t slowRate = std::max<std::uint64_t>(own.rate, MirrorLoads::ItemRate(from, context.now));
        const std::uint64_t fastRate = mirror->speed > 0 ? mirror->speed : slowRate;
        const std::uint64_t carried = std::max(own.carried, remaining);
        const std::uint64_t ahead = std::min(mirror->carried, remaining * 4);
        // Its share k of both loads: k / slow = (carried + ahead - k) / fast;
        // its other ranges keep theirs, this one keeps the rest of k.
        const auto share = static_cast<std::uint64_t>(static_cast<unsigned __int128>(carried + ahead) * slowRate /
                                                      (slowRate + fastRate));
        const std::uint64_t others = carried - remaining;
        kept = static_cast<std::int64_t>(share > others ? std::min(remaining, share - others) : 0);
        if (MirrorLoads::ItemRate(from, context.now) * kMaxSpeedGap < fastRate) {
            kept = 0;  // its part would spare the taker next to nothing and leave it the last bytes
        }
        const auto moved = static_cast<std::uint64_t>(static_cast<std::int64_t>(remaining) - kept);
        if (moved * 1000 < static_cast<std::uint64_t>(kMinTailGainMs) * slowRate) {
            return Tail::Balanced;  // too little to gain for a new request
        }
    }
    const std::int64_t cut = from.current + kept;
    ItemTable& items = pass.items;
    const std::int32_t id = AddItem(items, from, cut, from.end, mirror->url, context.now);
    items.at(id).handoffs = 0;
    DownloadItem& old = items.at(from.id);
    old.end = cut - 1;
    if (slowestMs == kNever) {
        // Silent on every range, or silent a second time: a range it has
        // just begun may look fresh only because its first bytes came at once.
        if (fromStalled) {
            Bench(pass, from.url, "silent on every range");
        } else if (pass.silent.count(from.url) != 0 || AnotherRangeSilent(pass, from)) {
            Bench(pass, from.url, "a second range fell silent within the stall time");
        }
        pass.silent.insert(from.url);
        std::vector<std::string>& silent = pass.result.silent;
        if (std::find(silent.begin(), silent.end(), from.url) == silent.end()) {
            silent.push_back(from.url);
        }
    }
    if (old.current > old.end) {
        old.state = ItemState::StopByDispatch;  // nothing left to it: its connection ends
    }
    LogPrintf("Download_Dispatch : ID(%d) takes over bytes %lld-%lld of ID(%d).\n", id, static_cast<long long>(cut),
              static_cast<long long>(from.end), from.id);
    pass.result.newItems.push_back(id);
    return Tail::Taken;
}
