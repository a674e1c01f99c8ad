/*
 * Keeps one record per mirror URL, created on its first Bench, Distrust or FellSilent, and answers
 * from those records which mirrors are benched, distrusted or recently silent. Bench sets benched
 * and counts the bench. ServedData clears it only after data has kept arriving, with no gap of
 * gapMs or longer, for settleMs, and only while fewer than two benches and no distrust are
 * recorded; FellSilent and a long gap both restart that run. Distrust benches without counting.
 * Reset drops every record, so a new download starts with nobody benched.
 */
#include "download/MirrorBench.h"

namespace {

// How many benches a mirror may come back from: the second one is for good.
constexpr int kBenchesForGood = 2;

}  // namespace

void MirrorBench::Reset(std::uint32_t settleMs, std::uint32_t gapMs) {
    settleMs_ = settleMs;
    gapMs_ = gapMs;
    records_.clear();
}

bool MirrorBench::Bench(const std::string& url, std::uint32_t now) {
    // operator[] creates the record on a first bench; an already benched mirror, distrusted ones
    // included, is not counted again and gets false.
    Record& record = records_[url];
    if (record.benched) {
        return false;
    }
    record.benched = true;
    record.serving = false;
    record.lastData = now;
    ++record.benches;
    return true;
}

void MirrorBench::Distrust(const std::string& url) {
    Record& record = records_[url];
    record.distrusted = true;
    record.benched = true;
}

void MirrorBench::Trust(const std::string& url) {
    const auto found = records_.find(url);
    if (found == records_.end() || !found->second.distrusted) {
        return;
    }
    found->second.distrusted = false;
    // Back to how a failure or a stall would have left it.
    found->second.benched = found->second.benches > 0;
}

bool MirrorBench::ServedData(const std::string& url, std::uint32_t now) {
    const auto found = records_.find(url);
    if (found == records_.end()) {
        return false;
    }
    Record& record = found->second;
    // A second bench or a distrust keeps the mirror out for good: its data is ignored here and
    // never ends the bench.
    if (!record.benched || record.distrusted || record.benches >= kBenchesForGood) {
        return false;
    }
    // Example with settleMs 3000 and gapMs 1000: data at 0, 500 and 2000 restarts the run at 2000
    // (the gap was 1500), so the bench ends with the first data at 5000 or later.
    if (!record.serving || now - record.lastData >= gapMs_) {
        record.serving = true;
        record.servingSince = now;
    }
    record.lastData = now;
    if (now - record.servingSince < settleMs_) {
        return false;
    }
    record.benched = false;
    record.serving = false;
    return true;
}

void MirrorBench::FellSilent(const std::string& url, std::uint32_t now) {
    Record& record = records_[url];
    record.fellSilent = true;
    record.lastSilence = now;
    // What it served since its bench was followed by a stall: not steady.
    record.serving = false;
}

std::set<std::string> MirrorBench::RecentlySilent(std::uint32_t now) const {
    std::set<std::string> silent;
    for (const auto& [url, record] : records_) {
        // A silence recorded just after now was read counts as recent.
        const std::uint32_t age = now - record.lastSilence;
        // The age is unsigned: a lastSilence 5 ms after now gives an age near 2^32, above
        // 0x80000000, so it counts as recent.
        if (record.fellSilent && (age < settleMs_ || age > 0x80000000u)) {
            silent.insert(url);
        }
    }
    return silent;
}

bool MirrorBench::IsBenched(const std::string& url) const {
    const auto found = records_.find(url);
    return found != records_.end() && found->second.benched;
}

bool MirrorBench::IsDistrusted(const std::string& url) const {
    const auto found = records_.find(url);
    return found != records_.end() && found->second.distrusted;
}

std::set<std::string> MirrorBench::Benched() const {
    std::set<std::string> benched;
    for (const auto& [url, record] : records_) {
        if (record.benched) {
            benched.insert(url);
        }
    }
    return benched;
}

std::set<std::string> MirrorBench::Distrusted() const {
    std::set<std::string> distrusted;
    for (const auto& [url, record] : records_) {
        if (record.distrusted) {
            distrusted.insert(url);
        }
    }
    return distrusted;
}
