// What a skinned window shows to screen readers, described from its controls
// whenever the window host asks. The controls draw themselves, so nothing in
// the toolkit knows what they are; the window says it here: a role, a name in
// the user's language, states and a rectangle for each control a person can
// see, read or use. The GTK host turns the description into accessible
// objects; a headless host lets tests read it directly.
//
// A window describes the same controls in the same order every time, the
// hidden ones too (marked so), as GTK lists a container's hidden widgets: a
// screen reader walks the children one index at a time while the window
// lives on, and a control that came and went from the list would shift the
// ones after it under that walk (one read twice, the last one lost).
#pragma once

#include <string>
#include <vector>

#include "app/i18n/AccessibleTexts.h"
#include "ui/CommonRect.h"

enum class AccessibleRole {
    PushButton,
    ToggleButton,
    CheckBox,
    Link,
    TextEntry,  // the window's real text entry: the host names it, GTK does the rest
    Label,
    Image,
    ProgressBar,
    Notification,  // the host's own live text that speaks announcements
};

// The window itself.
enum class AccessibleWindowRole {
    Frame,
    Alert,  // a message box
};

struct AccessibleNode {
    int key = 0;  // stable for the window's life: the control's command id, or the window's own number
    AccessibleRole role = AccessibleRole::Label;
    std::string name;         // in the user's language
    std::string description;  // what is happening, for a progress bar
    CommonRect rect;          // design pixels of the window
    bool visible = true;      // false: on another page or panel now, not shown
    bool enabled = true;
    bool focusable = false;  // Tab reaches it
    bool focused = false;
    bool checked = false;  // check boxes and toggle buttons
    int value = 0;         // 0 to 100, progress bars only
};

struct AccessibleView {
    AccessibleWindowRole role = AccessibleWindowRole::Frame;
    std::string name;         // empty: the window's title
    std::string description;  // the page's main message (message text, failure text)
    int designWidth = 0;      // the width rectangles are measured in
    std::vector<AccessibleNode> nodes;  // every control, in reading order
};

class IAccessibleContent {
public:
    virtual ~IAccessibleContent() = default;
    // All three are called on the window thread.
    // The window as it is now, read from its controls.
    virtual AccessibleView DescribeAccessible() = 0;
    // Does what a click on the node's control does; false when it cannot
    // act now (hidden, disabled, not a control that acts).
    virtual bool DoAccessibleAction(int key) = 0;
    // Moves the keyboard focus to the node; false when it cannot take it.
    virtual bool FocusAccessible(int key) = 0;
};

// The names of the actions screen readers see.
const char* AccessibleActionName(AccessibleRole role);
// Whether the role has an action (buttons, boxes, links).
bool AccessibleRoleActs(AccessibleRole role);
