// The repair decisions for a block that failed its digest: fetch it again at
// once from the fastest mirror other than the one whose bytes are on disk and
// those that wrote a failing copy of it before (else the fallback), or give the download up when the block has been
// fetched again too often or no mirror is left. A pure policy over the item
// table, like the Dispatcher: the engine adds and starts the item it plans.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "download/BlockVerifier.h"
#include "download/DownloadConfig.h"
#include "download/DownloadTypes.h"

struct RepairContext {
    std::uint32_t now = 0;
    int maxRepairs = kMaxBlockRepairs;
    std::optional<std::string> fallbackUrl;
    std::set<std::string> benched;  // mirrors not to be chosen (Dispatcher)
    // Mirrors that wrote a failing copy of this block, and those that serve
    // wrong bytes: never asked for it, not even the fallback.
    std::set<std::string> wrongWriters;
};

enum class RepairVerdict {
    Fetch,          // fetch the block again: url, model
    TooManyRepairs, // the block was fetched again maxRepairs times already ("RepairFailError")
    NoMirror,       // no mirror to fetch it from ("RepairFailError")
};

struct RepairPlan {
    RepairVerdict verdict = RepairVerdict::NoMirror;
    std::string url;
    DownloadItem model;  // the item the repair item copies
    std::optional<FallbackEvent> fallbackEvent;
};

class BlockRepair {
public:
    // repairs is how often the block has been fetched again before.
    static RepairPlan Plan(const ItemTable& items, const BadBlock& block, int repairs,
                           const RepairContext& context);

    // The item whose bytes of the block are on disk: the last in id order
    // whose range covers the whole block (after a repair, the repair item).
    // None when no single range covers it.
    static std::optional<DownloadItem> LastWriter(const ItemTable& items, const BadBlock& block);
};
