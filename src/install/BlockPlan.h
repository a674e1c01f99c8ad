// Which entries of an archive of several solid blocks each worker of a
// block extraction extracts, read from the archive's own header, and how
// many workers there are.
//
// A block coded by LZMA2 (alone or under 7-Zip's x86 branch filter) whose
// stream has reset points (7-Zip's multi-threaded encoder makes one every
// few dictionary sizes) is cut into parts at entries that begin shortly
// after a reset point; a worker decodes a part from that point on its own.
// Jobs are taken costliest first, so that the workers end together.
//
// Only archives of at least kMinimumSize bytes of data (below it, starting
// workers costs more than they save) whose result cannot depend on the
// order of their entries are planned: every folder entry comes before the
// first entry with data, links are placed so that workers decode little
// twice (the library reads a link's target when it passes over it, and
// decodes all it passes over from then on), no name repeats and nothing
// lies below an entry that is not a folder. Everything else is extracted
// one entry after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "install/Lzma2Resets.h"
#include "install/SevenZipLayout.h"

class BlockPlan {
public:
    // The entries one worker extracts: those of one block.
    struct Job {
        std::size_t begin = 0;  // entry indices
        std::size_t end = 0;
        std::size_t block = 0;
        // A part of its block, decoded from the reset point before its first
        // entry's data (or, under the x86 filter, an earlier one where the
        // filter's state is not proven there; see Lzma2Piece.h) rather than
        // by the library from the block's start.
        bool part = false;
        // What decoding and writing it costs, in bytes written: each coded
        // byte counts as kCodedWeight written ones.
        std::uint64_t cost = 0;
    };

    static constexpr std::uint64_t kMinimumSize = std::uint64_t{8} << 20;
    // Decoding one byte of a coded LZMA2 chunk takes about as long as
    // copying and writing this many bytes (stored chunks are only copied):
    // measured per job in thread CPU time, 40 to 70 ns per coded byte
    // against about 1.2 ns per byte written to the page cache.
    static constexpr std::uint64_t kCodedWeight = 40;
    // A part costs at least this much, and a cut is made only where the
    // next part's first entry begins at most kMostSkipped bytes after a reset
    // point (the bytes its worker decodes only to pass them).
    static constexpr std::uint64_t kMinimumPart = std::uint64_t{4} << 20;
    static constexpr std::uint64_t kMostSkipped = std::uint64_t{256} << 10;
    // Parts per worker: fewer leave one worker alone at the end, more cost
    // a reader and a walk over the entry list each.
    static constexpr std::uint64_t kPartsPerWorker = 8;

    // Reads the layout of the archive of archiveSize bytes; true when its
    // blocks are extracted by workers.
    bool Make(std::uint64_t archiveSize, const SevenZipLayout::ReadAt& read);

    // How many workers extract blocks: no more than the cores this process
    // may run on, the blocks, and what a quarter of the machine's memory
    // holds at one block dictionary (and buffers) per worker.
    static unsigned WorkerLimit(std::uint64_t dictionary, std::size_t blocks);

    const SevenZipLayout& layout() const { return layout_; }
    // In the archive's order.
    const std::vector<Job>& jobs() const { return jobs_; }
    // Indices of jobs(), costliest first: the order workers take them in.
    const std::vector<std::size_t>& order() const { return order_; }
    // The reset points of a block that has parts (see Lzma2Resets.h).
    const std::vector<Lzma2ResetPoint>& resetPoints(std::size_t block) const { return resetPoints_[block]; }
    // The entries before this index hold no data: folders only.
    std::size_t firstData() const { return firstData_; }
    std::uint64_t totalSize() const { return totalSize_; }
    unsigned workers() const { return workers_; }

private:
    bool OrderIndependent() const;
    // The cost of decoding a block's unpacked bytes [from, to) and writing
    // them; points may be empty (no reset points read).
    std::uint64_t Cost(std::size_t block, std::uint64_t from, std::uint64_t to) const;
    // Cuts the blocks that allow it into parts of about target cost.
    void CutIntoParts(std::uint64_t target);
    bool Splittable(const Job& job) const;

    SevenZipLayout layout_;
    std::vector<Job> jobs_;
    std::vector<std::size_t> order_;
    std::vector<std::vector<Lzma2ResetPoint>> resetPoints_;
    std::size_t firstData_ = 0;
    std::uint64_t totalSize_ = 0;
    unsigned workers_ = 1;
};
