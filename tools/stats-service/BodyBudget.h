// The memory a port may spend on request bodies at once: the bytes of the
// bodies being received and of those received but not yet answered. Each
// request is bounded by itself (32 MiB), but thousands of connections each
// sending a large report would together take any machine's memory; past the
// budget a request is refused with 503 (the installer sends it again later).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

class BodyBudget : public std::enable_shared_from_this<BodyBudget> {
public:
    // Made only as a shared object, so that shares may outlive its server.
    static std::shared_ptr<BodyBudget> Make(std::size_t bytes) {
        return std::shared_ptr<BodyBudget>(new BodyBudget(bytes));
    }

    // A request's share of the budget; grows as its body arrives and is
    // given back when the last holder lets go of it.
    class Share {
    public:
        explicit Share(std::shared_ptr<BodyBudget> budget) : budget_(std::move(budget)) {}
        ~Share() { budget_->free_.fetch_add(held_); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        // Holds at least bytes in all; false (holding what it held) when
        // the budget has not that much left.
        bool GrowTo(std::size_t bytes);
        std::size_t held() const { return held_; }

    private:
        std::shared_ptr<BodyBudget> budget_;
        std::size_t held_ = 0;
    };

    std::shared_ptr<Share> NewShare() { return std::make_shared<Share>(shared_from_this()); }
    std::size_t free() const { return free_.load(); }

private:
    explicit BodyBudget(std::size_t bytes) : free_(bytes) {}

    std::atomic<std::size_t> free_;
};
