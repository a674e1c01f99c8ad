// The setup window as screen readers meet it: every control of every page
// with its role and translated name, shown or hidden as the current page
// has it, the folder box, the progress figure of the progress page and the
// retry page's failure text.
// Everything is read from the controls, the run and the downloader when the
// window host asks; nothing here keeps a copy of their state.
#pragma once

#include <string>

#include "setup/DownloaderSlot.h"
#include "setup/SetupControls.h"
#include "setup/SetupRun.h"
#include "ui/AccessibleContent.h"
#include "ui/KeyboardFocus.h"

// Keys of the nodes that are no command control.
inline constexpr int kAccessibleCountdownKey = 1;
inline constexpr int kAccessibleVersionKey = 2;
inline constexpr int kAccessibleRetryTextKey = 3;
inline constexpr int kAccessibleProgressKey = 4;
inline constexpr int kAccessibleProductImageKey = 5;
inline constexpr int kAccessibleFolderBoxKey = 1618;

struct SetupAccessibleParts {
    SetupControls* controls = nullptr;
    SetupRun* run = nullptr;
    const DownloaderSlot* downloader = nullptr;
    KeyboardFocus* focus = nullptr;  // null until the window made it
};

class SetupAccessible : public IAccessibleContent {
public:
    // Everything is borrowed from the window, which outlives this object.
    explicit SetupAccessible(const SetupAccessibleParts& parts) : parts_(parts) {}

    AccessibleView DescribeAccessible() override;
    bool DoAccessibleAction(int key) override;
    bool FocusAccessible(int key) override;

    // What the progress page's figure says now: the download line, or
    // "Installing..." once the download has finished.
    void DescribeProgress(int& percent, std::string& text) const;
    // The main message of the page now; empty on the start page.
    std::string PageMessage() const;

private:
    ButtonCtrlEx* ActingControl(int key) const;

    SetupAccessibleParts parts_;
};
