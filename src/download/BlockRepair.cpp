#include "download/BlockRepair.h"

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
    std::optional<std::string> url =
        Dispatcher::BestUrl(items, writer ? &writer->url : nullptr, context.now, context.benched);
    if (!url && context.fallbackUrl) {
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
