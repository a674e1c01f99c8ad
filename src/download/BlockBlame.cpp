#include "download/BlockBlame.h"

#include <algorithm>

namespace {

// Failing blocks after which a mirror is distrusted even when blocks of its
// own verified in between.
constexpr std::size_t kStrikesForDistrust = 2;

}  // namespace

void BlockBlame::Reset(std::size_t blocks) {
    blocks_.assign(blocks, Block{});
    mirrors_.clear();
    sequence_ = 0;
}

void BlockBlame::Wrote(std::size_t block, const std::string& mirror) {
    if (block < blocks_.size()) {
        blocks_[block].writers.insert(mirror);
    }
}

void BlockBlame::Completed(std::size_t block) {
    if (block < blocks_.size()) {
        blocks_[block].completed = ++sequence_;
    }
}

BlameVerdict BlockBlame::Verified(std::size_t block) {
    BlameVerdict verdict;
    if (block >= blocks_.size()) {
        return verdict;
    }
    Block& record = blocks_[block];
    for (const std::string& writer : record.writers) {
        Mirror& mirror = mirrors_[writer];
        mirror.lastVerified = std::max(mirror.lastVerified, record.completed);
    }
    // A failing copy from several mirrors, one of which has now served the
    // whole block right: of the others, a sole one remaining is to blame.
    for (const Copy& copy : record.failed) {
        std::set<std::string> suspects;
        for (const std::string& writer : copy.writers) {
            if (record.writers.count(writer) == 0) {
                suspects.insert(writer);
            }
        }
        if (copy.writers.size() > 1 && suspects.size() == 1) {
            Strike(block, record.completed, suspects, verdict);
        }
    }
    return verdict;
}

BlameVerdict BlockBlame::Failed(std::size_t block, const std::string& digest) {
    BlameVerdict verdict;
    if (block >= blocks_.size()) {
        return verdict;
    }
    Block& record = blocks_[block];
    Copy copy{std::move(record.writers), digest};
    record.writers.clear();
    // Only sources with no mirror in common can confirm each other.
    const bool agrees = std::any_of(record.failed.begin(), record.failed.end(), [&copy](const Copy& earlier) {
        return earlier.digest == copy.digest && !copy.writers.empty() && !earlier.writers.empty() &&
               std::none_of(copy.writers.begin(), copy.writers.end(),
                            [&earlier](const std::string& writer) { return earlier.writers.count(writer) != 0; });
    });
    record.failed.push_back(copy);
    if (!agrees) {
        Strike(block, record.completed, copy.writers, verdict);
        return verdict;
    }
    // Two sources gave the same bytes: whatever was held against them for this block is withdrawn.
    record.disputed = true;
    verdict.disputed = true;
    for (auto& [url, mirror] : mirrors_) {
        const auto struck = std::remove_if(mirror.strikes.begin(), mirror.strikes.end(),
                                           [block](const auto& strike) { return strike.first == block; });
        if (struck == mirror.strikes.end()) {
            continue;
        }
        mirror.strikes.erase(struck, mirror.strikes.end());
        const bool stillDistrusted =
            mirror.strikes.size() >= kStrikesForDistrust ||
            (mirror.strikes.size() == 1 && mirror.lastVerified <= mirror.strikes.front().second);
        if (mirror.distrusted && !stillDistrusted) {
            mirror.distrusted = false;
            verdict.trusted.push_back(url);
        }
    }
    return verdict;
}

BlameVerdict BlockBlame::DisputeLost(std::size_t block) {
    BlameVerdict verdict;
    if (block >= blocks_.size() || !blocks_[block].disputed) {
        return verdict;
    }
    Block& record = blocks_[block];
    record.disputed = false;
    for (const Copy& copy : record.failed) {
        Strike(block, record.completed, copy.writers, verdict);
    }
    return verdict;
}

void BlockBlame::Strike(std::size_t block, std::uint64_t completed, const std::set<std::string>& writers,
                        BlameVerdict& verdict) {
    // Bytes from several mirrors do not say which of them was wrong: the
    // repair, from one mirror, will tell (see Verified).
    if (writers.size() != 1) {
        return;
    }
    const std::string& url = *writers.begin();
    Mirror& mirror = mirrors_[url];
    const bool again = std::any_of(mirror.strikes.begin(), mirror.strikes.end(),
                                   [block](const auto& strike) { return strike.first == block; });
    if (!again) {
        mirror.strikes.emplace_back(block, completed);
    }
    // "Since": a block of its own completed after the failing one has verified.
    const bool verifiedSince = mirror.lastVerified > completed;
    if (!mirror.distrusted && (mirror.strikes.size() >= kStrikesForDistrust || !verifiedSince)) {
        mirror.distrusted = true;
        verdict.distrusted.push_back(url);
    }
}

bool BlockBlame::IsDisputed(std::size_t block) const {
    return block < blocks_.size() && blocks_[block].disputed;
}

std::vector<std::size_t> BlockBlame::Disputed() const {
    std::vector<std::size_t> disputed;
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        if (blocks_[k].disputed) {
            disputed.push_back(k);
        }
    }
    return disputed;
}

bool BlockBlame::IsDistrusted(const std::string& mirror) const {
    const auto found = mirrors_.find(mirror);
    return found != mirrors_.end() && found->second.distrusted;
}

std::set<std::string> BlockBlame::WrongWriters(std::size_t block) const {
    std::set<std::string> writers;
    if (block < blocks_.size()) {
        for (const Copy& copy : blocks_[block].failed) {
            if (copy.writers.size() == 1) {
                writers.insert(*copy.writers.begin());
            }
        }
    }
    return writers;
}

std::map<std::size_t, std::set<std::string>> BlockBlame::AllWrongWriters() const {
    std::map<std::size_t, std::set<std::string>> all;
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        if (!blocks_[k].failed.empty()) {
            all[k] = WrongWriters(k);
        }
    }
    return all;
}

int BlockBlame::CountedFailures(std::size_t block) const {
    if (block >= blocks_.size()) {
        return 0;
    }
    int counted = 0;
    for (const Copy& copy : blocks_[block].failed) {
        const bool anyMayBeRight = std::any_of(copy.writers.begin(), copy.writers.end(),
                                               [this](const std::string& writer) { return !IsDistrusted(writer); });
        counted += copy.writers.empty() || anyMayBeRight ? 1 : 0;
    }
    return counted;
}
