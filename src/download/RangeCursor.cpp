#include "download/RangeCursor.h"

#include <algorithm>

#include "download/ItemProgress.h"

void RangeCursor::Begin(const DownloadItem& item) {
    std::lock_guard lock(mutex_);
    range_.start = item.start;
    range_.current = item.current;
    range_.end = item.end;
    range_.lastDataTick = item.lastDataTick;
    range_.speed = item.speed;
    range_.rate = item.rate;
    range_.rateSince = item.rateSince;
    range_.rateBytes = item.rateBytes;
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
        range_.end = std::max(end, range_.current - 1);
    }
    return range_.end;
}

RangeCursor::Progress RangeCursor::Read() {
    std::lock_guard lock(mutex_);
    Progress progress;
    progress.current = range_.current;
    progress.end = range_.end;
    progress.lastDataTick = range_.lastDataTick;
    progress.speed = range_.speed;
    progress.rate = range_.rate;
    progress.rateSince = range_.rateSince;
    progress.rateBytes = range_.rateBytes;
    progress.served = served_;
    progress.firstServed = firstServed_;
    progress.lastServed = lastServed_;
    served_ = false;
    return progress;
}
