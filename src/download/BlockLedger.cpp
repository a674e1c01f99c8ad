/*
 * Tracks one download's blocks. Landed bytes are kept as a map of half-open runs, merged by Add
 * and cut by Remove. Each block has a state and a repair count, and verified_ tallies the Verified
 * states that AllVerified compares with the block count. Landed promotes each Filling block whose
 * full range is covered to Checking. Refill sends a block back to Filling and removes its bytes,
 * so it must be written completely again.
 */
#include "download/BlockLedger.h"

#include <algorithm>

#include "download/BlockVerifier.h"
#include "download/DownloadTypes.h"

void BlockLedger::Reset(std::int64_t total, const std::vector<bool>& verified) {
    // A negative total is clamped to zero, which gives whatever block count BlockCount returns for
    // zero.
    total_ = std::max<std::int64_t>(total, 0);
    const std::size_t count = BlockVerifier::BlockCount(total_);
    states_.assign(count, BlockState::Filling);
    repairs_.assign(count, 0);
    verified_ = 0;
    landed_.clear();
    for (std::size_t k = 0; k < count && k < verified.size(); ++k) {
        if (verified[k]) {
            states_[k] = BlockState::Verified;
            ++verified_;
            const BadBlock bounds = BlockVerifier::Bounds(k, total_);
            // Bounds are inclusive while the runs are half-open, hence last + 1.
            Add(bounds.first, bounds.last + 1);
        }
    }
}

void BlockLedger::Landed(std::int64_t offset, std::int64_t size, std::vector<std::size_t>& complete) {
    if (size <= 0 || offset < 0 || offset >= total_) {
        return;
    }
    // Writes that are empty, negative or start past the file are ignored, and the end is clamped
    // to total.
    const std::int64_t end = std::min(offset + size, total_);
    Add(offset, end);
    const auto firstBlock = static_cast<std::size_t>(offset / kBlockSize);
    // With 1 MiB blocks, offset 1048000 and size 1000 give end 1049000, so blocks 0 and 1 are both
    // examined.
    const auto lastBlock = static_cast<std::size_t>((end - 1) / kBlockSize);
    for (std::size_t k = firstBlock; k <= lastBlock; ++k) {
        const BadBlock bounds = BlockVerifier::Bounds(k, total_);
        // Only Filling blocks are promoted, so a block already Checking or Verified is never
        // reported complete twice.
        if (states_[k] == BlockState::Filling && Covered(bounds.first, bounds.last)) {
            states_[k] = BlockState::Checking;
            complete.push_back(k);
        }
    }
}

void BlockLedger::MarkVerified(std::size_t block) {
    // The guard keeps verified_ counting each block only once.
    if (states_[block] != BlockState::Verified) {
        states_[block] = BlockState::Verified;
        ++verified_;
    }
}

void BlockLedger::Refill(std::size_t block) {
    if (states_[block] == BlockState::Verified) {
        --verified_;
    }
    states_[block] = BlockState::Filling;
    ++repairs_[block];
    const BadBlock bounds = BlockVerifier::Bounds(block, total_);
    Remove(bounds.first, bounds.last + 1);
}

std::vector<ByteRun> BlockLedger::MissingRuns() const {
    std::vector<ByteRun> runs;
    for (std::size_t k = 0; k < states_.size(); ++k) {
        if (states_[k] == BlockState::Verified) {
            continue;
        }
        const BadBlock bounds = BlockVerifier::Bounds(k, total_);
        // Neighbouring unverified blocks join into one run: unverified blocks 3 and 4 form one
        // run, and a verified block 5 ends it.
        if (!runs.empty() && runs.back().end + 1 == bounds.first) {
            runs.back().end = bounds.last;
        } else {
            runs.push_back(ByteRun{bounds.first, bounds.last});
        }
    }
    return runs;
}

std::int64_t BlockLedger::MissingBytes() const {
    std::int64_t missing = 0;
    for (const ByteRun& run : MissingRuns()) {
        missing += run.end - run.start + 1;
    }
    return missing;
}

bool BlockLedger::Covered(std::int64_t first, std::int64_t last) const {
    auto after = landed_.upper_bound(first);
    if (after == landed_.begin()) {
        return false;
    }
    const auto& [start, end] = *std::prev(after);
    // Runs never overlap or touch, so a covered range lies inside the one run that starts at or
    // before first. end is one past that run, hence end > last.
    return start <= first && end > last;
}

void BlockLedger::Add(std::int64_t first, std::int64_t end) {
    // Merge with every run that overlaps or touches first .. end.
    auto it = landed_.upper_bound(first);
    // Steps back to a run that starts before first but reaches it; touching counts, because second
    // is one past the run.
    if (it != landed_.begin() && std::prev(it)->second >= first) {
        --it;
    }
    // Runs that merely touch are merged too: landed {0->100} with Add(100, 200) becomes {0->200}.
    while (it != landed_.end() && it->first <= end) {
        first = std::min(first, it->first);
        end = std::max(end, it->second);
        it = landed_.erase(it);
    }
    landed_[first] = end;
}

void BlockLedger::Remove(std::int64_t first, std::int64_t end) {
    auto it = landed_.upper_bound(first);
    // The run starting at or before first may reach into the removed range, so the loop starts
    // there.
    if (it != landed_.begin()) {
        --it;
    }
    while (it != landed_.end() && it->first < end) {
        const std::int64_t runStart = it->first;
        const std::int64_t runEnd = it->second;
        if (runEnd <= first) {
            ++it;
            continue;
        }
        it = landed_.erase(it);
        if (runStart < first) {
            landed_[runStart] = first;
        }
        // Trimming keeps both sides of the cut: run {0->300} after Remove(100, 200) leaves
        // {0->100} and {200->300}.
        if (runEnd > end) {
            landed_[end] = runEnd;
            break;
        }
    }
}
