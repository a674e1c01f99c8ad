// The keyboard focus of a skinned window: which control Tab and Shift+Tab
// have reached, and whether the focus ring shows. The ring appears with the
// first Tab and goes away with a mouse press, so a mouse user never sees it,
// and Space and Enter act only while it shows: an Enter pressed by accident
// before anyone used Tab does what it always did (nothing, in the setup
// window).
//
// The order is fixed when the window builds its controls; a stop takes the
// focus only while its control is visible and enabled, so pages and the
// options panel change the order by showing and hiding controls. One stop may
// stand for the window's real text entry, which GTK focuses for typing.
//
// Window thread only. The ring itself is a flag on the control, read by the
// painting threads.
#pragma once

#include <functional>
#include <vector>

#include "ui/ButtonCtrlEx.h"
#include "ui/UiMessages.h"

class KeyboardFocus {
public:
    // How the text entry stop is reached: whether it can take the focus now,
    // and how to give it the focus or take it away. Empty for windows without one.
    struct TextEntryStop {
        std::function<bool()> available;
        std::function<void(bool focused)> focus;
    };

    // order: the Tab order; a null entry is the text entry's stop. The
    // controls are borrowed from the window, which outlives this object.
    explicit KeyboardFocus(std::vector<ButtonCtrlEx*> order, TextEntryStop entry = {});

    // Tab (backwards: Shift+Tab). The first press only shows the ring where
    // the focus is; later ones move it, wrapping at the ends. False when no
    // stop can take the focus.
    bool OnTab(bool backwards);
    // The control Space or Enter presses: the focused one while the ring
    // shows; null otherwise and on the text entry.
    ButtonCtrlEx* ControlToPress() const;
    // A key the window received: Tab and Shift+Tab move the focus, Space and
    // Enter press the focused control while the ring shows. True when the key
    // was taken (Tab always is, so GTK never moves into a hidden entry).
    bool OnKey(WPARAM key, LPARAM modifiers);
    // A page change: the focus goes to the first stop that can take it (the
    // page's main control); the ring stays as it was.
    void FocusFirst();
    // A mouse press at a client point: the ring goes away, and a stop under
    // the point takes the focus.
    void OnMousePress(int x, int y);
    // Focuses the stop of this control (a screen reader asked); false when it
    // cannot take the focus now.
    bool Focus(const CommonCtrl* control);
    // Where GTK's focus is: true when the text entry has it (a click put it
    // there), so Tab goes on from the entry.
    void SyncTextEntry(bool entryHasFocus);

    bool RingShown() const { return ringShown_; }
    bool OnTextEntry() const;
    // The focused control; null when nothing or the text entry has the focus.
    const CommonCtrl* Focused() const;

private:
    bool CanTakeFocus(int index) const;
    // Moves the focus to index (-1: none) and sets the ring flags.
    void MoveTo(int index);
    void ApplyRing();

    std::vector<ButtonCtrlEx*> order_;
    TextEntryStop entry_;
    int current_ = -1;
    bool ringShown_ = false;
};

// What a click on the control does: the owner gets WM_COMMAND with the
// control's id. Keyboard and screen reader presses go through here, so they
// act exactly like the mouse. Window thread.
void PressControl(const CommonCtrl& control);
