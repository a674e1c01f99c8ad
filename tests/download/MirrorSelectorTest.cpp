// The mirror check over a scripted probe: ranking, the cut to five, and the
// fallback's three roles (apart, topping up, alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "download/MirrorProbe.h"
#include "download/MirrorSelector.h"
#include "support/LogCapture.h"

namespace {

// The file size every request announces; a mirror that reports any other length is left out of the
// used list.
constexpr std::int32_t kSize = 5000;

// What one scripted mirror answers. The defaults make a mirror that passes every check: its ping
// is answered in 10 ms, it reports kSize and its network is not full.
struct MirrorScript {
    PingOutcome ping = PingOutcome::Answered;
    std::uint32_t roundTrip = 10;
    std::int64_t length = kSize;
    bool notFull = true;
};

// The selector asks it from several threads at once.
class ScriptedProbe final : public IMirrorProbe {
public:
    // Looked up with at(), so a URL asked about without a script throws std::out_of_range rather
    // than passing with default answers.
    std::map<std::string, MirrorScript> scripts;  // written before the check only
    // Runs inside every ping, before its answer (set before the check only).
    std::function<void(const std::string&)> duringPing;

    // The question is recorded before duringPing runs, so a ping that the hook holds or cancels
    // still shows in Pinged.
    PingOutcome Ping(const std::string& url, std::uint32_t& roundTripMs) override {
        Note(pinged_, url);
        if (duringPing) {
            duringPing(url);
        }
        const MirrorScript& s = scripts.at(url);
        roundTripMs = s.roundTrip;
        return s.ping;
    }
    std::int64_t FileLength(const std::string& url) override {
        Note(sized_, url);
        return scripts.at(url).length;
    }
    // Not recorded: the tests only count pings and length queries.
    bool NetworkNotFull(const std::string& url) override { return scripts.at(url).notFull; }

    // Returns a copy taken under the lock, so a test can read it while pings on other threads are
    // still adding to the list.
    std::vector<std::string> Pinged() const {
        std::lock_guard lock(mutex_);
        return pinged_;
    }
    std::vector<std::string> Sized() const {
        std::lock_guard lock(mutex_);
        return sized_;
    }
    void ForgetQuestions() {
        std::lock_guard lock(mutex_);
        pinged_.clear();
        sized_.clear();
    }

private:
    void Note(std::vector<std::string>& list, const std::string& url) {
        std::lock_guard lock(mutex_);
        list.push_back(url);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> pinged_;
    std::vector<std::string> sized_;
};

// Gives each regular mirror its own host, m<n>.example.org, so selections can be compared by URL.
std::string Url(int n) {
    return "http://m" + std::to_string(n) + ".example.org/download/f";
}
const std::string kFallbackUrl = "http://main.download.example.com/download/f";

class MirrorSelectorTest : public ::testing::Test {
protected:
    // pingTimeLimitMs is also the pingTime recorded for a mirror whose ping could not be sent, as
    // the NotPermitted test expects (2000).
    MirrorSelectorTest() {
        config_.fallbackCdnSuffix = ".cdn.example.net";
        config_.fallbackCdnPrefix = "cdn-dl.";
        config_.fallbackMainHost = "download.example.com";
        config_.pingTimeLimitMs = 2000;
    }

    // Fills manifest slots in call order, so selection.all[i] is the i-th added URL. Tests that
    // run several cases reset slots_ and request_ themselves; old scripts remain, but each URL is
    // scripted again.
    void Add(const std::string& url, const MirrorScript& script = {}) {
        UrlCfg& slot = request_.mirrors[slots_++];
        slot.url = url;
        slot.usable = true;
        probe_.scripts[url] = script;
    }

    // Sets the expected size on every call and passes no cancel check. The cancellation test
    // builds its own MirrorSelector to supply one.
    MirrorSelection Select() {
        request_.size = kSize;
        return MirrorSelector(config_, probe_).Select(request_, nullptr);
    }

    static std::vector<std::string> UrlsOf(const std::vector<UrlCfg>& mirrors) {
        std::vector<std::string> urls;
        for (const UrlCfg& m : mirrors) {
            urls.push_back(m.url);
        }
        return urls;
    }

    DownloadConfig config_;
    ScriptedProbe probe_;
    DownloadRequest request_;
    int slots_ = 0;
    LogCapture log_;
};

TEST_F(MirrorSelectorTest, SixAnsweringMirrorsAndAFallbackGiveTheFiveFastestInStableOrder) {
    Add(Url(0), {PingOutcome::Answered, 30});
    Add(Url(1), {PingOutcome::Answered, 10});
    Add(Url(2), {PingOutcome::Answered, 20});
    Add(Url(3), {PingOutcome::Answered, 10});  // ties with m1: manifest order kept
    Add(Url(4), {PingOutcome::Answered, 50});
    Add(Url(5), {PingOutcome::Answered, 40});
    Add(kFallbackUrl);
    const MirrorSelection selection = Select();
    // Round trips of 30, 10, 20, 10, 50 and 40 sort to m1 and m3 at 10, then m2, m0 and m5. m4 at
    // 50 ms is sixth and falls to the cut of five. With five regular mirrors, the fallback stays
    // out of used even though it is usable.
    EXPECT_EQ(UrlsOf(selection.used), (std::vector<std::string>{Url(1), Url(3), Url(2), Url(0), Url(5)}));
    EXPECT_EQ(selection.connectionsPerMirror, 2);
    EXPECT_TRUE(selection.fallback.usable);
    EXPECT_EQ(selection.fallback.host, ".cdn.example.net");
    EXPECT_EQ(probe_.Pinged().size(), 6u) << "the fallback is never pinged";
    // all keeps every manifest slot in slot order, including slots never filled.
    ASSERT_EQ(selection.all.size(), static_cast<std::size_t>(kMaxMirrors));
    EXPECT_EQ(selection.all[6].url, kFallbackUrl);
    EXPECT_FALSE(selection.all[7].usable) << "empty slots are listed too";
}

TEST_F(MirrorSelectorTest, MirrorsFailingAnyCheckAreLeftOutButListed) {
    Add(Url(0), {PingOutcome::NoAnswer, 0});
    Add(Url(1), {PingOutcome::Answered, 5, kSize + 1});
    Add(Url(2), {PingOutcome::Answered, 5, -1});
    Add(Url(3), {PingOutcome::Answered, 5, kSize, false});
    Add(Url(4), {PingOutcome::Answered, 7});
    Add(Url(5), {PingOutcome::Answered, 9});
    Add(Url(6), {PingOutcome::Answered, 8});
    const MirrorSelection selection = Select();
    // Only m4, m6 and m5 remain, ordered by round trips of 7, 8 and 9. m0 gave no answer, m1 and
    // m2 report lengths of kSize + 1 and -1, and m3 reports a full network despite its 5 ms round
    // trip.
    EXPECT_EQ(UrlsOf(selection.used), (std::vector<std::string>{Url(4), Url(6), Url(5)}));
    EXPECT_FALSE(selection.all[0].pingAnswered);
    EXPECT_FALSE(selection.all[0].usable);
    EXPECT_EQ(selection.all[1].reportedSize, kSize + 1);
    EXPECT_EQ(selection.all[1].expectedSize, kSize);
    EXPECT_FALSE(selection.all[1].usable);
    EXPECT_FALSE(selection.all[2].usable);
    EXPECT_TRUE(selection.all[3].usable) << "its size fits; only its network is full";
    EXPECT_FALSE(selection.all[3].networkNotFull);
    // The host field holds the host name alone, without scheme or path.
    EXPECT_EQ(selection.all[4].host, "m4.example.org");
}

TEST_F(MirrorSelectorTest, OneOrTwoMirrorsAreToppedUpWithTheFallback) {
    // Each pass rebuilds the manifest: 1 or 2 answering mirrors, one silent mirror, then a CDN
    // fallback URL. The fallback joins used after the answering ones, and each mirror keeps 2
    // connections.
    for (const int regular : {1, 2}) {
        slots_ = 0;
        request_ = DownloadRequest{};
        for (int i = 0; i < regular; ++i) {
            Add(Url(i));
        }
        Add(Url(8), {PingOutcome::NoAnswer});
        Add("http://eu.cdn.example.net/download/f");
        const MirrorSelection selection = Select();
        ASSERT_EQ(selection.used.size(), static_cast<std::size_t>(regular + 1)) << regular;
        EXPECT_EQ(selection.used.back().url, "http://eu.cdn.example.net/download/f") << "the fallback goes last";
        EXPECT_EQ(selection.connectionsPerMirror, 2);
    }
    EXPECT_TRUE(log_.Contains("Download_CheckDownload: Add Ama now.\n"));
}

TEST_F(MirrorSelectorTest, FallbackAloneCarriesTheDownloadWithFiveConnections) {
    Add(Url(0), {PingOutcome::NoAnswer});
    Add(kFallbackUrl);
    const MirrorSelection selection = Select();
    EXPECT_EQ(UrlsOf(selection.used), std::vector<std::string>{kFallbackUrl});
    EXPECT_EQ(selection.connectionsPerMirror, 5);
    EXPECT_TRUE(log_.Contains("Download_CheckDownload: Using Ama now.\n"));
}

TEST_F(MirrorSelectorTest, NothingUsableAndNoFallbackLeavesNoMirror) {
    Add(Url(0), {PingOutcome::NoAnswer});
    Add(kFallbackUrl, {PingOutcome::Answered, 1, kSize - 1});  // the fallback serves another file
    // The only fallback URL reports kSize - 1, so it is not usable. With m0 silent, no source is
    // left at all.
    const MirrorSelection selection = Select();
    EXPECT_TRUE(selection.used.empty());
    EXPECT_FALSE(selection.fallback.usable);
    EXPECT_TRUE(log_.Contains("Download_CheckDownload: ERROR : con't find Ama now.\n"));
}

TEST_F(MirrorSelectorTest, WithoutIcmpSocketsMirrorsAreJudgedByTheirOtherChecks) {
    Add(Url(0), {PingOutcome::NotPermitted});
    Add(Url(1), {PingOutcome::Answered, 1500});
    Add(Url(2), {PingOutcome::NotPermitted, 0, kSize + 1});
    Add(Url(3), {PingOutcome::NotPermitted});
    // m0 and m3 could not be pinged but pass their length and network checks, so they are kept. m2
    // is still dropped for its size. They are recorded as unanswered, with pingTime set to
    // pingTimeLimitMs.
    const MirrorSelection selection = Select();
    EXPECT_EQ(UrlsOf(selection.used), (std::vector<std::string>{Url(1), Url(0), Url(3)}))
        << "unmeasured mirrors rank after measured ones, in manifest order";
    EXPECT_FALSE(selection.all[0].pingAnswered);
    EXPECT_EQ(selection.all[0].pingTime, 2000u);
}

TEST_F(MirrorSelectorTest, ASecondFallbackUrlIsNeitherTheFallbackNorARegularMirror) {
    Add(Url(0));
    Add(Url(1));
    Add(Url(2));
    Add(kFallbackUrl);
    Add("http://eu.cdn.example.net/download/f");
    // Four URLs are pinged besides the fallback, the eu CDN URL among them, yet that URL does not
    // appear in used. Three regular mirrors are enough that the fallback is not added either.
    const MirrorSelection selection = Select();
    EXPECT_EQ(UrlsOf(selection.used), (std::vector<std::string>{Url(0), Url(1), Url(2)}));
    EXPECT_EQ(selection.fallback.url, kFallbackUrl);
    EXPECT_EQ(probe_.Pinged().size(), 4u) << "the second fallback URL is examined like a regular one";
}

TEST_F(MirrorSelectorTest, TheFirstFallbackUrlWhoseSizeFitsIsTheFallback) {
    Add(Url(0));
    Add(kFallbackUrl, {PingOutcome::Answered, 1, kSize - 1});  // serves another file
    Add("http://eu.cdn.example.net/download/f");
    Add("http://us.cdn.example.net/download/f");
    // kFallbackUrl reports kSize - 1 and is passed over. The eu URL becomes the fallback instead,
    // is not pinged, and is added after the single regular mirror. The us URL is pinged once but
    // not used.
    const MirrorSelection selection = Select();
    EXPECT_EQ(selection.fallback.url, "http://eu.cdn.example.net/download/f");
    EXPECT_EQ(UrlsOf(selection.used), (std::vector<std::string>{Url(0), "http://eu.cdn.example.net/download/f"}));
    const std::vector<std::string> pinged = probe_.Pinged();
    EXPECT_EQ(std::count(pinged.begin(), pinged.end(), "http://us.cdn.example.net/download/f"), 1)
        << "a fallback URL after the fallback is examined like a regular one";
    EXPECT_EQ(std::count(pinged.begin(), pinged.end(), "http://eu.cdn.example.net/download/f"), 0);
}

// Each mirror's questions wait for its own answers only: a check of five
// mirrors whose pings each take a while lasts one ping, not five.
TEST_F(MirrorSelectorTest, MirrorsAreExaminedAtTheSameTime) {
    constexpr int kMirrors = 5;
    for (int i = 0; i < kMirrors; ++i) {
        Add(Url(i), {PingOutcome::Answered, static_cast<std::uint32_t>(10 + i)});
    }
    std::mutex mutex;
    std::condition_variable allIn;
    int inside = 0;
    std::atomic<int> metTheOthers{0};
    // Acts as a barrier in every ping: each call waits up to 5 s until all five are inside at
    // once. Only pings running together can all meet. One after another, the first would time out
    // alone and metTheOthers would stay below 5.
    probe_.duringPing = [&](const std::string&) {
        std::unique_lock lock(mutex);
        ++inside;
        allIn.notify_all();
        // Serially, each ping would wait here alone until its bound.
        if (allIn.wait_for(lock, std::chrono::seconds(5), [&] { return inside == kMirrors; })) {
            ++metTheOthers;
        }
    };
    const MirrorSelection selection = Select();
    EXPECT_EQ(metTheOthers.load(), kMirrors) << "every ping was under way while the others were";
    EXPECT_EQ(UrlsOf(selection.used), (std::vector<std::string>{Url(0), Url(1), Url(2), Url(3), Url(4)}))
        << "ranked by round trip, as a check one after another would";
}

TEST_F(MirrorSelectorTest, ACancelledCheckAsksNoMoreAndEndsWithNoMirror) {
    const struct {
        const char* name;
        bool beforeTheCheck;  // else: during the first mirror's ping
    } cases[] = {{"cancelled before the check", true}, {"cancelled during a ping", false}};
    // Both cases reuse the fixture, so recorded questions, slots and the request are reset.
    // request_.size is set directly because Select() is bypassed here in order to pass a cancel
    // check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe_.ForgetQuestions();
        slots_ = 0;
        request_ = DownloadRequest{};
        Add(Url(0));
        Add(Url(1));
        Add(kFallbackUrl);
        request_.size = kSize;
        std::atomic<bool> cancel{c.beforeTheCheck};
        // The flag is set while m0's ping is in progress, and the test then expects no length
        // query for m0 and an empty used list.
        probe_.duringPing = [&cancel](const std::string& url) {
            if (url == Url(0)) {
                cancel = true;
            }
        };
        const MirrorSelection selection =
            MirrorSelector(config_, probe_).Select(request_, [&cancel] { return cancel.load(); });
        EXPECT_TRUE(selection.used.empty());
        const std::vector<std::string> sized = probe_.Sized();
        EXPECT_EQ(std::count(sized.begin(), sized.end(), Url(0)), 0) << "no question after the cancel";
        if (c.beforeTheCheck) {
            EXPECT_TRUE(probe_.Pinged().empty());
            EXPECT_TRUE(sized.empty());
        }
    }
}

TEST(MirrorProbeRules, ReachabilityPageSaysNotFullOnlyWithAtLeastTwoCharactersStartingWithOne) {
    const struct {
        const char* body;
        bool notFull;
    } cases[] = {{"1", false}, {"1\n", true}, {"10", true}, {"0\n", false}, {"", false}, {"error", false}};
    // A lone 1 is too short. 1 followed by a newline, and 10, both pass. A body starting with 0,
    // an empty body and "error" all fail.
    for (const auto& c : cases) {
        EXPECT_EQ(MirrorProbe::PageSaysNotFull(c.body), c.notFull) << '"' << c.body << '"';
    }
}

}  // namespace
