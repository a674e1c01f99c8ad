// The session's dispatcher wake across starts, and how a start's owner ends
// it: a stop asked for by another thread, StopDownload's bounded wait, and the
// view the getters read without the lock.
#include "download/DownloadSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "download/DigestWorkers.h"
#include "download/EventOutbox.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(DownloadSession, TheStopOfAnEarlierStartDoesNotWakeTheNextStartsDispatcher) {
    EventOutbox events;
    DigestWorkers digests;
    DownloadSession session(events, digests);
    session.StopDownload();  // as every start does first, which wakes the old dispatcher
    {
        DownloadSession::Lock lock(session.mutex);
        session.ResetLocked("unused");
    }
    const Clock::time_point before = Clock::now();
    session.WaitForDispatcherWake(std::chrono::milliseconds(200));
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(150)) << "the first pass must wait for its interval";

    // A wake within the start still ends the wait at once.
    session.WakeDispatcher();
    const Clock::time_point woken = Clock::now();
    session.WaitForDispatcherWake(std::chrono::seconds(10));
    EXPECT_LT(Clock::now() - woken, std::chrono::seconds(5));
}

// A start as the engine makes it, with events recorded and one item that
// has a running transfer.
struct OpenStart {
    EventOutbox events;
    DigestWorkers digests;
    DownloadSession session{events, digests};
    std::mutex recordMutex;
    std::vector<std::int32_t> record;  // event numbers, in delivery order

    OpenStart() {
        events.SetNotify([this](std::int32_t event, std::int32_t, std::int32_t) {
            std::lock_guard lock(recordMutex);
            record.push_back(event);
            return 0;
        });
        DownloadSession::Lock lock(session.mutex);
        session.ResetLocked("unused");
        DownloadItem item;
        item.id = 0;
        item.end = 99;
        item.hasTransfer = true;
        session.items[0] = item;
        session.total = 100;
        session.PublishLocked();
    }

    std::vector<std::int32_t> Recorded() {
        std::lock_guard lock(recordMutex);
        return record;
    }
};

// The owner's step as the dispatcher thread takes it: applies a stop
// request until the start has ended, for at most a few seconds.
void RunOwner(DownloadSession& session, EventOutbox& events) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        bool ended = false;
        {
            DownloadSession::Lock lock(session.mutex);
            session.OwnLocked();
            ended = session.ApplyStopRequestLocked();
        }
        events.TryDeliver();
        if (ended) {
            return;
        }
        session.WaitForDispatcherWake(std::chrono::milliseconds(50));
    }
}

TEST(DownloadSession, AStopIsEndedByTheOwnerAndShownOnceStopDownloadReturns) {
    OpenStart start;
    {
        DownloadSession::Lock lock(start.session.mutex);
        start.session.HandOverLocked();  // as the launch does before the dispatcher starts
    }
    std::thread owner([&start] { RunOwner(start.session, start.events); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    start.session.StopDownload();
    // Checked before joining the owner: the stop's return alone must promise this.
    const std::shared_ptr<const EngineView> view = start.session.View();
    EXPECT_FALSE(start.session.running.load());
    EXPECT_EQ(view->outcome.status, DownloadStatus::Failed);
    EXPECT_EQ(view->info.bytesWritten, 0);
    EXPECT_EQ(view->info.totalSize, 0);
    ASSERT_EQ(view->info.items.size(), 1u);
    EXPECT_EQ(view->info.items.at(0).state, ItemState::StopByDispatch);
    EXPECT_EQ(start.Recorded(), (std::vector<std::int32_t>{kEventItemEnded, kEventFailed}))
        << "the item-ended and end events are delivered before StopDownload returns";
    owner.join();
    start.session.StopDownload();
    EXPECT_EQ(start.Recorded().size(), 2u) << "a stop after the end sends nothing";
}

TEST(DownloadSession, AFailureKeepsTheCountersAndAStopAfterItSendsNothing) {
    OpenStart start;
    {
        DownloadSession::Lock lock(start.session.mutex);
        start.session.written = 40;
        start.session.FailDownloadLocked(kDownloadExeError);  // the owner: a write failed
        start.session.FailDownloadLocked(kCheckHashError);    // a later end does nothing
        start.session.PublishLocked();  // as the owner's later steps do while its transfers end
    }
    start.events.Deliver();
    start.session.StopDownload();
    const std::shared_ptr<const EngineView> view = start.session.View();
    EXPECT_EQ(view->outcome.status, DownloadStatus::Failed);
    EXPECT_EQ(view->outcome.error, kDownloadExeError);
    EXPECT_EQ(view->info.bytesWritten, 40) << "a failure keeps the counters, only a stop clears them";
    EXPECT_EQ(view->info.items.at(0).state, ItemState::StopByDispatch) << "cut short by the end";
    EXPECT_EQ(start.Recorded(), (std::vector<std::int32_t>{kEventItemEnded, kEventFailed}));
}

TEST(DownloadSession, StopOnTheOwnersOwnThreadEndsAtOnceAndAStopNobodyAnswersReturnsAfterItsBound) {
    {
        OpenStart start;  // ResetLocked made this thread the owner, as a start on the caller's thread does
        const Clock::time_point before = Clock::now();
        start.session.StopDownload();
        EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(DownloadSession::kStopWaitMs / 2));
        EXPECT_EQ(start.session.View()->outcome.status, DownloadStatus::Failed);
        EXPECT_EQ(start.Recorded(), (std::vector<std::int32_t>{kEventItemEnded, kEventFailed}));
    }
    OpenStart start;
    {
        DownloadSession::Lock lock(start.session.mutex);
        start.session.HandOverLocked();  // to a thread that never comes
    }
    const Clock::time_point before = Clock::now();
    start.session.StopDownload();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(DownloadSession::kStopWaitMs + 2000));
    EXPECT_FALSE(start.session.running.load());
    // The next owner applies the stop as its first act.
    RunOwner(start.session, start.events);
    EXPECT_EQ(start.session.View()->outcome.status, DownloadStatus::Failed);
    EXPECT_EQ(start.Recorded(), (std::vector<std::int32_t>{kEventItemEnded, kEventFailed}));
}

TEST(DownloadSession, TheViewIsReadWithoutTheLockAndOnlyChangesWhenPublished) {
    OpenStart start;
    DownloadSession::Lock lock(start.session.mutex);
    start.session.written = 60;
    start.session.outcome.error = kRepairFailError;
    // Read from another thread while this one holds the lock: it must not wait for it.
    auto read = std::async(std::launch::async, [&start] { return start.session.View(); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the view waited for the lock";
    const std::shared_ptr<const EngineView> before = read.get();
    EXPECT_EQ(before->info.bytesWritten, 0);
    EXPECT_EQ(before->outcome.error, kNoError);
    start.session.PublishLocked();
    EXPECT_EQ(start.session.View()->info.bytesWritten, 60);
    EXPECT_EQ(start.session.View()->outcome.error, kRepairFailError);
    EXPECT_EQ(before->info.bytesWritten, 0) << "a published view never changes";
}

}  // namespace
