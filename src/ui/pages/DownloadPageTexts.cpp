/*
 * Turns the byte counts and the sampled speed into the download page's text lines as data, plus
 * the percent the ring uses; the finished layout is fixed at the checking message. Every line
 * comes from Line, so all share one colour, the text font and single-line vertical centring.
 */
#include "ui/pages/DownloadPageTexts.h"

#include <cstdio>

#include "app/i18n/UITexts.h"
#include "reporting/ReportFormat.h"
#include "ui/Canvas.h"
#include "ui/pages/PageLayout.h"

namespace {

constexpr std::uint32_t kLineFlags = DT_VCENTER | DT_SINGLELINE;

PageText Line(std::string text, const CommonRect& rect, std::uint32_t align) {
    PageText line;
    line.text = std::move(text);
    line.rect = rect;
    line.format = align | kLineFlags;
    line.colour = kDownloadTextColour;
    line.font = PageText::Font::Text;
    return line;
}

}  // namespace

DownloadPageTexts LayOutDownloadTexts(std::int64_t written, std::int64_t total, std::uint32_t sampledSpeed) {
    DownloadPageTexts page;
    // Bytes count as arriving only when some but not all are written, which also means total is
    // above zero, so the division never divides by zero. Example: 512 of 2048 bytes gives 25.
    if (written > 0 && written < total) {
        page.texts.push_back(Line(FormatSpeed(sampledSpeed) + "/s", kSpeedTextRect, DT_LEFT));
        double percent = static_cast<double>(written) * 100.0 / static_cast<double>(total);
        if (percent < 0.0) {
            percent = 0.0;
        }
        char percentText[32];
        // The text rounds while progressPercent truncates, so 99.6 shows "100%" but the ring gets
        // 99.
        std::snprintf(percentText, sizeof percentText, "%.0f%s", percent, "%");
        page.texts.push_back(Line(percentText, kPercentTextRect, DT_RIGHT));
        page.progressPercent = static_cast<int>(percent);
        page.texts.push_back(Line(GetUIText(kTextDownloading), kDownloadingTextRect, DT_CENTER));
    } else {
        // No bytes yet, or all of them: a known total means the data is being checked; no total
        // yet means information is still being gathered.
        page.texts.push_back(
            Line(GetUIText(total > 0 ? kTextCheckingData : kTextGatheringInfo), kWaitingTextRect, DT_CENTER));
    }
    return page;
}

DownloadPageTexts LayOutFinishedDownloadTexts() {
    DownloadPageTexts page;
    page.texts.push_back(Line(GetUIText(kTextCheckingData), kWaitingTextRect, DT_CENTER));
    page.progressPercent = 100;
    return page;
}

std::uint64_t SumRunningSpeeds(const DownloadSnapshot& snapshot) {
    // Summed in 64 bits; an empty snapshot, or one with no running item, gives 0.
    std::uint64_t sum = 0;
    for (const auto& [id, item] : snapshot.items) {
        if (item.state == ItemState::Runing) {
            sum += item.speed;
        }
    }
    return sum;
}
