/*
 * Gives push buttons and links "click", toggle buttons "press", check boxes "toggle", and every
 * other role an empty name.
 */
#include "ui/AccessibleContent.h"

const char* AccessibleActionName(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::PushButton:
    case AccessibleRole::Link:
        return "click";
    case AccessibleRole::ToggleButton:
        return "press";
    case AccessibleRole::CheckBox:
        return "toggle";
    default:
        return "";
    }
}

// A role acts exactly when its name is non-empty, so these two never disagree.
bool AccessibleRoleActs(AccessibleRole role) { return AccessibleActionName(role)[0] != '\0'; }
