// Which entries of an archive of several solid blocks each worker of a
// block extraction extracts, read from the archive's own header, and how
// many workers there are.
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

#include "install/SevenZipLayout.h"

class BlockPlan {
public:
    // The entries one worker extracts: those of one block.
    struct Job {
        std::size_t begin = 0;  // entry indices
        std::size_t end = 0;
    };

    static constexpr std::uint64_t kMinimumSize = std::uint64_t{8} << 20;

    // Reads the layout of the archive of archiveSize bytes; true when its
    // blocks are extracted by workers.
    bool Make(std::uint64_t archiveSize, const SevenZipLayout::ReadAt& read);

    // How many workers extract blocks: no more than the cores this process
    // may run on, the blocks, and what a quarter of the machine's memory
    // holds at one block dictionary (and buffers) per worker.
    static unsigned WorkerLimit(std::uint64_t dictionary, std::size_t blocks);

    const SevenZipLayout& layout() const { return layout_; }
    const std::vector<Job>& jobs() const { return jobs_; }
    // The entries before this index hold no data: folders only.
    std::size_t firstData() const { return firstData_; }
    std::uint64_t totalSize() const { return totalSize_; }
    unsigned workers() const { return workers_; }

private:
    bool OrderIndependent() const;

    SevenZipLayout layout_;
    std::vector<Job> jobs_;
    std::size_t firstData_ = 0;
    std::uint64_t totalSize_ = 0;
    unsigned workers_ = 1;
};
