#include "platform/core/frame_timer.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

TEST(FrameTimer, APeriodicTimerCallsBackOnItsOwnThreadUntilKilled) {
    std::atomic<int> calls{0};
    std::atomic<bool> onCallerThread{false};
    const std::thread::id caller = std::this_thread::get_id();
    CEvent fifth(true);
    CFrameTimer timer;
    ASSERT_TRUE(timer.Start(1, [&] {
        onCallerThread = onCallerThread || std::this_thread::get_id() == caller;
        if (++calls == 5) {
            fifth.SetEvent();
        }
    }));
    EXPECT_TRUE(timer.IsActive());
    ASSERT_EQ(fifth.Wait(INFINITE), WAIT_OBJECT_0);
    timer.Kill();
    EXPECT_FALSE(timer.IsActive());
    const int afterKill = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, afterKill); // no callback starts after Kill has returned
    EXPECT_FALSE(onCallerThread);
}

// The playback callbacks kill their own timer at the end of a recording.
TEST(FrameTimer, KillingFromInsideTheCallbackEndsTheTimerWithoutLockingUp) {
    std::atomic<int> calls{0};
    CEvent killed(true);
    CFrameTimer timer;
    ASSERT_TRUE(timer.Start(1, [&] {
        if (++calls == 3) {
            timer.Kill();
            killed.SetEvent();
        }
    }));
    ASSERT_EQ(killed.Wait(INFINITE), WAIT_OBJECT_0);
    timer.Kill(); // waits until the timer thread has really ended
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(timer.IsActive());
}

// A callback that has stopped its own timer at the end of a recording still finishes its tick; a
// kill from another thread in the meantime returns only once it has (the kill's observer lets it
// go on just as the killer starts to wait).
TEST(FrameTimer, AKillWaitsForACallbackThatKilledItsOwnTimer) {
    CEvent selfKilled(true);
    CEvent goOn(true);
    std::atomic<bool> finished{false};
    CFrameTimer timer;
    ASSERT_TRUE(timer.Start(1, [&] {
        if (finished) {
            return;
        }
        timer.Kill();
        selfKilled.SetEvent();
        goOn.Wait(INFINITE);
        finished = true;
    }));
    ASSERT_EQ(selfKilled.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(timer.IsActive());
    std::atomic<int> observed{0};
    SetFrameTimerKillObserver([&] {
        ++observed;
        goOn.SetEvent();
    });
    timer.Kill();
    SetFrameTimerKillObserver(nullptr);
    EXPECT_TRUE(finished);
    EXPECT_EQ(observed, 1);
    // A timer that has ended is not waited for again.
    timer.Kill();
    EXPECT_EQ(observed, 1);
}

TEST(FrameTimer, TimeKillEventFromInsideItsCallbackEndsTheTimer) {
    std::atomic<int> calls{0};
    std::atomic<UINT> seenId{0};
    CEvent killed(true);
    const UINT id = timeSetEvent(
        1,
        [&](UINT timerId) {
            seenId = timerId;
            if (++calls == 3) {
                EXPECT_TRUE(timeKillEvent(timerId));
                killed.SetEvent();
            }
        },
        TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(killed.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(seenId, id);
    EXPECT_FALSE(timeKillEvent(id)); // already gone
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 3);
}

// Commands kill the timer and then touch the data the callback uses: the kill must wait.
TEST(FrameTimer, KillFromAnotherThreadWaitsForTheRunningCallback) {
    CEvent entered(true);
    CEvent release(true);
    std::atomic<bool> callbackDone{false};
    std::atomic<int> calls{0};
    const UINT id = timeSetEvent(
        2,
        [&](UINT) {
            if (++calls == 1) {
                entered.SetEvent();
                release.Wait(INFINITE);
                callbackDone = true;
            }
        },
        TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(entered.Wait(INFINITE), WAIT_OBJECT_0);

    CWinThread killer;
    ASSERT_TRUE(killer.Create([&] {
        const bool killedIt = timeKillEvent(id);
        return killedIt && callbackDone ? 1u : 0u;
    }));
    EXPECT_EQ(killer.Wait(50), WAIT_TIMEOUT); // the callback is held, so the kill cannot return
    release.SetEvent();
    ASSERT_EQ(killer.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    killer.GetExitCode(&code);
    EXPECT_EQ(code, 1u);
}

TEST(FrameTimer, AOneShotTimerFiresOnce) {
    std::atomic<int> calls{0};
    CEvent fired(true);
    CFrameTimer timer;
    ASSERT_TRUE(timer.Start(
        5,
        [&] {
            ++calls;
            fired.SetEvent();
        },
        TIME_ONESHOT));
    ASSERT_EQ(fired.Wait(INFINITE), WAIT_OBJECT_0);
    timer.Kill();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(timer.IsActive());

    // It can be started again.
    fired.ResetEvent();
    ASSERT_TRUE(timer.Start(
        1,
        [&] {
            ++calls;
            fired.SetEvent();
        },
        TIME_ONESHOT));
    ASSERT_EQ(fired.Wait(INFINITE), WAIT_OBJECT_0);
    timer.Kill();
    EXPECT_EQ(calls, 2);
}

TEST(FrameTimer, AOneShotTimeSetEventIsGoneOnceItHasFired) {
    std::atomic<int> calls{0};
    CEvent fired(true);
    const UINT id = timeSetEvent(
        1,
        [&](UINT) {
            ++calls;
            fired.SetEvent();
        },
        TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(fired.Wait(INFINITE), WAIT_OBJECT_0);
    timeKillEvent(id); // true only when it raced the timer's own end; it then waits for it
    EXPECT_FALSE(timeKillEvent(id));
    EXPECT_EQ(calls, 1);
}

TEST(FrameTimer, ACallbackThatOverrunsItsPeriodNeverRunsTwiceAtOnce) {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> calls{0};
    CEvent enough(true);
    CFrameTimer timer;
    ASSERT_TRUE(timer.Start(1, [&] {
        if (++inside > 1) {
            ++overlaps;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        --inside;
        if (++calls == 5) {
            enough.SetEvent();
        }
    }));
    ASSERT_EQ(enough.Wait(INFINITE), WAIT_OBJECT_0);
    timer.Kill();
    EXPECT_EQ(overlaps, 0);
}

// After a kill from another thread, the callback and what it captured are gone.
TEST(FrameTimer, KillAndDestructionReleaseTheCallback) {
    auto captured = std::make_shared<int>(0);
    CEvent first(true);
    {
        CFrameTimer timer;
        ASSERT_TRUE(timer.Start(1, [captured, &first] { first.SetEvent(); }));
        EXPECT_EQ(captured.use_count(), 2);
        ASSERT_EQ(first.Wait(INFINITE), WAIT_OBJECT_0);
    }
    EXPECT_EQ(captured.use_count(), 1);

    const UINT id = timeSetEvent(
        1, [captured](UINT) {}, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(timeKillEvent(id));
    EXPECT_EQ(captured.use_count(), 1);
}

TEST(FrameTimer, InvalidRequestsAreRefused) {
    CFrameTimer timer;
    EXPECT_FALSE(timer.Start(0, [] {}));
    EXPECT_FALSE(timer.Start(1, nullptr));
    EXPECT_FALSE(timer.IsActive());
    timer.Kill(); // nothing to kill

    ASSERT_TRUE(timer.Start(50, [] {}));
    EXPECT_FALSE(timer.Start(50, [] {})); // already running
    timer.Kill();

    EXPECT_EQ(timeSetEvent(
                  0, [](UINT) {}, TIME_PERIODIC),
              0u);
    EXPECT_EQ(timeSetEvent(1, nullptr, TIME_PERIODIC), 0u);
    EXPECT_FALSE(timeKillEvent(0));
    EXPECT_FALSE(timeKillEvent(987654));
}

} // namespace
