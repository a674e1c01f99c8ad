// What each mirror delivers and carries, read from the item table: its total
// rate (the sum over the connections it served at once, not the speed of one
// of them) and the bytes its running ranges have yet to send. Work freed by
// a finished, failed or stalled connection goes to the mirror that would
// finish it earliest given what it already carries: a fast mirror at its cap
// is no better than a slower idle one. Pure functions of the table, like the
// Dispatcher that uses them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "download/DownloadTypes.h"

struct MirrorLoad {
    std::uint64_t rate = 0;     // bytes per second, all its connections together, aged to now
    std::uint64_t carried = 0;  // bytes its running ranges have yet to send
};

// A mirror chosen for some bytes, with its load before them.
struct LoadPick {
    std::string url;
    MirrorLoad load;
};

class MirrorLoads {
public:
    // One item's rate aged to now: the rate over its last measuring window
    // (its speed over the last chunk when no window has closed yet), in full
    // for a second after its last data, then scaled down by the age.
    static std::uint32_t ItemRate(const DownloadItem& item, std::uint32_t now);

    // Every mirror that has served data. A mirror's rate adds up its
    // connections that were delivering at the same time as its latest data.
    static std::map<std::string, MirrorLoad> Read(const ItemTable& items, std::uint32_t now);

    // Of the mirrors with a measured rate, other than exclude and not in
    // excluded, the one that would finish bytes more earliest after what it
    // carries; the faster on a tie.
    static std::optional<LoadPick> EarliestFinish(const ItemTable& items, const std::string* exclude,
                                                  std::uint32_t now, const std::set<std::string>& excluded,
                                                  std::uint64_t bytes);
};
