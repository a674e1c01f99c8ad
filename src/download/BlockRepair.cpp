#include "download/BlockRepair.h"

#include <cstdint>

#include "download/Dispatcher.h"
#include "download/MirrorUrl.h"

std::optional<DownloadItem> BlockRepair::LastWriter(const ItemTable& items, const BadBlock& block) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const DownloadItem& item = it->second;
        if (item.start <= block.first && item.end >= block.last && item.end > item.start) {
            return item;
        }
    }
    return std::nullopt;
}

RepairPlan BlockRepair::Plan(const ItemTable& items, const BadBlock& block, int repairs,
                             const RepairContext& context) {
    RepairPlan plan;
    if (repairs >= context.maxRepairs) {
        plan.verdict = RepairVerdict::TooManyRepairs;
        return plan;
    }
    const std::optional<DownloadItem> writer = LastWriter(items, block);
    const std::string* exclude = writer ? &writer->url : nullptr;
    std::set<std::string> excluded = context.benched;
    excluded.insert(context.wrongWriters.begin(), context.wrongWriters.end());
    std::optional<std::string> url = Dispatcher::BestUrl(items, exclude, context.now, excluded);
    if (!url) {
        // Another mirror's connection has only begun (common when one mirror
        // answers first): it is alive as far as anyone knows, so the block
        // goes there rather than to the fallback or to a failed download. A
        // repair that then fails is handed on like any failed range.
        url = Dispatcher::StartingMirror(items, exclude, context.now, UINT32_MAX, excluded);
    }
    if (!url && context.fallbackUrl && context.wrongWriters.count(*context.fallbackUrl) == 0) {
        url = context.fallbackUrl;
        plan.fallbackEvent = FallbackEvent{writer ? HostOfUrl(writer->url) : std::string(), FallbackKind::Repair};
    }
    if (!url) {
        plan.verdict = RepairVerdict::NoMirror;
        return plan;
    }
    plan.verdict = RepairVerdict::Fetch;
    plan.url = *url;
    plan.model = writer ? *writer : items.empty() ? DownloadItem{} : items.begin()->second;
    return plan;
}
