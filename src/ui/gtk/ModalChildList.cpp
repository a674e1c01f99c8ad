#include "ui/gtk/ModalChildList.h"

int ModalChildList::Add(std::function<void()> end) {
    const int token = nextToken_++;
    children_.emplace_back(token, std::move(end));
    return token;
}

void ModalChildList::Remove(int token) {
    std::erase_if(children_, [token](const auto& child) { return child.first == token; });
}

void ModalChildList::EndAll() {
    // Ending a child may remove entries (its run returns and unregisters), so
    // each is taken off the list before it is ended.
    while (!children_.empty()) {
        auto end = std::move(children_.back().second);
        children_.pop_back();
        end();
    }
}
