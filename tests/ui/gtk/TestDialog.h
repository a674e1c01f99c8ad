// A small dialog for window tests: a solid background, one button, counters
// for what reached it, and a watchdog timer that ends its modal run when a
// test goes wrong, so no test waits forever for a window.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "ui/ButtonCtrlEx.h"
#include "ui/CommonDlg.h"
#include "ui/gtk/GtkWindowHost.h"

class TestDialog : public CommonDlg {
public:
    static constexpr int kButtonId = 1001;
    static constexpr int kWatchdogTimer = 99;
    static constexpr std::uint32_t kBackground = 0x002878C8;
    static constexpr std::uint32_t kButtonFace = 0x00F0A000;
    // The button's rectangle in client pixels.
    static constexpr int kButtonLeft = 20, kButtonTop = 150, kButtonRight = 120, kButtonBottom = 190;

    TestDialog(int designWidth, int designHeight, int watchdogMs = 20000);

    bool OnInitDialog(IWindowHost* window) override;
    LRESULT HandleMessage(unsigned message, WPARAM wparam, LPARAM lparam) override;
    LRESULT OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnPaint() override;

    // Set by OnInitDialog; other threads read it.
    GtkWindowHost* Host() const { return host_.load(); }
    int Commands(int id) const { return id == kButtonId ? buttonCommands_.load() : otherCommands_.load(); }
    int Ticks() const { return ticks_.load(); }
    int Paints() const { return paints_.load(); }
    bool WatchdogFired() const { return watchdogFired_.load(); }
    // 0 keeps the window open on Enter and Escape, as the setup window does.
    void SetEndDialogMask(std::uint32_t mask) { endDialogMask_ = mask; }
    // Runs on the main thread for every message, before the dialog's handling.
    void SetMessageHook(std::function<void(unsigned, WPARAM, LPARAM)> hook) { hook_ = std::move(hook); }

private:
    int watchdogMs_;
    std::unique_ptr<ButtonCtrlEx> button_;
    std::atomic<GtkWindowHost*> host_{nullptr};
    std::atomic<int> buttonCommands_{0};
    std::atomic<int> otherCommands_{0};
    std::atomic<int> ticks_{0};
    std::atomic<int> paints_{0};
    std::atomic<bool> watchdogFired_{false};
    std::atomic<bool> held_{false};
    std::function<void(unsigned, WPARAM, LPARAM)> hook_;
};
