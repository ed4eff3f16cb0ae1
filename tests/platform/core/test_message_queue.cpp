/*
 * Exercises the per-thread message queue by posting to thread ids and reading back with
 * PeekMessage, GetMessage, PollCancelMessage and WaitForThreadMessage. Many tests post to their
 * own thread, which is then both sender and receiver, so no timing is involved; others start a
 * second thread and line up with it through an event or by waiting for its end. Tests run on the
 * same thread share one queue, so a passing test leaves it empty, often through DrainMessages,
 * before the next one starts.
 */
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Empties the calling thread's queue and gives the message numbers in the order they came out. The
// range 0, 0 sets no filter, and PeekMessage returns false on an empty queue, so the loop ends
// without blocking, where GetMessage would wait.
std::vector<UINT> DrainMessages() {
    std::vector<UINT> numbers;
    MSG msg;
    while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
        numbers.push_back(msg.message);
    }
    return numbers;
}

TEST(MessageQueue, PeekWithoutRemovingKeepsTheMessageAndRemovingTakesItInOrder) {
    const ThreadId self = GetCurrentThreadId();
    ASSERT_NE(self, 0u);
    EXPECT_EQ(GetCurrentThreadId(), self);
    ASSERT_TRUE(PostThreadMessage(self, WM_USER + 1, 11, -1));
    ASSERT_TRUE(PostThreadMessage(self, WM_USER + 2, 22, -2));

    MSG msg;
    // Repeated looks must show the same front message; if PM_NOREMOVE took it out, the second turn
    // would already see WM_USER + 2.
    for (int look = 0; look < 3; ++look) {
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.message, WM_USER + 1);
    }
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, -1);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_EQ(msg.wParam, 22u);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_NOREMOVE));
}

TEST(MessageQueue, PeekInARangeFindsTheFirstMatchAndRemovesOnlyIt) {
    const ThreadId self = GetCurrentThreadId();
    // Two numbers lie in the range 260 to 300 and two outside it. A filtered peek has to pass over
    // 512 to reach 260, and what stays must keep its posting order, 512 before 261, which is not
    // the numeric order.
    for (UINT number : {WM_USER + 512, WM_USER + 260, WM_USER + 513, WM_USER + 261}) {
        ASSERT_TRUE(PostThreadMessage(self, number, 0, 0));
    }
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, WM_USER + 300, WM_USER + 400, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg, WM_USER + 260, WM_USER + 300, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 260);
    ASSERT_TRUE(PeekMessage(&msg, WM_USER + 260, WM_USER + 300, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 260);
    // Equal bounds select exactly one number, so both ends of a range are inclusive.
    ASSERT_TRUE(PeekMessage(&msg, WM_USER + 513, WM_USER + 513, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 513);
    EXPECT_EQ(DrainMessages(), (std::vector<UINT>{WM_USER + 512, WM_USER + 261}));
}

struct PollCase {
    const char* name;
    std::vector<UINT> posted; // in order, while the worker loops
    // The answer the worker must settle on; it comes back as the thread's exit code.
    int result;
};

// A worker as the program's long loops are written: look at the queue without removing before each
// step; the first message decides. Every later stage of the same job sees the same message.
TEST(MessageQueue, WorkerPollingItsQueueStopsOnCancelOrAbortAndKeepsSeeingIt) {
    const PollCase cases[] = {
        {"cancel", {kMsgCancelJob}, kResultCancelled},
        {"abort", {kMsgAbortJob}, kResultAborted},
        {"cancel then abort", {kMsgCancelJob, kMsgAbortJob}, kResultCancelled},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        CEvent looping(true);
        CWinThread worker;
        // The event is captured by value while the test waits on its own object, so both copies
        // have to stand for one underlying event.
        ASSERT_TRUE(worker.Create(
            [looping]() -> UINT {
                int result = kPollContinue;
                for (int step = 0; result == kPollContinue; ++step) {
                    // Set on the fourth pass, so the first post reaches a worker that has already
                    // polled an empty queue three times and gone on.
                    if (step == 3) {
                        looping.SetEvent();
                    }
                    result = PollCancelMessage();
                }
                // Three later stages of the job, each with its own check.
                for (int stage = 0; stage < 3; ++stage) {
                    // Polling does not take the message out, so each check must repeat the first
                    // answer.
                    if (PollCancelMessage() != result) {
                        return 0;
                    }
                }
                return static_cast<UINT>(result);
            },
            CREATE_SUSPENDED));
        // ResumeThread gives the suspend count from before the call, 1 for a thread created
        // suspended.
        EXPECT_EQ(worker.ResumeThread(), 1u);
        ASSERT_EQ(looping.Wait(INFINITE), WAIT_OBJECT_0);
        ASSERT_TRUE(PostThreadMessage(worker.GetThreadId(), c.posted.front(), 0, 0));
        // Later posts may find the worker already ended by the first one.
        for (std::size_t i = 1; i < c.posted.size(); ++i) {
            // An abort that still arrives lies behind the cancel, and the first message decides,
            // so the result stays kResultCancelled.
            PostThreadMessage(worker.GetThreadId(), c.posted[i], 0, 0);
        }
        ASSERT_EQ(worker.Wait(INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(worker.GetExitCode(&code));
        EXPECT_EQ(code, static_cast<DWORD>(c.result));
    }
}

TEST(MessageQueue, PollCancelMessageLooksOnlyAtTheFirstMessage) {
    const ThreadId self = GetCurrentThreadId();
    EXPECT_EQ(PollCancelMessage(), kPollContinue);
    ASSERT_TRUE(PostThreadMessage(self, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostThreadMessage(self, kMsgCancelJob, 0, 0));
    EXPECT_EQ(PollCancelMessage(), kPollContinue);
    // Takes out both messages, so that the abort posted next stands at the front.
    DrainMessages();
    ASSERT_TRUE(PostThreadMessage(self, kMsgAbortJob, 0, 0));
    EXPECT_EQ(PollCancelMessage(), kResultAborted);
    EXPECT_EQ(DrainMessages(), std::vector<UINT>{kMsgAbortJob});
}

TEST(MessageQueue, GetMessageWaitsForAPostAndEndsOnQuit) {
    CWinThread thread;
    ASSERT_TRUE(thread.Create([] {
        UINT sum = 0;
        MSG msg;
        // GetMessage returns false for WM_QUIT, which ends the loop. Quit is posted after the
        // three values, so they are added first: 1 + 20 + 300 = 321. Each value has its own
        // decimal digit, so a wrong sum shows which one was lost or doubled.
        while (GetMessage(&msg, 0, 0)) {
            sum += static_cast<UINT>(msg.wParam);
        }
        return sum;
    }));
    for (WPARAM value : {1u, 20u, 300u}) {
        // Nothing waits for the thread to reach GetMessage, so its queue must accept posts as soon
        // as Create has returned.
        ASSERT_TRUE(PostThreadMessage(thread.GetThreadId(), WM_USER + 9, value, 0));
    }
    ASSERT_TRUE(PostThreadMessage(thread.GetThreadId(), WM_QUIT, 0, 0));
    ASSERT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 321u);
}

TEST(MessageQueue, GetMessageInARangeLeavesOtherMessagesQueued) {
    const ThreadId self = GetCurrentThreadId();
    ASSERT_TRUE(PostThreadMessage(self, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostThreadMessage(self, WM_USER + 2, 0, 0));
    MSG msg;
    // A filter without a match would block here for ever; the second message is already queued, so
    // the call returns at once and passes over the first.
    ASSERT_TRUE(GetMessage(&msg, WM_USER + 2, WM_USER + 2));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_EQ(DrainMessages(), std::vector<UINT>{WM_USER + 1});
}

TEST(MessageQueue, WaitForThreadMessageTimesOutOnAnEmptyQueueAndRemovesNothing) {
    EXPECT_EQ(WaitForThreadMessage(0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForThreadMessage(20), WAIT_TIMEOUT);

    const ThreadId self = GetCurrentThreadId();
    CWinThread poster;
    ASSERT_TRUE(poster.Create([self] { return PostThreadMessage(self, WM_USER + 3, 0, 0) ? 1u : 0u; }));
    EXPECT_EQ(WaitForThreadMessage(INFINITE), WAIT_OBJECT_0);
    // With a timeout of 0 this succeeds only because the wait before it left the message in the
    // queue.
    EXPECT_EQ(WaitForThreadMessage(0), WAIT_OBJECT_0);
    EXPECT_EQ(DrainMessages(), std::vector<UINT>{WM_USER + 3});
    EXPECT_EQ(poster.Wait(INFINITE), WAIT_OBJECT_0);
}

// Threads not started through the layer (the user-interface thread, library threads) get a queue
// when they first use one, and lose it when they end.
TEST(MessageQueue, ForeignThreadsGetTheirOwnQueueOnFirstUse) {
    std::atomic<ThreadId> id{0};
    CEvent ready(true);
    UINT received = 0;
    // The id is stored before the event is set, so it is valid once the wait below returns. The
    // plain variable received is read only after join, which orders the write before the read.
    std::thread foreign([&] {
        id = GetCurrentThreadId();
        ready.SetEvent();
        MSG msg;
        if (GetMessage(&msg, 0, 0)) {
            received = msg.message;
        }
    });
    ASSERT_EQ(ready.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_NE(id.load(), 0u);
    EXPECT_NE(id.load(), GetCurrentThreadId());
    // The thread may not have reached GetMessage yet, so asking for its own id must already have
    // given it a queue.
    EXPECT_TRUE(PostThreadMessage(id, WM_USER + 7, 0, 0));
    foreign.join();
    EXPECT_EQ(received, WM_USER + 7);
    EXPECT_FALSE(PostThreadMessage(id, WM_USER + 7, 0, 0));
}

TEST(MessageQueue, PostsToUnknownThreadsFail) {
    EXPECT_FALSE(PostThreadMessage(0, WM_USER, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, WM_USER, 0, 0));
}

TEST(MessageQueue, AFullQueueRefusesPostsAndKeepsWhatItHolds) {
    const ThreadId self = GetCurrentThreadId();
    for (std::size_t i = 0; i < CMessageQueue::kMaxEntries; ++i) {
        // Numbering the entries in wParam lets the test see below that the oldest one, 0, is still
        // at the front.
        ASSERT_TRUE(PostThreadMessage(self, WM_USER, i, 0));
    }
    EXPECT_FALSE(PostThreadMessage(self, kMsgCancelJob, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_TRUE(PostThreadMessage(self, kMsgCancelJob, 0, 0));
    // One message taken and one added bring the queue back to exactly its limit.
    EXPECT_EQ(DrainMessages().size(), CMessageQueue::kMaxEntries);
}

} // namespace
