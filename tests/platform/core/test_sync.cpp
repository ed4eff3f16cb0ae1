/*
 * Exercises events, named mutexes and the waits on them, using real threads. Worker threads wait
 * on an object and pass what they saw back through their exit code, which the test reads once the
 * thread has ended. Short waits that are expected to time out show that a thread is still blocked,
 * while INFINITE waits collect threads that must finish. The mutex tests share an object by
 * opening the same name in each thread, not by passing it along.
 */
#include "platform/core/sync.h"
#include "platform/core/thread.h"

#include <gtest/gtest.h>

namespace {

// Starts a thread that waits for the event and ends.
CWinThread StartWaiter(const CEvent& event) {
    CWinThread thread;
    // The lambda holds a copy of the event, which refers to the same underlying event. The thread
    // may begin waiting after the caller signals; that is harmless, as a signal stays set until it
    // is taken or reset.
    EXPECT_TRUE(thread.Create([event] { return event.Wait(INFINITE) == WAIT_OBJECT_0 ? 1u : 0u; }));
    return thread;
}

// Waits until one of the two threads has ended; the index of the one that did.
int FirstToEnd(const CWinThread& a, const CWinThread& b) {
    // Alternates short waits, as either thread may be released first. It does not return until one
    // of them ends, so callers must have signalled the event.
    for (;;) {
        if (a.Wait(1) == WAIT_OBJECT_0) {
            return 0;
        }
        if (b.Wait(1) == WAIT_OBJECT_0) {
            return 1;
        }
    }
}

TEST(Sync, AnUnsignalledEventTimesOut) {
    for (bool manual : {false, true}) {
        CEvent event(manual);
        EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
        EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    }
}

TEST(Sync, AManualResetEventReleasesEveryWaiterAndStaysSetUntilReset) {
    CEvent event(true);
    CWinThread a = StartWaiter(event);
    CWinThread b = StartWaiter(event);
    event.SetEvent();
    EXPECT_EQ(a.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(b.Wait(INFINITE), WAIT_OBJECT_0);
    // Two waits in a row succeed because waiting does not consume a manual-reset signal.
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    event.ResetEvent();
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);

    CEvent initiallySet(true, true);
    EXPECT_EQ(initiallySet.Wait(0), WAIT_OBJECT_0);
}

TEST(Sync, AnAutoResetEventReleasesOneWaiterPerSignal) {
    CEvent event(false);
    CWinThread waiters[2] = {StartWaiter(event), StartWaiter(event)};
    event.SetEvent();
    const int first = FirstToEnd(waiters[0], waiters[1]);
    // With two waiters, 1 - first is the index of the one still blocked: 0 gives 1, and 1 gives 0.
    const CWinThread& other = waiters[1 - first];
    EXPECT_EQ(other.Wait(50), WAIT_TIMEOUT); // no second signal yet: it must still wait
    event.SetEvent();
    EXPECT_EQ(other.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT); // each signal was taken
}

TEST(Sync, AnAutoResetSignalWithNobodyWaitingIsKeptForTheNextWait) {
    CEvent event(false);
    event.SetEvent();
    event.SetEvent(); // signals do not add up
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);

    CEvent copy = event; // the same event
    copy.SetEvent();
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
}

// The audio feeder's pattern: open the mutex by name, wait up to a limit, go on either way, release.
TEST(Sync, MutexesOfTheSameNameAreOneMutex) {
    CNamedMutex owner("ReadAud");
    // Held by the test's thread until the feeder has ended, so the feeder's limited wait has to
    // time out.
    ASSERT_EQ(owner.Wait(INFINITE), WAIT_OBJECT_0);

    CWinThread feeder;
    ASSERT_TRUE(feeder.Create([] {
        CNamedMutex mutex("ReadAud");
        UINT result = mutex.Wait(30) == WAIT_TIMEOUT ? 1u : 0u;
        result |= mutex.Release() ? 0u : 2u; // releasing what it did not obtain fails harmlessly
        CNamedMutex other("Other");
        // Adds 4 when a mutex of another name is free. With 1 for the timeout and 2 for the
        // refused release, full success gives 1 + 2 + 4 = 7.
        result |= other.Wait(0) == WAIT_OBJECT_0 && other.Release() ? 4u : 0u;
        return result;
    }));
    ASSERT_EQ(feeder.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    feeder.GetExitCode(&code);
    EXPECT_EQ(code, 7u);

    EXPECT_TRUE(owner.Release());
    CWinThread later;
    ASSERT_TRUE(later.Create([] {
        CNamedMutex mutex("ReadAud");
        return mutex.Wait(INFINITE) == WAIT_OBJECT_0 && mutex.Release() ? 1u : 0u;
    }));
    ASSERT_EQ(later.Wait(INFINITE), WAIT_OBJECT_0);
    later.GetExitCode(&code);
    EXPECT_EQ(code, 1u);
}

TEST(Sync, TheOwnerMayObtainTheMutexAgainAndMustReleaseEachTime) {
    CNamedMutex mutex("ReadAud");
    ASSERT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // The attempt runs in a thread of its own, because the owning thread would simply obtain the
    // mutex once more.
    auto othersCanTake = [] {
        CWinThread other;
        other.Create([] {
            CNamedMutex mutex("ReadAud");
            return mutex.Wait(0) == WAIT_OBJECT_0 && mutex.Release() ? 1u : 0u;
        });
        other.Wait(INFINITE);
        DWORD code = 0;
        other.GetExitCode(&code);
        return code == 1;
    };
    EXPECT_TRUE(mutex.Release());
    // Two waits were granted and one release made, so the mutex is still owned.
    EXPECT_FALSE(othersCanTake());
    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(othersCanTake());
    // Both waits are already paid back, so a third release has nothing to give up.
    EXPECT_FALSE(mutex.Release());
}

TEST(Sync, AWaiterGetsTheMutexWhenTheOwnerReleasesIt) {
    CNamedMutex mutex("ReadAud");
    ASSERT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    CWinThread waiter;
    ASSERT_TRUE(waiter.Create([] {
        CNamedMutex mutex("ReadAud");
        return mutex.Wait(INFINITE) == WAIT_OBJECT_0 && mutex.Release() ? 1u : 0u;
    }));
    // The timeout shows the waiter still blocked; the release that follows is what lets it finish.
    EXPECT_EQ(waiter.Wait(30), WAIT_TIMEOUT);
    EXPECT_TRUE(mutex.Release());
    ASSERT_EQ(waiter.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    waiter.GetExitCode(&code);
    EXPECT_EQ(code, 1u);
}

} // namespace
