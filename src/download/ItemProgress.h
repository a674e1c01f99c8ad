// How one connection item advances: the bytes a chunk may add to its range,
// its speed, the state its transfer's start and end leave it in, and how a
// cut the connection outran is mended. The dispatcher thread calls these on
// the item table with the engine lock held; a connection's RangeCursor
// claims and measures with them on its own copy of the range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "download/DownloadTypes.h"

// How starting an item's transfer went.
enum class TransferStart {
    Started,  // its connection thread runs
    Stopped,  // the download no longer runs: no transfer
    Failed,   // no transfer could be set up; the dispatcher hands the range on
};

class ItemProgress {
public:
    // Claims the part of a chunk of offered bytes that fits the item's range
    // and advances current past it, so that a cut or a split made before the
    // bytes are written starts after them. Returns the bytes claimed (0 when
    // the item is not running or its range is full) and their offset.
    static std::size_t Claim(DownloadItem& item, std::size_t offered, std::int64_t& offset);

    // A window of this length is long enough to hold several of a
    // throttled server's bursts, short enough to follow a change of pace.
    static constexpr std::uint32_t kRateWindowMs = 250;

    // Speed over the last chunk (bytes per second, 32-bit arithmetic), the
    // tick of its arrival, and the rate over the last closed window.
    static void RecordChunk(ItemPace& pace, std::size_t bytes, std::uint32_t now);

    // The state after the transfer returned with result: a running item
    // succeeds only when it got its whole range; an answer that ended early
    // without an error is a failure (CURLE_PARTIAL_FILE) so its rest is
    // handed on. Items cut short or stopped keep their state.
    static void Settle(DownloadItem& item, std::int32_t result, std::uint32_t now);

    // The state a start of the item's transfer leaves it in.
    static void Begun(DownloadItem& item, TransferStart start);

    // A pass cut item's range to end at its end, but its connection had
    // claimed bytes up to held (past that end) before the cut took effect:
    // they stay its own, and the items the pass created for them (in
    // created, not begun yet) start after them; one left with no byte is
    // stopped and must not begin. Returns the ids of those.
    static std::vector<std::int32_t> KeepClaimed(ItemTable& items, std::int32_t id, std::int64_t held,
                                                 const std::vector<std::int32_t>& created);
};
