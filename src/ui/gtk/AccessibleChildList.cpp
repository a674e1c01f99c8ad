/*
 * Keeps the ATK child objects in step with a described node list. Update pairs each new node with
 * an old child of the same key and progress kind, and keeps in place those that already run in the
 * new order. Paired children that moved keep their object, taken out and reinserted. Children left
 * unpaired are detached and unreffed. Clear releases every object the same way but emits nothing.
 */
#include "ui/gtk/AccessibleChildList.h"

#include "ui/gtk/AccessibleObjects.h"

namespace {

bool IsProgress(const AccessibleNode& node) { return node.role == AccessibleRole::ProgressBar; }

}  // namespace

// Label and any role not listed here show as ATK_ROLE_LABEL.
AtkRole AtkRoleOf(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::ToggleButton:
        return ATK_ROLE_TOGGLE_BUTTON;
    case AccessibleRole::CheckBox:
        return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::Link:
        return ATK_ROLE_LINK;
    case AccessibleRole::TextEntry:
        return ATK_ROLE_ENTRY;
    case AccessibleRole::Image:
        return ATK_ROLE_IMAGE;
    case AccessibleRole::ProgressBar:
        return ATK_ROLE_PROGRESS_BAR;
    case AccessibleRole::Notification:
        return ATK_ROLE_NOTIFICATION;
    case AccessibleRole::Label:
    default:
        return ATK_ROLE_LABEL;
    }
}

std::vector<AccessibleChildList::Updated> AccessibleChildList::Update(AtkObject* parent,
                                                                       const std::vector<AccessibleNode>& nodes,
                                                                       const Factory& make) {
    // Which present child each node takes over, and which of those stay
    // where they are: the ones whose old order agrees with the new one. A
    // child that changed places is taken out and put back like a new one, so
    // that the signals describe every step.
    const std::size_t oldCount = children_.size();
    std::vector<int> from(nodes.size(), -1);
    std::vector<bool> taken(oldCount, false);
    std::vector<bool> stays(oldCount, false);
    int lastStaying = -1;
    // Pairing is first-fit for each node in new order. A pair stays only when its old index
    // exceeds that of the previous staying pair. For example, old A,B,C and new C,A,B keep C only,
    // while A and B are removed and put back.
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        for (std::size_t i = 0; i < oldCount; ++i) {
            // A child whose progress kind differs from its node's never pairs, so its object is
            // released and one of the other type is made.
            if (!taken[i] && children_[i].node.key == nodes[j].key && children_[i].progress == IsProgress(nodes[j])) {
                taken[i] = true;
                from[j] = static_cast<int>(i);
                if (from[j] > lastStaying) {
                    stays[i] = true;
                    lastStaying = from[j];
                }
                break;
            }
        }
    }

    // Copied before erasing, because paired children that move are read back from here by old
    // index when they are reinserted.
    std::vector<Child> old = children_;
    // Erasing from the back leaves every lower index unchanged, so i is the child's index at the
    // moment its remove signal goes out.
    for (std::size_t i = oldCount; i-- > 0;) {
        if (stays[i]) {
            continue;
        }
        AtkObject* object = children_[i].object;
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
        g_signal_emit_by_name(parent, "children-changed::remove", static_cast<gint>(i), object);
        // A paired child's reference passes to its reinserted entry; only children no node took
        // are detached and unreffed.
        if (!taken[i]) {
            DetachControlAccessible(object);
            g_object_unref(object);
        }
    }

    std::vector<Updated> updated;
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        const AccessibleNode& node = nodes[j];
        const int i = from[j];
        // Every node before j is already in place here, so a staying child sits at index j; in the
        // C,A,B example C is at 0 when j is 0.
        if (i >= 0 && stays[static_cast<std::size_t>(i)]) {
            // The removals left the staying children in the new order.
            Child& child = children_[j];
            updated.push_back({.index = j, .added = false, .before = child.node});
            if (child.node.role != node.role) {
                atk_object_set_role(child.object, AtkRoleOf(node.role));
            }
            child.node = node;
            continue;
        }
        Child child{.node = node, .object = nullptr, .progress = IsProgress(node)};
        if (i >= 0) {
            child.object = old[static_cast<std::size_t>(i)].object;
            updated.push_back({.index = j, .added = false, .before = old[static_cast<std::size_t>(i)].node});
        } else {
            child.object = make(node, child.progress);
            updated.push_back({.index = j, .added = true, .before = {}});
        }
        // New objects always get their role; reused ones only when the role changed.
        if (i < 0 || old[static_cast<std::size_t>(i)].node.role != node.role) {
            atk_object_set_role(child.object, AtkRoleOf(node.role));
        }
        children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(j), child);
        // The add signal's index is where the child now is, since no later node has been inserted
        // yet.
        g_signal_emit_by_name(parent, "children-changed::add", static_cast<gint>(j), child.object);
    }
    return updated;
}

void AccessibleChildList::Clear() {
    for (Child& child : children_) {
        DetachControlAccessible(child.object);
        g_object_unref(child.object);
    }
    children_.clear();
}

int AccessibleChildList::IndexOf(int key) const {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].node.key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const AccessibleNode* AccessibleChildList::Node(int key) const {
    const int index = IndexOf(key);
    return index >= 0 ? &children_[static_cast<std::size_t>(index)].node : nullptr;
}
