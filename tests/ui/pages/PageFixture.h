// What the page tests share: the setup window's main and close buttons built
// with the looks the window gives them on the retry page, and download
// snapshots made of connection items.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "app/i18n/UITexts.h"
#include "download/DownloadTypes.h"
#include "ui/BMData.h"
#include "ui/ButtonColorCtrlEx.h"
#include "ui/ButtonCtrlEx.h"
#include "ui/pages/PageFonts.h"
#include "ui/pages/ScreenshotDir.h"

struct RetryButtons {
    FontSpec mainFont{"微软雅黑", FontHeightFromPoints(20, 96)};
    std::unique_ptr<ButtonColorCtrlEx> main = std::make_unique<ButtonColorCtrlEx>(nullptr, 191, 354, 431, 394);
    std::unique_ptr<ButtonCtrlEx> close = std::make_unique<ButtonCtrlEx>(nullptr, 600, 0, 617, 21);

    // closeBitmap: the close button's picture; null leaves it without one.
    explicit RetryButtons(const PixelBuffer* closeBitmap) {
        main->SetText(GetUIText(14));
        main->SetFont(&mainFont);
        main->SetTextFormat(0x25);
        main->SetStateColors(RGB(71, 71, 167), RGB(255, 255, 255), RGB(255, 255, 255), RGB(215, 215, 215));
        main->SetOuterColors(RGB(71, 71, 167), RGB(71, 71, 167), RGB(71, 71, 167), RGB(215, 125, 215));
        main->SetInnerColors(RGB(233, 233, 255), RGB(71, 71, 167), RGB(71, 71, 167), RGB(215, 0, 215));
        main->SetBorderWidth(2);
        if (closeBitmap != nullptr) {
            close->SetStateBitmaps(closeBitmap, closeBitmap, closeBitmap, nullptr);
            close->SetUseBitmap(1);
        }
    }
};

// A snapshot of written of total bytes whose connection items have these
// states and speeds, numbered from 0.
inline DownloadSnapshot SnapshotOfItems(std::int64_t written, std::int64_t total,
                                        std::initializer_list<std::pair<ItemState, std::uint32_t>> items) {
    DownloadSnapshot snapshot;
    snapshot.bytesWritten = written;
    snapshot.totalSize = total;
    int id = 0;
    for (const auto& [state, speed] : items) {
        DownloadItem item;
        item.id = id;
        item.state = state;
        item.speed = speed;
        snapshot.items[id++] = item;
    }
    return snapshot;
}
