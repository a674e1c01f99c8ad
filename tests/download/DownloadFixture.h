// Shared pieces of the download engine's tests: a generated payload with its
// digests, the manifest text that describes it, local mirrors serving it, and
// a recorder of the engine's events that waits (with a bound) for the end.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/DownloadConfig.h"
#include "download/DownloadTypes.h"
#include "download/DownloaderCurl.h"
#include "support/MirrorServer.h"
#include "support/TempDir.h"

// Bytes of a deterministic pseudo-random file, with its upper-case digests.
struct Payload {
    std::string bytes;
    std::string wholeDigest;
    std::vector<std::string> blockDigests;

    static Payload Make(std::size_t size, std::uint32_t seed = 1);
};

// The manifest XML for a payload served at the given URLs.
std::string ManifestText(const Payload& payload, const std::vector<std::string>& urls,
                         const std::string& version = "1");

// Settings that keep tests short: a fast dispatcher, a short stall time, and a
// fallback host no test URL contains unless the test says so.
DownloadConfig FastConfig();

// Starts a mirror of file at address with the given faults; fails the test
// (and returns null) when it cannot start.
std::unique_ptr<MirrorServer> StartMirror(const std::string& address, const std::string& file,
                                          const MirrorServerFaults& faults = {},
                                          const std::string& name = "payload.bin");

// Records every event; the end events (4 and 5) wake WaitForEnd.
class EventRecorder {
public:
    struct Event {
        std::int32_t event;
        std::int32_t a;
        std::int32_t b;
    };

    DownloadNotify Notify();
    // Forgets every event (a new start on a fresh engine).
    void Clear();
    // True when an end event arrived within timeoutMs.
    bool WaitForEnd(int timeoutMs = 60000);
    int EndCount() const;
    std::vector<Event> Events() const;
    // The first end event; {0,0,0} when none came.
    Event FirstEnd() const;
    int CountOf(std::int32_t event) const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::vector<Event> events_;
};

// Polls predicate every 20 ms for at most timeoutMs.
bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs);

inline constexpr std::size_t kMiB = 1048576;

MirrorServerFaults CloseAfter(std::uint64_t bytes);
MirrorServerFaults StallAfter(std::uint64_t bytes, double seconds);
MirrorServerFaults Corrupt(std::uint64_t offset, std::uint64_t length);
MirrorServerFaults Rate(std::uint64_t bytesPerSecond);
std::vector<DownloadItem> ItemsOn(const ItemTable& items, const std::string& url);

// One download: the payload served by mirrors the test starts, the engine
// (driven only through its interface), its events, and the file it writes.
class EngineRun : public ::testing::Test {
protected:
    void MakePayload(std::size_t size, std::uint32_t seed = 7);
    // Starts a mirror of the payload; throws (failing the test) when it cannot start.
    MirrorServer* AddMirror(const std::string& address, const MirrorServerFaults& faults = {});
    std::vector<std::string> Urls() const;
    // Starts the engine on the manifest text, returning at once.
    void Start(const std::string& manifest);
    // Starts the engine on the manifest text and waits for its end event.
    void Run(const std::string& manifest, int timeoutMs = 60000);
    void RunWithAllMirrors() { Run(ManifestText(payload_, Urls())); }
    // Destroys the engine (joining its threads) so that late events would show.
    void Finish();
    std::string FileOnDisk() const;
    ItemTable Items() const;

    TempDir dir_;
    Payload payload_;
    std::string source_;
    std::string target_ = dir_.Path("Downloads/Mirvak/Serac Studio/setup.exe");
    std::vector<std::unique_ptr<MirrorServer>> mirrors_;
    DownloadConfig config_ = FastConfig();
    EventRecorder events_;
    std::string manifest_;
    std::unique_ptr<DownloaderCurl> engine_;
};
