#include "install/BlockPlan.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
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
    const std::vector<SevenZipLayout::Block>& blocks = layout_.blocks();
    std::uint64_t dictionary = 0;
    int lastBlock = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int block = entries[i].block;
        if (block >= 0 && block != lastBlock && entries[i].hasData) {
            if (!jobs_.empty()) {
                jobs_.back().end = i;
            }
            jobs_.push_back(Job{i, entries.size(), static_cast<std::size_t>(block)});
            lastBlock = block;
        }
    }
    for (const SevenZipLayout::Block& block : blocks) {
        if (block.encrypted) {
            return false;
        }
        dictionary = std::max(dictionary, block.dictionary);
        totalSize_ += block.unpackSize;
    }
    const unsigned most = WorkerLimit(dictionary, std::numeric_limits<std::size_t>::max());
    if (jobs_.empty() || totalSize_ < kMinimumSize || most < 2) {
        return false;
    }
    // The reset points of every block an LZMA2 stream codes: its cost, and
    // where it may be cut.
    resetPoints_.assign(blocks.size(), {});
    for (std::size_t block = 0; block < blocks.size(); ++block) {
        if (blocks[block].lzma2Stream() &&
            !FindLzma2ResetPoints(read, blocks[block].packOffset, blocks[block].packSize, blocks[block].unpackSize,
                                  resetPoints_[block])) {
            resetPoints_[block].clear();  // damaged: the library decodes it, and says so
        }
    }
    std::uint64_t totalCost = 0;
    for (Job& job : jobs_) {
        job.cost = Cost(job.block, 0, blocks[job.block].unpackSize);
        totalCost += job.cost;
    }
    CutIntoParts(std::max(kMinimumPart, totalCost / (std::uint64_t{most} * kPartsPerWorker)));
    if (jobs_.size() < 2 || !OrderIndependent()) {
        return false;
    }
    firstData_ = jobs_.front().begin;
    order_.resize(jobs_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::size_t left, std::size_t right) { return jobs_[left].cost > jobs_[right].cost; });
    workers_ = static_cast<unsigned>(std::min<std::size_t>(most, jobs_.size()));
    return workers_ >= 2;
}

std::uint64_t BlockPlan::Cost(std::size_t block, std::uint64_t from, std::uint64_t to) const {
    const SevenZipLayout::Block& info = layout_.blocks()[block];
    const std::vector<Lzma2ResetPoint>& points = resetPoints_[block];
    // The coded bytes before an unpacked offset, taken as spread evenly
    // between two points (or over the block, without points).
    const auto coded = [&](std::uint64_t at) -> long double {
        if (points.size() < 2) {
            return info.unpackSize == 0 ? 0.0L : static_cast<long double>(info.packSize) * at / info.unpackSize;
        }
        const std::size_t before = ResetPointBefore(points, at);
        const Lzma2ResetPoint& low = points[before];
        const Lzma2ResetPoint& high = points[before + 1];
        const std::uint64_t span = high.unpacked - low.unpacked;
        return low.coded + (span == 0 ? 0.0L : static_cast<long double>(high.coded - low.coded) * (at - low.unpacked) / span);
    };
    return (to - from) + static_cast<std::uint64_t>(kCodedWeight * (coded(to) - coded(from)));
}

bool BlockPlan::Splittable(const Job& job) const {
    const std::vector<SevenZipLayout::Entry>& entries = layout_.entries();
    if (!layout_.blocks()[job.block].lzma2Stream() || resetPoints_[job.block].size() < 3) {
        return false;  // no reset point but the first (and the end)
    }
    // A worker passing over a link makes the library decode from there on.
    for (std::size_t i = 0; i < job.end; ++i) {
        if (entries[i].isLink || (i >= job.begin && entries[i].hasData && !entries[i].placed)) {
            return false;
        }
    }
    return true;
}

void BlockPlan::CutIntoParts(std::uint64_t target) {
    const std::vector<SevenZipLayout::Entry>& entries = layout_.entries();
    std::vector<Job> jobs;
    for (const Job& job : jobs_) {
        if (!Splittable(job)) {
            jobs.push_back(job);
            continue;
        }
        const std::vector<Lzma2ResetPoint>& points = resetPoints_[job.block];
        const std::uint64_t blockEnd = layout_.blocks()[job.block].unpackSize;
        std::size_t from = job.begin;
        std::uint64_t decodeFrom = 0;
        const std::size_t before = jobs.size();
        for (std::size_t i = job.begin + 1; i < job.end; ++i) {
            const SevenZipLayout::Entry& entry = entries[i];
            if (!entry.hasData || Cost(job.block, decodeFrom, entry.offset) < target ||
                Cost(job.block, entry.offset, blockEnd) < target / 2) {
                continue;
            }
            const std::uint64_t point = points[ResetPointBefore(points, entry.offset)].unpacked;
            if (point <= decodeFrom || entry.offset - point > kMostSkipped) {
                continue;
            }
            jobs.push_back(Job{from, i, job.block, true, Cost(job.block, decodeFrom, entry.offset)});
            from = i;
            decodeFrom = point;
        }
        jobs.push_back(Job{from, job.end, job.block, jobs.size() > before, Cost(job.block, decodeFrom, blockEnd)});
    }
    jobs_.swap(jobs);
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
