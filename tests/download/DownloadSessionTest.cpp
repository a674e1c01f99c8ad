// The session's dispatcher wake across starts.
#include "download/DownloadSession.h"

#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
