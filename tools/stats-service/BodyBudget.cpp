/*
 * Grows a share by taking only the missing bytes from the budget's free count in one
 * compare-and-swap loop, so concurrent shares never overdraw it.
 */
#include "BodyBudget.h"

bool BodyBudget::Share::GrowTo(std::size_t bytes) {
    if (bytes <= held_) {
        return true;
    }
    const std::size_t more = bytes - held_;
    std::size_t free = budget_->free_.load();
    do {
        if (free < more) {
            return false;
        }
    } while (!budget_->free_.compare_exchange_weak(free, free - more));
    held_ = bytes;
    return true;
}
