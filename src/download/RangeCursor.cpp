/*
 * Every public method holds mutex_ for its whole body, so a claim on the connection's thread and a
 * lowering or read on the dispatcher thread never interleave. The byte arithmetic is left to
 * ItemProgress::Claim and RecordChunk, which advance range_.
 */
#include "download/RangeCursor.h"

#include <algorithm>

#include "download/ItemProgress.h"

// Copies the pace through the ItemPace base, then the bounds, and clears served_.
void RangeCursor::Begin(const DownloadItem& item) {
    std::lock_guard lock(mutex_);
    static_cast<ItemPace&>(range_) = item;
    range_.start = item.start;
    range_.end = item.end;
    range_.state = ItemState::Runing;
    served_ = false;
}

std::size_t RangeCursor::Claim(std::size_t offered, std::uint32_t now, std::int64_t& offset) {
    std::lock_guard lock(mutex_);
    const std::size_t claimed = ItemProgress::Claim(range_, offered, offset);
    if (claimed == 0) {
        return 0;
    }
    ItemProgress::RecordChunk(range_, claimed, now);
    if (!served_) {
        served_ = true;
        firstServed_ = now;
    }
    lastServed_ = now;
    return claimed;
}

std::int64_t RangeCursor::LowerEnd(std::int64_t end) {
    std::lock_guard lock(mutex_);
    if (end < range_.end) {
        // The end never drops below current - 1, the last byte claimed: with current 500 and a
        // request for 300, the end stays 499.
        range_.end = std::max(end, range_.current - 1);
    }
    return range_.end;
}

RangeCursor::Progress RangeCursor::Read() {
    std::lock_guard lock(mutex_);
    Progress progress;
    progress.pace = range_;
    progress.end = range_.end;
    progress.served = served_;
    progress.firstServed = firstServed_;
    progress.lastServed = lastServed_;
    // The next Read reports only chunks claimed after this one.
    served_ = false;
    return progress;
}
