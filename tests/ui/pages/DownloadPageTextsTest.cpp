/*
 * Checks how LayOutDownloadTexts turns written bytes, total bytes and a sampled speed into the
 * page's texts, and that SumRunningSpeeds adds up connection speeds. kCases pairs each input with
 * the texts that must appear and the percent that must be reported. The first test looks up each
 * expected string among page.texts by its text, then checks that text's rect edges, alignment
 * bits, colour and font. The page must hold three texts while bytes are arriving and exactly one
 * otherwise.
 */
#include "ui/pages/DownloadPageTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Canvas.h"
#include "ui/pages/PageFixture.h"
#include "ui/pages/PageLayout.h"

namespace {

struct Expected {
    std::string text;
    CommonRect rect;
    std::uint32_t align;
};

struct TextCase {
    const char* name;
    std::int64_t written;
    std::int64_t total;
    std::uint32_t sampledSpeed;
    std::vector<Expected> texts;
    int progressPercent;
};

// Speeds the cases expect: 1572864 reads "1.50MB/s", 1536 reads "1.50KB/s", but 1024 stays
// "1024Byte/s". Percent cases: 376 of 1000 shows "38%" while progressPercent is 37. The last case
// runs past 32 bits: 3e9 of 6e9 gives 50.
const std::vector<TextCase> kCases = {
    {"nothing written, size known", 0, 1000, 0, {{"Checking data, please wait...", kWaitingTextRect, DT_CENTER}}, 0},
    {"size unknown", 0, 0, 0, {{"Gathering download information...", kWaitingTextRect, DT_CENTER}}, 0},
    {"all written (verifying)", 1000, 1000, 5000, {{"Checking data, please wait...", kWaitingTextRect, DT_CENTER}}, 0},
    {"37.4 % at 1.5 MB/s",
     374,
     1000,
     1572864,
     {{"1.50MB/s", kSpeedTextRect, DT_LEFT},
      {"37%", kPercentTextRect, DT_RIGHT},
      {"Downloading setup file...", kDownloadingTextRect, DT_CENTER}},
     37},
    // The text rounds, the reported percent truncates.
    {"37.6 %", 376, 1000, 1024, {{"1024Byte/s", kSpeedTextRect, DT_LEFT}, {"38%", kPercentTextRect, DT_RIGHT}}, 37},
    {"a few kilobytes a second", 1, 3, 1536, {{"1.50KB/s", kSpeedTextRect, DT_LEFT}, {"33%", kPercentTextRect, DT_RIGHT}}, 33},
    {"beyond 4 GiB", 3'000'000'000LL, 6'000'000'000LL, 0, {{"0Byte/s", kSpeedTextRect, DT_LEFT}, {"50%", kPercentTextRect, DT_RIGHT}}, 50},
};

TEST(DownloadPageTexts, ShowTheFiguresOrTheWaitingMessageByCase) {
    for (const TextCase& c : kCases) {
        const DownloadPageTexts page = LayOutDownloadTexts(c.written, c.total, c.sampledSpeed);
        EXPECT_EQ(page.progressPercent, c.progressPercent) << c.name;
        for (const Expected& expected : c.texts) {
            bool found = false;
            for (const PageText& text : page.texts) {
                if (text.text != expected.text) {
                    continue;
                }
                found = true;
                EXPECT_EQ(text.rect.Left(), expected.rect.Left()) << c.name << ": " << expected.text;
                EXPECT_EQ(text.rect.Top(), expected.rect.Top()) << c.name << ": " << expected.text;
                EXPECT_EQ(text.rect.Right(), expected.rect.Right()) << c.name << ": " << expected.text;
                // Only the centre and right bits are compared. DT_LEFT is 0 in Win32, so a
                // left-aligned text must have both bits clear.
                EXPECT_EQ(text.format & (DT_CENTER | DT_RIGHT), expected.align) << c.name << ": " << expected.text;
                EXPECT_EQ(text.colour, kDownloadTextColour) << c.name;
                EXPECT_EQ(text.font, PageText::Font::Text) << c.name;
            }
            EXPECT_TRUE(found) << c.name << ": missing \"" << expected.text << "\"";
        }
        // While bytes arrive: speed, percent and "Downloading setup file...";
        // otherwise the one waiting message.
        EXPECT_EQ(page.texts.size(), c.written > 0 && c.written < c.total ? 3u : 1u) << c.name;
    }
}

TEST(DownloadPageTexts, SumsOnlyRunningConnections) {
    const DownloadSnapshot snapshot = SnapshotOfItems(0, 0, {
        {ItemState::Runing, 1000},       {ItemState::Runing, 3000000000u}, {ItemState::Runing, 3000000000u},
        {ItemState::StopByDispatch, 7},  {ItemState::Fail, 7},             {ItemState::Succeed, 7},
        {ItemState::Replaced, 7},
    });
    // Two fast connections together pass 32 bits without wrapping.
    EXPECT_EQ(SumRunningSpeeds(snapshot), 6000001000u);
    // A default snapshot has no items, so the sum is 0.
    EXPECT_EQ(SumRunningSpeeds(DownloadSnapshot{}), 0u);
}

}  // namespace
