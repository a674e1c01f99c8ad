/*
 * Builds the inputs and observers for the download engine's tests. Payload::Make produces seeded
 * bytes with upper-case MD5 digests of the whole file and of each kBlockSize block, and
 * ManifestText lays them out as manifest XML, with the whole digest as hash item_0 and the block
 * digests after it. EngineRun::MakePayload writes the payload to source_ before AddMirror starts
 * local mirrors of it, shaped by the fault helpers. EventRecorder collects the engine's callbacks
 * under one mutex, so Run can wait for a failed or finished event and Finish can check that
 * exactly one end arrived.
 */
#include "download/DownloadFixture.h"

#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

#include "util/Md5.h"

// The same size and seed always give the same bytes, since mt19937 is seeded explicitly; each byte
// is the low 8 bits of one draw.
Payload Payload::Make(std::size_t size, std::uint32_t seed) {
    Payload payload;
    payload.bytes.resize(size);
    std::mt19937 random(seed);
    for (char& byte : payload.bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    payload.wholeDigest = Md5OfBuffer(payload.bytes.data(), size, HexCase::Upper);
    // For a size of 2.5 blocks the loop runs at offsets 0, 1 and 2 blocks, giving three block
    // digests; a size of 0 gives none.
    for (std::size_t offset = 0; offset < size; offset += static_cast<std::size_t>(kBlockSize)) {
        // Clips the last block, so in the 2.5-block example the third digest covers half a block.
        const std::size_t length = std::min(size - offset, static_cast<std::size_t>(kBlockSize));
        payload.blockDigests.push_back(Md5OfBuffer(payload.bytes.data() + offset, length, HexCase::Upper));
    }
    return payload;
}

// The url and hash size attributes are the entry counts, and the items are numbered from item_0.
std::string ManifestText(const Payload& payload, const std::vector<std::string>& urls, const std::string& version) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<download size=\"" +
                       std::to_string(payload.bytes.size()) + "\" name=\"payload.bin\" version=\"" + version +
                       "\">\n<url size=\"" + std::to_string(urls.size()) + "\">\n";
    for (std::size_t i = 0; i < urls.size(); ++i) {
        text += "<item_" + std::to_string(i) + " value=\"" + urls[i] + "\"/>\n";
    }
    // One more than the block count, because item_0 holds the whole digest; three blocks give size
    // "4".
    text += "</url>\n<hash size=\"" + std::to_string(payload.blockDigests.size() + 1) + "\">\n";
    text += "<item_0 value=\"" + payload.wholeDigest + "\"/>\n";
    for (std::size_t i = 0; i < payload.blockDigests.size(); ++i) {
        text += "<item_" + std::to_string(i + 1) + " value=\"" + payload.blockDigests[i] + "\"/>\n";
    }
    return text + "</hash>\n</download>\n";
}

// The times are in milliseconds; the CDN prefix and suffix are left empty.
DownloadConfig FastConfig() {
    DownloadConfig config;
    config.fallbackCdnSuffix = "";
    config.fallbackCdnPrefix = "";
    config.fallbackMainHost = "fallback.test.invalid";
    config.dispatchIntervalMs = 200;
    config.stallTimeMs = 1500;
    config.probeConnectTimeoutMs = 2000;
    config.probeTimeoutMs = 3000;
    config.pingTimeLimitMs = 1000;
    return config;
}

// ADD_FAILURE records a failure without leaving the test, so callers must check for null.
std::unique_ptr<MirrorServer> StartMirror(const std::string& address, const std::string& file,
                                          const MirrorServerFaults& faults, const std::string& name) {
    MirrorServerOptions options;
    options.address = address;
    options.file = file;
    options.name = name;
    options.faults = faults;
    auto mirror = std::make_unique<MirrorServer>();
    std::string error;
    if (!mirror->Start(options, &error)) {
        ADD_FAILURE() << "mirror on " << address << " did not start: " << error;
        return nullptr;
    }
    return mirror;
}

DownloadNotify EventRecorder::Notify() {
    // The lambda keeps this, so the recorder must outlive the engine; EngineRun declares events_
    // before engine_, so the engine is destroyed first. Every callback returns 0.
    return [this](std::int32_t event, std::int32_t a, std::int32_t b) {
        std::lock_guard lock(mutex_);
        events_.push_back(Event{event, a, b});
        if (event == kEventFailed || event == kEventFinished) {
            ended_.notify_all();
        }
        return 0;
    };
}

// Does not notify, so a waiter is not woken by a clear.
void EventRecorder::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

// The predicate scans the whole history, so an end recorded before the wait began returns true at
// once; it also absorbs spurious wakeups. Returns false only after timeoutMs without any end
// event.
bool EventRecorder::WaitForEnd(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        for (const Event& e : events_) {
            if (e.event == kEventFailed || e.event == kEventFinished) {
                return true;
            }
        }
        return false;
    });
}

// Each CountOf takes the lock on its own.
int EventRecorder::EndCount() const {
    return CountOf(kEventFailed) + CountOf(kEventFinished);
}

std::vector<EventRecorder::Event> EventRecorder::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

EventRecorder::Event EventRecorder::FirstEnd() const {
    std::lock_guard lock(mutex_);
    for (const Event& e : events_) {
        if (e.event == kEventFailed || e.event == kEventFinished) {
            return e;
        }
    }
    // Sentinel for "no end event yet".
    return Event{0, 0, 0};
}

int EventRecorder::CountOf(std::int32_t event) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const Event& e : events_) {
        count += e.event == event ? 1 : 0;
    }
    return count;
}

// The predicate is tested before the deadline, so a predicate that is already true succeeds even
// with a timeout of 0; the return can come up to one 20 ms sleep after the deadline.
bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Each of these helpers sets one fault on default faults; a test combines faults by editing the
// returned value.
MirrorServerFaults CloseAfter(std::uint64_t bytes) {
    MirrorServerFaults faults;
    faults.closeAfterBytes = bytes;
    return faults;
}

MirrorServerFaults StallAfter(std::uint64_t bytes, double seconds) {
    MirrorServerFaults faults;
    faults.stallAfterBytes = bytes;
    faults.stallSeconds = seconds;
    return faults;
}

MirrorServerFaults Corrupt(std::uint64_t offset, std::uint64_t length) {
    MirrorServerFaults faults;
    faults.corruptSpans.push_back({offset, length});
    return faults;
}

MirrorServerFaults Rate(std::uint64_t bytesPerSecond) {
    MirrorServerFaults faults;
    faults.bytesPerSecond = bytesPerSecond;
    return faults;
}

// Returns copies of every item whose url matches exactly, in table order.
std::vector<DownloadItem> ItemsOn(const ItemTable& items, const std::string& url) {
    std::vector<DownloadItem> found;
    for (const auto& [id, item] : items) {
        if (item.url == url) {
            found.push_back(item);
        }
    }
    return found;
}

// Must run before AddMirror, because the mirrors serve the file at source_.
void EngineRun::MakePayload(std::size_t size, std::uint32_t seed) {
    payload_ = Payload::Make(size, seed);
    source_ = dir_.WriteFile("mirror/payload.bin", payload_.bytes);
}

MirrorServer* EngineRun::AddMirror(const std::string& address, const MirrorServerFaults& faults) {
    mirrors_.push_back(StartMirror(address, source_, faults));
    if (!mirrors_.back()) {
        // ASSERT_* can only be used in functions returning void, so a throw is used here to fail
        // the test.
        throw std::runtime_error("mirror on " + address + " did not start");  // fails the test, no crash
    }
    return mirrors_.back().get();
}

std::vector<std::string> EngineRun::Urls() const {
    std::vector<std::string> urls;
    for (const auto& mirror : mirrors_) {
        // A null entry becomes a loopback URL on port 1, an address the test's mirrors do not
        // serve.
        urls.push_back(mirror ? mirror->Url() : std::string("http://127.0.0.1:1/download/none"));
    }
    return urls;
}

// SetNotify comes before the download starts, so no early event is lost. The manifest is kept in
// manifest_ and passed by pointer and size.
void EngineRun::Start(const std::string& manifest) {
    engine_ = std::make_unique<DownloaderCurl>(config_);
    ASSERT_EQ(engine_->SetNotify(events_.Notify()), S_OK);
    manifest_ = manifest;
    ASSERT_EQ(engine_->DownloadByCfgData(manifest_.data(), manifest_.size(), target_), S_OK);
}

void EngineRun::Run(const std::string& manifest, int timeoutMs) {
    Start(manifest);
    ASSERT_TRUE(events_.WaitForEnd(timeoutMs)) << "no end event";
    EXPECT_FALSE(engine_->IsDownloading()) << "the running flag must be clear once the end event is sent";
}

// Reset comes first, so any event sent while the engine shuts down is counted.
void EngineRun::Finish() {
    engine_.reset();
    EXPECT_EQ(events_.EndCount(), 1) << "exactly one end event per start";
}

std::string EngineRun::FileOnDisk() const {
    return TempDir::ReadFile(target_);
}

// Needs a live engine; after Finish, engine_ is null.
ItemTable EngineRun::Items() const {
    DownloadSnapshot snapshot;
    engine_->GetDownloadInfo(snapshot);
    return snapshot.items;
}
