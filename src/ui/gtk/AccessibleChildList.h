// The accessible children of a skinned window's canvas, in reading order:
// one ATK object per described control for as long as the window describes
// it, updated in place when its node changes. A screen reader walks the
// children one call at a time (the count, then child 0, 1, ...), and the
// window may be described again between two of those calls, so the list
// changes only where the description did, and every change reaches the
// reader as children-changed signals whose indexes hold at the moment each
// is sent: removals first, from the back, then additions from the front.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "ui/AccessibleContent.h"

class AccessibleChildList {
public:
    struct Child {
        AccessibleNode node;
        AtkObject* object = nullptr;  // owned reference
        bool progress = false;        // made with the value interface
    };
    // A node that is in the list after an Update.
    struct Updated {
        std::size_t index = 0;
        bool added = false;     // a new object; otherwise before holds its last node
        AccessibleNode before;
    };
    // Makes the object for a node that had none, with the value interface
    // when progress: a new reference.
    using Factory = std::function<AtkObject*(const AccessibleNode& node, bool progress)>;

    AccessibleChildList() = default;
    ~AccessibleChildList() { Clear(); }
    AccessibleChildList(const AccessibleChildList&) = delete;
    AccessibleChildList& operator=(const AccessibleChildList&) = delete;

    // Brings the list to nodes (keys unique), signalling on parent; a key
    // that stays keeps its object, unless it turned into a progress bar or
    // out of one (an object cannot gain or lose an interface).
    std::vector<Updated> Update(AtkObject* parent, const std::vector<AccessibleNode>& nodes, const Factory& make);
    // Every object turns defunct and is let go, without signals: the window
    // is going.
    void Clear();

    std::size_t Count() const { return children_.size(); }
    const Child& At(std::size_t index) const { return children_[index]; }
    // -1 when no child has the key.
    int IndexOf(int key) const;
    const AccessibleNode* Node(int key) const;

private:
    std::vector<Child> children_;
};

// The ATK role a described role shows as.
AtkRole AtkRoleOf(AccessibleRole role);
