#include "download/ItemProgress.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>

std::size_t ItemProgress::Claim(DownloadItem& item, std::size_t offered, std::int64_t& offset) {
    const std::int64_t room = item.end - item.current + 1;
    if (item.state != ItemState::Runing || room <= 0) {
        return 0;
    }
    const auto claimed = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(offered)));
    offset = item.current;
    item.current += static_cast<std::int64_t>(claimed);
    return claimed;
}

void ItemProgress::RecordChunk(ItemPace& pace, std::size_t bytes, std::uint32_t now) {
    if (now != pace.lastDataTick) {
        pace.speed = static_cast<std::uint32_t>(bytes) * 1000u / (now - pace.lastDataTick);
    }
    pace.lastDataTick = now;
    pace.rateBytes += static_cast<std::int64_t>(bytes);
    const std::uint32_t window = now - pace.rateSince;
    if (window >= kRateWindowMs && window < 0x80000000u) {
        const std::uint64_t rate = static_cast<std::uint64_t>(pace.rateBytes) * 1000u / window;
        pace.rate = static_cast<std::uint32_t>(std::min<std::uint64_t>(rate, UINT32_MAX));
        pace.rateSince = now;
        pace.rateBytes = 0;
    }
}

void ItemProgress::Settle(DownloadItem& item, std::int32_t result, std::uint32_t now) {
    item.result = result;
    item.endTick = now;
    item.hasTransfer = false;
    // A range whose pieces all came within one millisecond (quick on a fast
    // link) measured no speed, and a mirror without one is never chosen for a
    // hand-off or a repair: it gets its average over its whole life instead.
    if (item.speed == 0 && item.current > item.start) {
        const std::uint32_t took = now - item.creationTick;
        const std::uint64_t speed =
            static_cast<std::uint64_t>(item.current - item.start) * 1000u / (took == 0 || took > 0x80000000u ? 1 : took);
        item.speed = static_cast<std::uint32_t>(std::min<std::uint64_t>(speed, UINT32_MAX));
    }
    if (item.rate == 0 && item.current > item.start) {
        // Too short for a window to close: its average over its life.
        const std::uint32_t took = now - item.creationTick;
        const std::uint64_t rate =
            static_cast<std::uint64_t>(item.current - item.start) * 1000u / (took == 0 || took > 0x80000000u ? 1 : took);
        item.rate = static_cast<std::uint32_t>(std::min<std::uint64_t>(rate, UINT32_MAX));
    }
    if (item.state != ItemState::Runing) {
        return;
    }
    if (result == CURLE_OK && item.current <= item.end) {
        item.result = CURLE_PARTIAL_FILE;
    }
    item.state = item.result == CURLE_OK ? ItemState::Succeed : ItemState::Fail;
}

void ItemProgress::Begun(DownloadItem& item, TransferStart start) {
    switch (start) {
    case TransferStart::Started:
        item.hasTransfer = true;
        break;
    case TransferStart::Stopped:
        item.state = ItemState::StopByDispatch;  // stopped meanwhile: no new transfer
        break;
    case TransferStart::Failed:
        item.hasTransfer = false;
        item.state = ItemState::Fail;  // the dispatcher hands the range on
        item.result = CURLE_FAILED_INIT;
        break;
    }
}

std::vector<std::int32_t> ItemProgress::KeepClaimed(ItemTable& items, std::int32_t id, std::int64_t held,
                                                    const std::vector<std::int32_t>& created) {
    std::vector<std::int32_t> emptied;
    const auto cut = items.find(id);
    if (cut == items.end() || held <= cut->second.end) {
        return emptied;
    }
    std::int64_t next = cut->second.end + 1;
    cut->second.end = held;
    cut->second.current = std::max(cut->second.current, held + 1);
    // The bytes next..held went to the created item starting at next; one
    // it emptied hands the rest on to the item created from its own range.
    while (next <= held) {
        DownloadItem* taker = nullptr;
        for (const std::int32_t createdId : created) {
            const auto found = items.find(createdId);
            if (found != items.end() && found->second.start == next && !found->second.hasTransfer &&
                found->second.state == ItemState::Runing) {
                taker = &found->second;
                break;
            }
        }
        if (taker == nullptr) {
            break;
        }
        if (taker->end > held) {
            taker->start = held + 1;
            taker->current = held + 1;
            break;
        }
        next = taker->end + 1;
        taker->start = taker->end + 1;  // a range of no byte
        taker->current = taker->end + 1;
        taker->state = ItemState::StopByDispatch;
        emptied.push_back(taker->id);
    }
    return emptied;
}
