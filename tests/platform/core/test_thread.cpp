/*
 * Runs real threads through CWinThread and checks their start, suspension, waiting, exit codes,
 * message queues and handle lifetime. Create takes the function, whose return value becomes the
 * exit code; until the thread ends the code reads STILL_ACTIVE, so tests wait before they compare
 * it. Events, rather than sleeps, hold a thread at a known point, and copies of a CEvent refer to
 * the same event, which lets a thread capture one by value. Where a thread may outlive its handle,
 * what it uses is captured by value or shared pointer.
 */
#include "platform/core/message_queue.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Sets an event when destroyed: tells a test that a thread has let go of what its function captured.
struct SignalOnDestroy {
    CEvent event{true};
    ~SignalOnDestroy() { event.SetEvent(); }
};

TEST(Thread, SuspendedThreadRunsOnlyAfterResumeAndReportsItsExitCode) {
    std::atomic<bool> ran{false};
    CWinThread thread;
    ASSERT_TRUE(thread.Create(
        [&] {
            ran = true;
            return 7u;
        },
        CREATE_SUSPENDED));
    EXPECT_NE(thread.GetThreadId(), 0u);

    DWORD code = 0;
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // A wait of zero only polls: a suspended thread counts as not ended, so this times out at
    // once.
    EXPECT_EQ(thread.Wait(0), WAIT_TIMEOUT);
    EXPECT_FALSE(ran);

    // ResumeThread returns the suspend count from before the call: 1 for the suspended thread,
    // then 0 because it was already released.
    EXPECT_EQ(thread.ResumeThread(), 1u);
    EXPECT_EQ(thread.ResumeThread(), 0u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 7u);
}

TEST(Thread, WaitTimesOutWhileTheThreadRunsAndSucceedsOnceItEnds) {
    CEvent release(true);
    CWinThread thread;
    ASSERT_TRUE(thread.Create([release] {
        release.Wait(INFINITE);
        return 3u;
    }));
    // The thread is blocked on the event until SetEvent below, so this timeout does not depend on
    // how fast the machine is.
    EXPECT_EQ(thread.Wait(20), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, STILL_ACTIVE);

    release.SetEvent();
    EXPECT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 3u);
}

// A message posted right after the start must not be lost, whether or not the thread already runs:
// its queue exists before its first instruction.
TEST(Thread, MessagePostedRightAfterCreateReachesTheThread) {
    for (UINT flags : {0u, CREATE_SUSPENDED}) {
        SCOPED_TRACE(flags);
        CWinThread thread;
        ASSERT_TRUE(thread.Create(
            [] {
                MSG msg;
                // The exit code carries the message back to the test: WM_USER + 5 plus the wParam
                // of 10 gives WM_USER + 15. A result of 0 would mean that GetMessage had returned
                // zero.
                return GetMessage(&msg, 0, 0) ? static_cast<UINT>(msg.message + msg.wParam) : 0u;
            },
            flags));
        // In the suspended round the post certainly comes before the function runs; in the other
        // round either may come first.
        ASSERT_TRUE(PostThreadMessage(thread.GetThreadId(), WM_USER + 5, 10, 0));
        // For the thread started without the flag there is nothing to resume, and the call changes
        // nothing.
        thread.ResumeThread();
        ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(thread.GetExitCode(&code));
        EXPECT_EQ(code, WM_USER + 15);
    }
}

TEST(Thread, AThreadSeesItsOwnIdAndPostsToItFailOnceItHasEnded) {
    CWinThread first;
    CWinThread second;
    ASSERT_TRUE(first.Create([] { return static_cast<UINT>(GetCurrentThreadId()); }));
    ASSERT_TRUE(second.Create([] { return 0u; }));
    EXPECT_NE(first.GetThreadId(), second.GetThreadId());
    EXPECT_NE(first.GetThreadId(), GetCurrentThreadId());

    ASSERT_EQ(first.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(first.GetExitCode(&code));
    // The thread returned the id it saw itself, and the handle still reports that id after the
    // thread has ended.
    EXPECT_EQ(code, first.GetThreadId());
    EXPECT_FALSE(PostThreadMessage(first.GetThreadId(), WM_USER, 0, 0));
}

// The handle may go while the thread runs: the thread keeps its own state and ends normally.
TEST(Thread, DestroyingTheHandleOfARunningThreadLeavesTheThreadRunning) {
    CEvent release(true);
    CEvent finished(true);
    auto data = std::make_shared<int>(41);
    ThreadId id = 0;
    {
        CWinThread thread;
        ASSERT_TRUE(thread.Create([release, finished, data] {
            release.Wait(INFINITE);
            ++*data;
            finished.SetEvent();
            return 0u;
        }));
        // The id has to be taken while the handle exists, as the post below has no other way to
        // name the thread.
        id = thread.GetThreadId();
    }
    EXPECT_TRUE(PostThreadMessage(id, WM_USER, 0, 0)); // still alive, queue and all
    release.SetEvent();
    // The event is set after the increment, so once this wait returns the new value of 42 can be
    // read.
    ASSERT_EQ(finished.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(*data, 42);
}

TEST(Thread, ASuspendedThreadWhoseHandleGoesNeverRunsItsFunction) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto guard = std::make_shared<SignalOnDestroy>();
    // This copy keeps the event usable after the guard holding the original is destroyed.
    CEvent released = guard->event;
    {
        CWinThread thread;
        ASSERT_TRUE(thread.Create(
            [ran, guard] {
                *ran = true;
                return 0u;
            },
            CREATE_SUSPENDED));
        // Drops the test's own reference, so that the guard's destructor runs when the thread's
        // function object is released and not before.
        guard.reset();
    }
    // Waiting first gives the check of the flag its meaning: once the captures are gone, the
    // function can no longer run.
    ASSERT_EQ(released.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(*ran);
}

TEST(Thread, AnExceptionEndsTheThreadWithItsOwnExitCode) {
    CWinThread thread;
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    // The exception must be caught on the thread itself, since one that escapes a thread function
    // terminates the whole process.
    ASSERT_TRUE(thread.Create([]() -> UINT { throw std::runtime_error("worker failed"); }));
    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, kThreadExceptionExitCode);
}

UINT ReturnParameter(void* param) {
    // The pointer leads to a local variable of the test, which therefore waits for the thread
    // before it returns.
    return *static_cast<UINT*>(param);
}

TEST(Thread, AfxBeginThreadPassesTheParameterAndHonoursCreateSuspended) {
    UINT value = 1284;
    std::unique_ptr<CWinThread> thread = AfxBeginThread(ReturnParameter, &value, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->Wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(thread->ResumeThread(), 1u);
    ASSERT_EQ(thread->Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(thread->GetExitCode(&code));
    EXPECT_EQ(code, 1284u);

    EXPECT_EQ(AfxBeginThread(nullptr, &value), nullptr);
}

TEST(Thread, MainWindowSetBeforeResumeIsSeenOnTheThread) {
    CWinThread thread;
    ASSERT_TRUE(thread.Create([] { return static_cast<UINT>(GetThreadMainWindow()); }, CREATE_SUSPENDED));
    // Set while the thread is suspended, so the function cannot read the value too early.
    thread.SetMainWindow(17);
    EXPECT_EQ(thread.GetMainWindow(), 17);
    thread.ResumeThread();
    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 17u);
    // The main window belongs to one thread: the 17 given to the worker does not appear on the
    // test's own thread.
    EXPECT_EQ(GetThreadMainWindow(), 0);
}

TEST(Thread, AHandleWithoutAThreadFailsEveryCall) {
    CWinThread thread;
    DWORD code = 0;
    EXPECT_FALSE(thread.IsValid());
    EXPECT_EQ(thread.Wait(0), WAIT_FAILED);
    // Failure is all ones and not 0, because 0 is a valid answer for a thread that was not
    // suspended.
    EXPECT_EQ(thread.ResumeThread(), 0xFFFFFFFFu);
    EXPECT_FALSE(thread.GetExitCode(&code));
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_FALSE(thread.Create(nullptr));

    ASSERT_TRUE(thread.Create([] { return 0u; }));
    // A handle takes one thread only, so a second Create is refused whether or not the first
    // thread has already ended.
    EXPECT_FALSE(thread.Create([] { return 1u; }));
    // Moving hands the thread over: the source becomes an empty handle again, and the new one can
    // wait for the thread.
    CWinThread moved(std::move(thread));
    EXPECT_FALSE(thread.IsValid());
    EXPECT_EQ(moved.Wait(INFINITE), WAIT_OBJECT_0);
}

} // namespace
