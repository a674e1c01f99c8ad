// Where one running transfer stands in its range: the next byte it will
// claim, the last byte it may claim, and the pace of its data. It is shared
// by two threads only: the connection's, which claims bytes as libcurl hands
// them over, and the dispatcher thread, which reads how far the connection
// got and may lower the end of its range (a split, a cut, a takeover). Its
// own small lock makes each claim and each lowering whole, so a lowered end
// never gives away a byte the connection has claimed: a claim made before
// the lowering keeps its bytes, and the dispatcher learns where the range
// really ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "download/DownloadTypes.h"

class RangeCursor {
public:
    // What the dispatcher thread copies into the item table: the item's
    // position and pace, and the ticks of the first and the last chunk
    // claimed since the previous read (served is false when none came).
    struct Progress {
        ItemPace pace;
        std::int64_t end = 0;
        bool served = false;
        std::uint32_t firstServed = 0;
        std::uint32_t lastServed = 0;
    };

    // Takes the item's range and pace; called before the connection's
    // thread starts.
    void Begin(const DownloadItem& item);

    // On the connection's thread: claims the part of a chunk of offered bytes
    // that fits the range, arrived at now. Returns the bytes claimed (0 once
    // the range is full) and their offset.
    std::size_t Claim(std::size_t offered, std::uint32_t now, std::int64_t& offset);

    // On the dispatcher thread: the range is to end at end (inclusive), when
    // that is lower than its end now. Bytes already claimed stay claimed: the
    // end in force afterwards is returned, which lies past the one asked for
    // when the connection claimed beyond it meanwhile.
    std::int64_t LowerEnd(std::int64_t end);

    // On the dispatcher thread: the position and pace now; the served ticks
    // start afresh.
    Progress Read();

private:
    std::mutex mutex_;
    DownloadItem range_;  // the fields of the item the claims advance; guarded by mutex_
    bool served_ = false;
    std::uint32_t firstServed_ = 0;
    std::uint32_t lastServed_ = 0;
};
