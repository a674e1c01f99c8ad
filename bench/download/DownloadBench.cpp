// Drives the download engine for bench/download_bench.sh:
//   mss-download-bench manifest FILE OUT.xml URL...   the manifest describing FILE at the URLs
//   mss-download-bench download MANIFEST.xml TARGET    one download, timed
//   mss-download-bench resume MANIFEST.xml TARGET SHARE  a download stopped once SHARE of it is
//                                                      written, then started again: what the
//                                                      second start fetches
//   mss-download-bench verify FILE DIGEST              the whole-file check, timed
// Each command prints one line of figures; the script adds CPU time and peak memory.
// With MSS_BENCH_MIRRORS set, a download adds one line per mirror: its GETs,
// its bytes, and the time it had no range running before the last byte came.
// A download of a file already complete on disk times the check at the start.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/log/ILog.h"
#include "download/BlockVerifier.h"
#include "download/DownloaderCurl.h"
#include "util/Md5.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

int WriteManifest(const std::string& file, const std::string& out, const std::vector<std::string>& urls) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(file.c_str());
        return 1;
    }
    std::vector<char> block(static_cast<std::size_t>(kBlockSize));
    Md5Stream whole;
    std::vector<std::string> blocks;
    long long size = 0;
    for (;;) {
        std::size_t got = 0;
        while (got < block.size()) {
            const ssize_t n = ::read(fd, block.data() + got, block.size() - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (got == 0) {
            break;
        }
        whole.Update(block.data(), got);
        blocks.push_back(Md5OfBuffer(block.data(), got, HexCase::Upper));
        size += static_cast<long long>(got);
    }
    ::close(fd);
    std::ofstream xml(out);
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<download size=\"" << size
        << "\" name=\"bench/payload.bin\" version=\"1\">\n<url size=\"" << urls.size() << "\">\n";
    for (std::size_t i = 0; i < urls.size(); ++i) {
        xml << "<item_" << i << " value=\"" << urls[i] << "\"/>\n";
    }
    xml << "</url>\n<hash size=\"" << blocks.size() + 1 << "\">\n<item_0 value=\"" << whole.Finish(HexCase::Upper)
        << "\"/>\n";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        xml << "<item_" << i + 1 << " value=\"" << blocks[i] << "\"/>\n";
    }
    xml << "</hash>\n</download>\n";
    return xml.good() ? 0 : 1;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One start of the engine on the manifest, timed from the start.
struct Run {
    int endEvent = 0;
    std::int32_t endA = 0;
    std::int32_t endB = 0;
    double firstWrite = 0;  // seconds
    double allWritten = 0;
    double finished = 0;
    std::int64_t total = 0;
    std::size_t items = 0;
    ItemTable table;
    std::string error;
};

// Runs one start; when stopShare is below 1 the engine is stopped once that
// share of what it fetches is written.
Run Start(const std::string& manifest, const std::string& target, double stopShare) {
    std::mutex mutex;
    std::condition_variable ended;
    Run run;
    std::atomic<std::int64_t> firstByteAt{0};
    std::atomic<std::int64_t> lastByteAt{0};
    std::atomic<bool> stopAsked{false};
    const Clock::time_point start = Clock::now();
    DownloaderCurl engine;
    engine.SetNotify([&](std::int32_t event, std::int32_t a, std::int32_t b) {
        if (event == kEventProgress && firstByteAt.load() == 0) {
            firstByteAt = (Clock::now() - start).count();
        }
        if (event == kEventProgress && a == b) {
            lastByteAt = (Clock::now() - start).count();
        }
        if (event == kEventProgress && b > 0 && static_cast<double>(a) >= stopShare * b) {
            stopAsked = true;
            ended.notify_all();
        }
        if (event == kEventFailed || event == kEventFinished) {
            std::lock_guard lock(mutex);
            run.endEvent = event;
            run.endA = a;
            run.endB = b;
            ended.notify_all();
        }
        return 0;
    });
    engine.DownloadByCfgData(manifest.data(), manifest.size(), target);
    {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::minutes(10), [&] { return run.endEvent != 0 || stopAsked; })) {
            run.error = "no end within 10 minutes";
            return run;
        }
    }
    if (run.endEvent == 0) {
        engine.StopDownload();  // a closed installer: the file stays as it is
    }
    run.finished = Seconds(Clock::now() - start);
    DownloadSnapshot snapshot;
    engine.GetDownloadInfo(snapshot);
    run.total = snapshot.totalSize;
    run.items = snapshot.items.size();
    run.table = snapshot.items;
    run.firstWrite = Seconds(Clock::duration(firstByteAt.load()));
    run.allWritten = Seconds(Clock::duration(lastByteAt.load()));
    run.error = engine.GetErrorName();
    return run;
}

bool Later(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

// Per mirror: GETs, bytes, and idle time between the first range's start
// and the download's last data, with every range counted from its creation
// to its end (its last data when it has not ended).
void PrintMirrors(const ItemTable& items) {
    if (items.empty()) {
        return;
    }
    std::uint32_t first = items.begin()->second.creationTick;
    std::uint32_t last = first;
    std::map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>> spans;
    std::map<std::string, std::int64_t> bytes;
    for (const auto& [id, item] : items) {
        const std::uint32_t end =
            item.endTick != 0 && Later(item.endTick, item.lastDataTick) ? item.endTick : item.lastDataTick;
        spans[item.url].emplace_back(item.creationTick, end);
        bytes[item.url] += item.current - item.start;
        first = Later(first, item.creationTick) ? item.creationTick : first;
        last = Later(item.lastDataTick, last) ? item.lastDataTick : last;
    }
    for (auto& [url, list] : spans) {
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return Later(b.first, a.first); });
        std::uint32_t covered = 0;
        std::uint32_t reach = first;
        for (const auto& [from, to] : list) {
            const std::uint32_t start = Later(from, reach) ? from : reach;
            const std::uint32_t stop = Later(to, last) ? last : to;
            if (Later(stop, start)) {
                covered += stop - start;
                reach = stop;
            }
        }
        std::printf("  mirror %s: %zu GETs, %.1f MB, idle %.2f s of %.2f s\n", url.c_str(), list.size(),
                    static_cast<double>(bytes[url]) / 1e6, (last - first - covered) / 1000.0, (last - first) / 1000.0);
    }
}

// Engine log lines in memory, stamped in milliseconds; written out at the end
// so that the file costs the engine nothing while it runs.
class MemoryLog {
public:
    MemoryLog() : start_(Clock::now()) {
        GetLog().SetLineHook([this](const std::string& message) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
            std::lock_guard lock(mutex_);
            text_ += std::to_string(ms) + " " + message + "\n";
            return 0;
        });
    }

    // The log, then the item table with ticks in milliseconds since the first item began.
    void WriteTo(const std::string& path, const ItemTable& items) {
        std::lock_guard lock(mutex_);
        std::ofstream out(path);
        out << text_;
        const std::uint32_t first = items.empty() ? 0 : items.begin()->second.creationTick;
        for (const auto& [id, item] : items) {
            out << "item " << id << " " << item.url << " " << item.start << "-" << item.end << " at " << item.current
                << " state " << static_cast<int>(item.state) << " created " << item.creationTick - first
                << " last data " << item.lastDataTick - first << " ended "
                << (item.endTick != 0 ? static_cast<std::int64_t>(item.endTick - first) : -1) << "\n";
        }
    }

private:
    Clock::time_point start_;
    std::mutex mutex_;
    std::string text_;
};

int Download(const std::string& manifestPath, const std::string& target) {
    const char* logPath = std::getenv("MSS_BENCH_LOG");
    // Never destroyed, like the log itself: engine threads may still log after the run.
    MemoryLog* log = logPath != nullptr ? new MemoryLog() : nullptr;
    const Run run = Start(ReadText(manifestPath), target, 2.0);
    if (log) {
        log->WriteTo(logPath, run.table);
    }
    if (run.endEvent == kEventFinished && run.endA == 0 && run.endB == 1) {
        std::printf("download: already complete on disk, checked and finished after %.2f s\n", run.finished);
        return 0;
    }
    const double megabytes = static_cast<double>(run.endB) / 1e6;
    std::printf("download: %s, %d bytes, %zu items; first write after %.2f s, all bytes written after %.2f s "
                "(%.0f MB/s), verified and finished after %.2f s; verified-and-finished / all-bytes-written %.3f\n",
                run.endEvent == kEventFinished ? "Finished" : run.error.c_str(), run.endB, run.items, run.firstWrite,
                run.allWritten, run.allWritten > 0 ? megabytes / run.allWritten : 0.0, run.finished,
                run.allWritten > 0 ? run.finished / run.allWritten : 0.0);
    if (std::getenv("MSS_BENCH_MIRRORS") != nullptr) {
        PrintMirrors(run.table);
    }
    return run.endEvent == kEventFinished ? 0 : 1;
}

int Resume(const std::string& manifestPath, const std::string& target, double share) {
    const std::string manifest = ReadText(manifestPath);
    const Run first = Start(manifest, target, share);
    const Run second = Start(manifest, target, 2.0);
    // The second start's end event counts only what it fetched.
    std::error_code error;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(target, error));
    std::printf("resume: stopped after %.2f s; the second start %s after %.2f s, fetching %d of %lld bytes (%.1f %%)\n",
                first.finished, second.endEvent == kEventFinished ? "finished" : second.error.c_str(),
                second.finished, second.endA, static_cast<long long>(size),
                size > 0 ? 100.0 * second.endA / static_cast<double>(size) : 0.0);
    return second.endEvent == kEventFinished ? 0 : 1;
}

int Verify(const std::string& file, const std::string& expected) {
    const Clock::time_point start = Clock::now();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string digest;
    const bool ok = BlockVerifier::WholeDigest(fd, digest);
    if (fd >= 0) {
        ::close(fd);
    }
    std::printf("verify: %s in %.2f s\n", ok && digest == expected ? "match" : "MISMATCH",
                Seconds(Clock::now() - start));
    return ok && digest == expected ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "manifest") {
        return WriteManifest(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    }
    if (args.size() == 3 && args[0] == "download") {
        return Download(args[1], args[2]);
    }
    if (args.size() == 4 && args[0] == "resume") {
        return Resume(args[1], args[2], std::stod(args[3]));
    }
    if (args.size() == 3 && args[0] == "verify") {
        return Verify(args[1], args[2]);
    }
    std::fprintf(stderr,
                 "usage: mss-download-bench manifest FILE OUT.xml URL... | download MANIFEST TARGET | "
                 "resume MANIFEST TARGET SHARE | verify FILE DIGEST\n");
    return 2;
}
