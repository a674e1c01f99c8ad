// The block bookkeeping of one download: which bytes of the file are on disk,
// which 1 MiB blocks are complete and waiting for their digest, which have
// verified, and how often each was fetched again. The engine feeds it every
// write as it lands and asks it, under its lock, what to check next; the
// digests themselves are computed elsewhere, without any lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "download/RangePlan.h"

class BlockLedger {
public:
    enum class BlockState {
        Filling,   // bytes still missing
        Checking,  // complete on disk, its digest not yet compared
        Verified,
    };

    // A new download of total bytes. verified (empty, or one flag per block)
    // names the blocks already on disk and matching their digests; their
    // bytes count as landed.
    void Reset(std::int64_t total, const std::vector<bool>& verified = {});

    // The bytes offset .. offset + size - 1 are on disk. Appends to complete
    // the blocks that this made complete (they are Checking now).
    void Landed(std::int64_t offset, std::int64_t size, std::vector<std::size_t>& complete);
    void MarkVerified(std::size_t block);
    // The block's bytes are wrong and will be fetched again: they no longer
    // count as landed. Counts one more repair of the block.
    void Refill(std::size_t block);

    BlockState State(std::size_t block) const { return states_[block]; }
    int Repairs(std::size_t block) const { return repairs_[block]; }
    std::size_t BlockCount() const { return states_.size(); }
    bool AllVerified() const { return verified_ == states_.size(); }
    // The byte runs of the blocks not verified, in file order, inclusive ends.
    std::vector<ByteRun> MissingRuns() const;
    std::int64_t MissingBytes() const;

private:
    // Is every byte of first .. last (inclusive) landed?
    bool Covered(std::int64_t first, std::int64_t last) const;
    void Add(std::int64_t first, std::int64_t end);
    void Remove(std::int64_t first, std::int64_t end);

    std::int64_t total_ = 0;
    std::vector<BlockState> states_;
    std::vector<int> repairs_;
    std::size_t verified_ = 0;
    // Landed bytes as disjoint, non-touching runs: first byte -> one past the last.
    std::map<std::int64_t, std::int64_t> landed_;
};
