/*
 * Tracks the current stop in the Tab order and whether the focus ring shows, and pushes both out
 * to the controls. MoveTo changes the stop and tells the text entry when the focus enters or
 * leaves its null stop. ApplyRing sets each control's ring flag. CanTakeFocus judges each stop
 * again on every call, so hidden or disabled controls are skipped without rebuilding the order.
 * Key presses reach a control through PressControl, which sends the owner the same WM_COMMAND as a
 * click.
 */
#include "ui/KeyboardFocus.h"

#include "ui/CommonDlg.h"

KeyboardFocus::KeyboardFocus(std::vector<ButtonCtrlEx*> order, TextEntryStop entry)
    : order_(std::move(order)), entry_(std::move(entry)) {
    // The ring starts hidden, so the first Tab only reveals it on this stop.
    FocusFirst();
}

bool KeyboardFocus::CanTakeFocus(int index) const {
    if (index < 0 || index >= static_cast<int>(order_.size())) {
        return false;
    }
    const ButtonCtrlEx* control = order_[static_cast<std::size_t>(index)];
    if (control == nullptr) {
        // The entry's stop counts only when an available callback is set and it returns true.
        return entry_.available && entry_.available();
    }
    return control->IsVisible() && control->IsEnabled();
}

bool KeyboardFocus::OnTab(bool backwards) {
    const int count = static_cast<int>(order_.size());
    // On the first Tab, the ring only shows where the focus already is. If the focus is on the
    // text entry or on a stop that can no longer take it, the focus moves instead.
    if (!ringShown_ && CanTakeFocus(current_) && !OnTextEntry()) {
        ringShown_ = true;
        ApplyRing();
        return true;
    }
    ringShown_ = true;
    // From the current stop (or from just outside the ends when there is
    // none) to the next stop that can take the focus, wrapping once.
    int index = current_ >= 0 ? current_ : (backwards ? count : -1);
    // count steps visit every stop once, ending on the current one. If none can take the focus,
    // the focus is dropped and the call returns false.
    for (int step = 0; step < count; ++step) {
        index = backwards ? (index - 1 + count) % count : (index + 1) % count;
        if (CanTakeFocus(index)) {
            MoveTo(index);
            return true;
        }
    }
    MoveTo(-1);
    return false;
}

ButtonCtrlEx* KeyboardFocus::ControlToPress() const {
    if (!ringShown_ || !CanTakeFocus(current_)) {
        return nullptr;
    }
    return order_[static_cast<std::size_t>(current_)];
}

void KeyboardFocus::FocusFirst() {
    for (int i = 0; i < static_cast<int>(order_.size()); ++i) {
        if (CanTakeFocus(i)) {
            MoveTo(i);
            return;
        }
    }
    MoveTo(-1);
}

void KeyboardFocus::OnMousePress(int x, int y) {
    // The ring is hidden even when the press misses every control; ApplyRing then clears the flags
    // and the focus stays where it was.
    ringShown_ = false;
    for (int i = 0; i < static_cast<int>(order_.size()); ++i) {
        const ButtonCtrlEx* control = order_[static_cast<std::size_t>(i)];
        if (control != nullptr && CanTakeFocus(i) && control->HitTest(x, y)) {
            MoveTo(i);
            return;
        }
    }
    ApplyRing();
}

bool KeyboardFocus::Focus(const CommonCtrl* control) {
    for (int i = 0; i < static_cast<int>(order_.size()); ++i) {
        if (order_[static_cast<std::size_t>(i)] == control && CanTakeFocus(i)) {
            MoveTo(i);
            return true;
        }
    }
    return false;
}

void KeyboardFocus::SyncTextEntry(bool entryHasFocus) {
    if (!entryHasFocus || OnTextEntry()) {
        return;
    }
    for (int i = 0; i < static_cast<int>(order_.size()); ++i) {
        if (order_[static_cast<std::size_t>(i)] == nullptr) {
            // current_ is set directly instead of calling MoveTo, so entry_.focus is not called
            // for a focus GTK already gave.
            current_ = i;  // GTK moved there already: no focus call back
            ApplyRing();
            return;
        }
    }
}

bool KeyboardFocus::OnTextEntry() const {
    return current_ >= 0 && current_ < static_cast<int>(order_.size()) &&
           order_[static_cast<std::size_t>(current_)] == nullptr;
}

const CommonCtrl* KeyboardFocus::Focused() const {
    return current_ >= 0 && current_ < static_cast<int>(order_.size()) ? order_[static_cast<std::size_t>(current_)]
                                                                        : nullptr;
}

void KeyboardFocus::MoveTo(int index) {
    // The entry's focus state before and after the move is compared, so entry_.focus is called
    // only when the focus enters or leaves the entry's stop.
    const bool wasEntry = OnTextEntry();
    current_ = index;
    const bool isEntry = OnTextEntry();
    if (wasEntry != isEntry && entry_.focus) {
        entry_.focus(isEntry);
    }
    ApplyRing();
}

void KeyboardFocus::ApplyRing() {
    for (int i = 0; i < static_cast<int>(order_.size()); ++i) {
        if (ButtonCtrlEx* control = order_[static_cast<std::size_t>(i)]) {
            // Only the current control gets the flag, and only while the ring shows; the null stop
            // is skipped.
            control->SetFocusRing(ringShown_ && i == current_);
        }
    }
}

bool KeyboardFocus::OnKey(WPARAM key, LPARAM modifiers) {
    if (key == VK_TAB) {
        OnTab((modifiers & kKeyShift) != 0);
        return true;
    }
    if (key == VK_SPACE || key == VK_RETURN) {
        // Only while the ring shows and the current stop is a control that can still take the
        // focus; otherwise the key is not taken.
        if (ButtonCtrlEx* control = ControlToPress()) {
            PressControl(*control);
            return true;
        }
    }
    return false;
}

void PressControl(const CommonCtrl& control) {
    CommonDlg* owner = control.GetOwnerWindow();
    if (owner != nullptr) {
        // The id travels in wparam with lparam 0, the same message path a click takes through the
        // owner's DialogProc.
        owner->DialogProc(owner->Window(), WM_COMMAND, static_cast<WPARAM>(static_cast<unsigned>(control.GetId())), 0);
    }
}
