#include "install/BlockPlan.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "install/ExtractPathGuard.h"

namespace {

// What a worker needs besides its block's dictionary: the library's buffers
// and the file being written.
constexpr std::uint64_t kWorkerOverhead = std::uint64_t{32} << 20;

// Links may make workers decode at most this part of all data (1/50) twice.
constexpr std::uint64_t kMostDecodedTwice = 50;

}  // namespace

unsigned BlockPlan::WorkerLimit(std::uint64_t dictionary, std::size_t blocks) {
    unsigned cores = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        cores = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::uint64_t byMemory = cores;
    if (pages > 0 && pageSize > 0) {
        const std::uint64_t budget = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 4;
        byMemory = std::max<std::uint64_t>(1, budget / (dictionary + kWorkerOverhead));
    }
    return static_cast<unsigned>(std::min<std::uint64_t>({cores, blocks, byMemory}));
}

bool BlockPlan::Make(std::uint64_t archiveSize, const SevenZipLayout::ReadAt& read) {
    if (!layout_.Read(archiveSize, read)) {
        return false;
    }
    const std::vector<SevenZipLayout::Entry>& entries = layout_.entries();
    std::uint64_t dictionary = 0;
    int lastBlock = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int block = entries[i].block;
        if (block >= 0 && block != lastBlock && entries[i].hasData) {
            if (!jobs_.empty()) {
                jobs_.back().end = i;
            }
            jobs_.push_back(Job{i, entries.size()});
            lastBlock = block;
        }
    }
    for (const SevenZipLayout::Block& block : layout_.blocks()) {
        if (block.encrypted) {
            return false;
        }
        dictionary = std::max(dictionary, block.dictionary);
        totalSize_ += block.unpackSize;
    }
    if (jobs_.size() < 2 || totalSize_ < kMinimumSize || !OrderIndependent()) {
        return false;
    }
    firstData_ = jobs_.front().begin;
    workers_ = WorkerLimit(dictionary, jobs_.size());
    return workers_ >= 2;
}

bool BlockPlan::OrderIndependent() const {
    const std::vector<SevenZipLayout::Entry>& entries = layout_.entries();
    const std::vector<SevenZipLayout::Block>& blocks = layout_.blocks();
    std::vector<bool> holdsLink(blocks.size(), false);
    std::map<std::string, bool> isFolder;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SevenZipLayout::Entry& entry = entries[i];
        if (entry.isFolder && i >= jobs_.front().begin) {
            return false;
        }
        if (entry.isLink && entry.block >= 0) {
            holdsLink[static_cast<std::size_t>(entry.block)] = true;
        }
        const std::string safe = SafeEntryPath(entry.name);
        if (!safe.empty() && !isFolder.emplace(safe, entry.isFolder).second) {
            return false;  // a name that repeats
        }
    }
    // The library reads a link's target as it passes over the link, and
    // from then on decodes whatever it passes over: a worker whose block
    // comes after a block with links decodes everything from there up to
    // its own block. That is allowed while it stays a small part of the
    // whole, as when the links have a small block of their own.
    std::uint64_t decodedTwice = 0;
    for (const Job& job : jobs_) {
        const auto own = static_cast<std::size_t>(entries[job.begin].block);
        std::size_t from = 0;
        while (from < own && !holdsLink[from]) ++from;
        for (std::size_t block = from; block < own; ++block) decodedTwice += blocks[block].unpackSize;
    }
    if (decodedTwice > totalSize_ / kMostDecodedTwice) {
        return false;
    }
    for (const auto& [path, folder] : isFolder) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            const auto above = isFolder.find(path.substr(0, slash));
            if (above != isFolder.end() && !above->second) {
                return false;  // below a file or a link
            }
        }
    }
    return true;
}
