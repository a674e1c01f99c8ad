/*
 * Turns the item table into load per mirror in two passes. The first finds each mirror's latest
 * data tick among the items whose bytes were served. The second adds up the bytes each mirror's
 * running ranges still owe, and the aged rates of its served items that were delivering close to
 * that latest tick. EarliestFinish ranks those loads by when each mirror would finish what it
 * carries plus the new bytes.
 */
#include "download/MirrorLoad.h"

#include "download/Dispatcher.h"

std::uint32_t MirrorLoads::ItemRate(const DownloadItem& item, std::uint32_t now) {
    if (item.rate == 0) {
        return Dispatcher::AgedSpeed(item, now);
    }
    // AgedSpeed ages an item's speed field, so a copy that holds the window rate in that field
    // gets the same aging.
    DownloadItem measured = item;
    measured.speed = item.rate;
    return Dispatcher::AgedSpeed(measured, now);
}

namespace {

// An item counts toward its mirror when its bytes were served: running,
// finished, cut short, or failed after its whole range arrived.
bool Served(const DownloadItem& item) {
    const bool servedInFull = item.state == ItemState::Fail && item.current > item.end;
    return !item.url.empty() &&
           (item.state == ItemState::Runing || item.state == ItemState::Succeed ||
            item.state == ItemState::StopByDispatch || servedInFull);
}

bool Later(std::uint32_t a, std::uint32_t b) {
    // The signed difference keeps the order across tick wraparound: a = 5 and b = 0xFFFFFFF0 give
    // 21, so a is later.
    return static_cast<std::int32_t>(a - b) > 0;
}

}  // namespace

std::map<std::string, MirrorLoad> MirrorLoads::Read(const ItemTable& items, std::uint32_t now) {
    std::map<std::string, std::uint32_t> latest;
    for (const auto& [id, item] : items) {
        if (!Served(item)) {
            continue;
        }
        const auto found = latest.find(item.url);
        if (found == latest.end() || Later(item.lastDataTick, found->second)) {
            latest[item.url] = item.lastDataTick;
        }
    }
    std::map<std::string, MirrorLoad> loads;
    for (const auto& [id, item] : items) {
        if (item.state == ItemState::Runing && item.current <= item.end && !item.url.empty()) {
            // Ranges are inclusive at both ends: current 100 and end 199 leave 100 bytes.
            loads[item.url].carried += static_cast<std::uint64_t>(item.end - item.current + 1);
        }
        const auto found = latest.find(item.url);
        if (!Served(item) || found == latest.end()) {
            continue;
        }
        // Connections that went quiet well before the mirror's latest data
        // were not delivering beside it: they do not add to its rate.
        if (found->second - item.lastDataTick > Dispatcher::kFreshSpeedMs) {
            continue;
        }
        loads[item.url].rate += ItemRate(item, now);
    }
    return loads;
}

std::optional<LoadPick> MirrorLoads::EarliestFinish(const ItemTable& items, const std::string* exclude,
                                                    std::uint32_t now, const std::set<std::string>& excluded,
                                                    std::uint64_t bytes) {
    std::optional<LoadPick> best;
    for (const auto& [url, load] : Read(items, now)) {
        // A mirror with no measured rate has no finish time to compare.
        if (load.rate == 0 || excluded.count(url) != 0 || (exclude != nullptr && !exclude->empty() && url == *exclude)) {
            continue;
        }
        if (!best) {
            best = LoadPick{url, load};
            continue;
        }
        // (carried + bytes) / rate compared without division.
        const unsigned __int128 mine = static_cast<unsigned __int128>(load.carried + bytes) * best->load.rate;
        const unsigned __int128 theirs = static_cast<unsigned __int128>(best->load.carried + bytes) * load.rate;
        if (mine < theirs || (mine == theirs && load.rate > best->load.rate)) {
            best = LoadPick{url, load};
        }
    }
    return best;
}
