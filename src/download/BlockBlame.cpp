/*
 * Records, for each block of a download, which mirror wrote which bytes, and turns failed and
 * verified block checks into verdicts that distrust mirrors or trust them again. Wrote and
 * Completed build a block's spans and its completion stamp. Failed moves those spans into a failed
 * copy, and Verified compares the good copy's byte runs, chosen by RunsToDigest, with the earlier
 * mixed copies. A failed copy written by one mirror strikes that mirror at once. Two failed copies
 * with equal digests from disjoint mirrors dispute the block and withdraw its strikes until
 * DisputeLost restores them.
 */
#include "download/BlockBlame.h"

#include <algorithm>

#include "download/DownloadTypes.h"

namespace {

// Failing blocks after which a mirror is distrusted even when blocks of its
// own verified in between.
constexpr std::size_t kStrikesForDistrust = 2;

}  // namespace

void BlockBlame::Reset(std::size_t blocks) {
    // Calls that take a block index ignore indices past this count.
    blocks_.assign(blocks, Block{});
    mirrors_.clear();
    sequence_ = 0;
}

void BlockBlame::Wrote(std::int64_t offset, std::int64_t length, const std::string& mirror) {
    if (offset < 0 || length <= 0) {
        return;
    }
    // The range is inclusive. Example with block size B: offset B-10 and length 20 record [B-10,
    // B-1] in block 0, then first becomes B and [B, B+9] is recorded in block 1.
    const std::int64_t last = offset + length - 1;
    for (std::int64_t first = offset; first <= last;) {
        const auto block = static_cast<std::size_t>(first / kBlockSize);
        if (block >= blocks_.size()) {
            // A byte past the last block ends the whole write; pieces already recorded for earlier
            // blocks stay.
            return;
        }
        const std::int64_t blockLast = std::min(last, static_cast<std::int64_t>(block + 1) * kBlockSize - 1);
        // A connection writes its range in order: its next piece usually joins its last one.
        std::vector<Span>& spans = blocks_[block].spans;
        const auto joined = std::find_if(spans.begin(), spans.end(), [&](const Span& span) {
            return span.mirror == mirror && span.last + 1 == first;
        });
        // Only a span from the same mirror that ends just before first is extended. Two mirrors
        // taking turns inside a block therefore leave separate spans.
        if (joined != spans.end()) {
            joined->last = blockLast;
        } else {
            spans.push_back(Span{first, blockLast, mirror, {}});
        }
        first = blockLast + 1;
    }
}

void BlockBlame::Completed(std::size_t block) {
    if (block < blocks_.size()) {
        // A block completed again gets a new, larger stamp, and Verified and Strike compare these
        // stamps with lastVerified.
        blocks_[block].completed = ++sequence_;
    }
}

std::set<std::string> BlockBlame::Writers(const std::vector<Span>& spans) {
    std::set<std::string> writers;
    for (const Span& span : spans) {
        writers.insert(span.mirror);
    }
    return writers;
}

// Returns sorted, duplicate-free runs for the caller to digest. For a failing block these are its
// current spans. For a verified block they are the spans of its earlier failed copies. In both
// cases runs are returned only where several mirrors wrote the spans, because a copy written by
// one mirror is blamed without comparing bytes.
std::vector<ByteRun> BlockBlame::RunsToDigest(std::size_t block, bool verified) const {
    std::set<std::pair<std::int64_t, std::int64_t>> runs;
    if (block < blocks_.size()) {
        const Block& record = blocks_[block];
        const auto add = [&runs](const std::vector<Span>& spans) {
            if (Writers(spans).size() > 1) {
                for (const Span& span : spans) {
                    runs.emplace(span.first, span.last);
                }
            }
        };
        if (verified) {
            for (const Copy& copy : record.failed) {
                add(copy.spans);
            }
        } else {
            add(record.spans);
        }
    }
    std::vector<ByteRun> list;
    for (const auto& [first, last] : runs) {
        list.push_back(ByteRun{first, last});
    }
    return list;
}

BlameVerdict BlockBlame::Verified(std::size_t block, const RunDigests& runs) {
    BlameVerdict verdict;
    if (block >= blocks_.size()) {
        return verdict;
    }
    Block& record = blocks_[block];
    for (const Span& span : record.spans) {
        Mirror& mirror = mirrors_[span.mirror];
        // Each mirror that wrote the good copy counts as verified up to this block's stamp; max
        // keeps a later stamp that an earlier call already recorded.
        mirror.lastVerified = std::max(mirror.lastVerified, record.completed);
    }
    // The good copy shows which mirrors' bytes in a failing copy from several
    // mirrors were wrong: theirs differ from it over the same bytes. A copy
    // written by one mirror alone was held against it when it failed.
    for (const Copy& copy : record.failed) {
        if (copy.writers.size() < 2) {
            continue;
        }
        std::set<std::string> wrong;
        for (const Span& span : copy.spans) {
            const auto good = runs.find({span.first, span.last});
            // A run not read (the check could not bring it) tells nothing.
            if (!span.digest.empty() && good != runs.end() && good->second != span.digest) {
                wrong.insert(span.mirror);
            }
        }
        for (const std::string& url : wrong) {
            Strike(block, copy.completed, url, verdict);
        }
    }
    return verdict;
}

BlameVerdict BlockBlame::Failed(std::size_t block, const std::string& digest, const RunDigests& runs) {
    BlameVerdict verdict;
    if (block >= blocks_.size()) {
        return verdict;
    }
    Block& record = blocks_[block];
    // The spans are moved into the failed copy and then cleared. A moved-from vector's contents
    // are unspecified, and the next attempt must start with no spans.
    Copy copy{std::move(record.spans), {}, digest, record.completed};
    record.spans.clear();
    copy.writers = Writers(copy.spans);
    for (Span& span : copy.spans) {
        const auto found = runs.find({span.first, span.last});
        if (found != runs.end()) {
            span.digest = found->second;
        }
    }
    // Only sources with no mirror in common can confirm each other.
    const bool agrees = std::any_of(record.failed.begin(), record.failed.end(), [&copy](const Copy& earlier) {
        // Example: a copy by {A} and an earlier copy by {B} with equal digests agree. A copy by
        // {A, B} against one by {B} does not, and neither does a copy with no writers.
        return earlier.digest == copy.digest && !copy.writers.empty() && !earlier.writers.empty() &&
               std::none_of(copy.writers.begin(), copy.writers.end(),
                            [&earlier](const std::string& writer) { return earlier.writers.count(writer) != 0; });
    });
    record.failed.push_back(copy);
    if (!agrees) {
        // Bytes from several mirrors do not say which of them was wrong: the
        // good copy, once one verifies, will tell (see Verified).
        if (copy.writers.size() == 1) {
            Strike(block, copy.completed, *copy.writers.begin(), verdict);
        }
        return verdict;
    }
    // Two sources gave the same bytes: whatever was held against them for this block is withdrawn.
    record.disputed = true;
    verdict.disputed = true;
    // Example: A holds the strikes (block 3, stamp 4) and (this block, stamp 7), and its
    // lastVerified is 9. The second strike is removed; the one left has 9 > 4, so A is trusted
    // again and listed.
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

// Undoes the withdrawal made in Failed. Each single-mirror failed copy strikes its mirror again
// with its own stamp. A block that is not disputed gives an empty verdict.
BlameVerdict BlockBlame::DisputeLost(std::size_t block) {
    BlameVerdict verdict;
    if (block >= blocks_.size() || !blocks_[block].disputed) {
        return verdict;
    }
    Block& record = blocks_[block];
    record.disputed = false;
    for (const Copy& copy : record.failed) {
        if (copy.writers.size() == 1) {
            Strike(block, copy.completed, *copy.writers.begin(), verdict);
        }
    }
    return verdict;
}

// A block counts once per mirror, however often it failed. Example: with lastVerified 0, a failure
// stamped 3 distrusts at the first strike. With lastVerified 8 and stamp 5, the strike is
// tolerated until a second block strikes. Only the change to distrusted enters the verdict.
void BlockBlame::Strike(std::size_t block, std::uint64_t completed, const std::string& url, BlameVerdict& verdict) {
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

// Indices come out in ascending order.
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
    // A mirror that was never struck or verified has no record and is not distrusted.
    const auto found = mirrors_.find(mirror);
    return found != mirrors_.end() && found->second.distrusted;
}

// Copies written by several mirrors name nobody here, even when Verified struck some of their
// mirrors.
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

// Lists only blocks that have failed copies. A block whose copies all had several writers maps to
// an empty set.
std::map<std::size_t, std::set<std::string>> BlockBlame::AllWrongWriters() const {
    std::map<std::size_t, std::set<std::string>> all;
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        if (!blocks_[k].failed.empty()) {
            all[k] = WrongWriters(k);
        }
    }
    return all;
}

// A failed copy counts unless every mirror that wrote it is now distrusted. A copy with no
// recorded writers always counts. Example: writers {A, B} with only A distrusted count 1, and with
// both distrusted count 0.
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
