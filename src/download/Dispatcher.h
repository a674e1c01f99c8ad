// The dispatcher's decisions, made over the item table once per pass:
// - a failed connection's rest of range moves to the fastest other mirror
//   (else the fallback), or the download fails when there is none;
// - a connection without data for the stall time loses the rest of its range
//   the same way, except in the last 10 % of the download and on the fallback;
// - a mirror found serving wrong bytes loses the rest of its running ranges
//   at once, like a stalled one;
// - a finished connection, while fewer connections run than the download
//   started with, splits the largest remaining range in two; when no range is
//   large enough to split, it takes over the tail of the range that will
//   finish last at the current speeds for a mirror that is delivering, so a
//   slow or silent mirror never holds up the end. A silent range benches its
//   mirror when the mirror is silent on all its ranges, or when another of
//   its ranges is silent too or fell silent within the stall time: a mirror
//   that stalls after the first bytes of every answer must not stay in play
//   because its newest range is still fresh.
// "Fastest" uses speeds that age once a mirror stops delivering, and never
// picks a mirror whose transfer failed or stalled until it has served data
// again (a benched mirror) - except as a failed range's last resort: when no
// other mirror and no fallback can take it, a benched mirror that served data
// within the stall time does, rather than the whole download failing for one
// dropped connection.
// The caller holds the engine lock, starts the items this pass created and
// acts on a failure. No transfer code here: only ranges, states and URLs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/DownloadConfig.h"
#include "download/DownloadTypes.h"

struct DispatchContext {
    std::uint32_t now = 0;
    std::int64_t total = 0;
    std::int64_t written = 0;
    std::size_t connectionCount = 0;
    std::uint32_t stallTimeMs = kStallTimeMs;
    int maxRangeHandoffs = kMaxRangeHandoffs;
    // A range silent this long counts as not moving when its tail may be taken over.
    std::uint32_t takeoverSilenceMs = kTakeoverSilenceMs;
    // A tail is taken over only when its range would need at least this long to finish.
    std::uint32_t takeoverMinMs = kTakeoverMinMs;
    bool repairing = false;
    // The fallback mirror's URL when one exists.
    std::optional<std::string> fallbackUrl;
    // Mirrors whose transfer failed or stalled and that have not served data since.
    std::set<std::string> benched;
    // Mirrors with a range that fell silent and lost its rest less than the
    // stall time ago (MirrorBench::RecentlySilent).
    std::set<std::string> recentlySilent;
    // Mirrors that served wrong bytes: their running ranges go to others, and
    // they are never chosen, not even as a last resort.
    std::set<std::string> distrusted;
    // Per block with a failing copy, the mirrors that wrote one alone: no
    // range covering any of its bytes goes to them, and a range in such a
    // block is never split.
    std::map<std::size_t, std::set<std::string>> wrongWriters;
};

// A mirror chosen for a range, with the speed it showed (0 when unmeasured)
// and the bytes its running ranges carry already.
struct MirrorPick {
    std::string url;
    std::uint64_t speed = 0;
    std::uint64_t carried = 0;
};

struct DispatchResult {
    std::vector<std::int32_t> newItems;  // to begin, in creation order
    std::vector<FallbackEvent> fallbackEvents;
    std::vector<std::string> benched;  // mirrors this pass found stalled or failed
    // Mirrors one of whose ranges this pass found silent and took over (MirrorBench::FellSilent).
    std::vector<std::string> silent;
    bool usedFallback = false;
    bool failed = false;
    DownloadError error = kNoError;
    std::int32_t curlError = 0;
    std::string failLink;
};

class Dispatcher {
public:
    // Stalls are left alone once this share of the file is written.
    static constexpr double kStallFreeShare = 0.9;
    // A range with less left than this is not split.
    static constexpr std::int64_t kMinSplitRemaining = 512000;
    // A tail is moved only when that ends its mirror's work at least this
    // much sooner: a new request costs its round trip and the bytes in flight
    // on the one cut short, and mirrors at their cap would pass the same
    // bytes back and forth.
    static constexpr std::uint32_t kMinTailGainMs = 100;
    // A range this many times slower than the mirror taking its tail keeps
    // none of it: the part it could finish in the same time would spare the
    // taker under 2 %, while any error in the estimate leaves the download's
    // last bytes to the slowest connection there is.
    static constexpr std::uint64_t kMaxSpeedGap = 50;
    // A speed measured this recently counts in full; older ones count less
    // and less (in proportion to their age), so a mirror that stopped
    // delivering long ago does not look fast for ever.
    static constexpr std::uint32_t kFreshSpeedMs = 1000;

    // config is borrowed for the dispatcher's life (it tells fallback URLs apart).
    explicit Dispatcher(const DownloadConfig& config) : config_(config) {}

    // One pass over the items that exist when it begins, in id order; items it
    // creates wait for the next pass. Stops at the first failure.
    DispatchResult RunPass(ItemTable& items, const DispatchContext& context) const;

    // The URL of the fastest item (running, finished, cut short, or failed
    // after its whole range arrived) whose URL is neither excluded nor
    // benched, by speeds aged to now; items that measured no speed are never
    // taken, and the first in id order wins a tie.
    static std::optional<MirrorPick> BestMirror(const ItemTable& items, const std::string* exclude, std::uint32_t now,
                                                const std::set<std::string>& benched);
    // The failed range's last resort: of the benched mirrors other than
    // exclude, the one with an item that received data less than withinMs
    // ago, fastest by aged speed (first in id order on a tie; an item that
    // measured no speed is never taken, as in BestMirror). Never a mirror
    // that has failed a range without a byte since its latest data.
    static std::optional<MirrorPick> RecentlyServing(const ItemTable& items, const std::string& exclude,
                                                     std::uint32_t now, std::uint32_t withinMs,
                                                     const std::set<std::string>& benched);
    // A mirror other than exclude, not benched, with a connection running
    // that has measured no speed yet (it has only begun), created less than
    // withinMs ago: the first in id order.
    static std::optional<std::string> StartingMirror(const ItemTable& items, const std::string* exclude,
                                                     std::uint32_t now, std::uint32_t withinMs,
                                                     const std::set<std::string>& benched);
    // url has ranges running, and none of its ranges has received data (or
    // begun) less than withinMs ago.
    static bool Stalled(const ItemTable& items, const std::string& url, std::uint32_t now, std::uint32_t withinMs);
    static std::optional<std::string> BestUrl(const ItemTable& items, const std::string* exclude,
                                              std::uint32_t now = 0, const std::set<std::string>& benched = {});

    // An item's speed aged to now: in full for kFreshSpeedMs after its last
    // data, then scaled down by kFreshSpeedMs / age. A last-data tick after
    // now (a tick taken just after now was read) counts as fresh.
    static std::uint32_t AgedSpeed(const DownloadItem& item, std::uint32_t now);

    // A new running item copied from 'from' for bytes start..end at url,
    // numbered after the last item, added to the table. Returns its id.
    static std::int32_t AddItem(ItemTable& items, const DownloadItem& from, std::int64_t start, std::int64_t end,
                                const std::string& url, std::uint32_t now);

private:
    // What one pass works on; benched grows as the pass finds failed and
    // stalled mirrors, silent as it takes over silent ranges.
    struct Pass {
        ItemTable& items;
        const DispatchContext& context;
        DispatchResult& result;
        std::set<std::string> benched;
        std::set<std::string> silent;
    };

    // The mirror bytes first..last of a range leaving 'url' go to: of the
    // others that may serve them, the one that would finish them earliest
    // after what it carries, else the fallback (an event of kind for
    // eventUrl's host), else none.
    std::optional<MirrorPick> ChooseMirror(Pass& pass, const std::string& url, FallbackKind kind,
                                           const std::string& eventUrl, std::int64_t first,
                                           std::int64_t last) const;
    // The same, passing over the mirrors in passOver instead of the benched ones.
    std::optional<MirrorPick> ChooseMirror(Pass& pass, const std::string& url, FallbackKind kind,
                                           const std::string& eventUrl, std::int64_t first, std::int64_t last,
                                           const std::set<std::string>& passOver) const;
    // The distrusted mirrors and those that wrote a failing copy of a block among bytes first..last.
    std::set<std::string> WrongWriters(const Pass& pass, std::int64_t first, std::int64_t last) const;
    // Logs the bench with why: no range created from now on goes to url.
    void Bench(Pass& pass, const std::string& url, const char* why) const;
    // Another running range of item's mirror has had no data (or begun) for the silence time.
    static bool AnotherRangeSilent(const Pass& pass, const DownloadItem& item);
    // The item's rest lies in a block with a failing copy: one mirror alone
    // writes it, so that its digest says whether that mirror serves it right.
    // Neither split nor taken over (a stall or a failure still moves it).
    static bool RepairsABlock(const Pass& pass, const DownloadItem& item);
    // A mirror other than url has a connection that began less than
    // kFreshSpeedMs ago and has not measured a speed yet: it may well take a
    // failed range, so neither the fallback nor a failure is due yet.
    bool AnotherMirrorStarting(const Pass& pass, const std::string& url) const;
    bool HandOnFailed(Pass& pass, DownloadItem& item) const;
    void HandOnStalled(Pass& pass, DownloadItem& item) const;
    // Moves the rest of a running range to another mirror; false when none may take it.
    bool MoveRest(Pass& pass, DownloadItem& item) const;
    void SplitLargest(Pass& pass, const DownloadItem& finished) const;
    enum class Tail {
        Taken,
        Balanced,  // a range will finish last, but moving its tail would save too little
        None,      // no range has a rate to judge it by
    };
    // The idle connection's last resort: the slowest range's tail.
    Tail TakeOverTail(Pass& pass, const DownloadItem& finished) const;

    const DownloadConfig& config_;
};
