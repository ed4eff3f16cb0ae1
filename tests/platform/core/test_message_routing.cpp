/*
 * Checks how a message finds its window through a handle: PostMessage queues a delivery for the
 * thread that owns the window, DispatchPending or GetMessage runs it there, and SendMessage hands
 * back the handler's result. RecordingWindow supplies the handle and notes what arrives and on
 * which thread, and WindowThread gives such a window a pumping thread of its own. Tests that need
 * a certain moment hold a thread with an event or WaitForThreadMessage. Several cases turn on a
 * window that is unregistered early, when posts must fail and sends must give 0.
 */
#include "platform/core/message_queue.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "platform/core/window_registry.h"
#include "tests/fixtures/recording_window.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

using fixtures::RecordingWindow;

// Starts a thread that owns a recording window and pumps its queue with GetMessage until WM_QUIT.
class WindowThread {
public:
    // The window is made inside the new thread so that this thread owns it and serves its
    // messages. Waiting for ready_ keeps the constructor from returning while window_ is still
    // null; without it, window() could dereference a null pointer.
    WindowThread() {
        EXPECT_TRUE(thread_.Create([this] {
            window_ = std::make_unique<RecordingWindow>();
            ready_.SetEvent();
            MSG msg;
            // The body is empty, so deliveries to the window have to run inside GetMessage itself.
            while (GetMessage(&msg, 0, 0)) {
            }
            // The window goes on the thread that made it, before that thread ends.
            window_.reset();
            return 0u;
        }));
        ready_.Wait(INFINITE);
    }
    // The wait has to finish before the members are destroyed, because the thread still uses
    // window_ until its loop has ended.
    ~WindowThread() {
        PostThreadMessage(thread_.GetThreadId(), WM_QUIT, 0, 0);
        thread_.Wait(INFINITE);
    }

    RecordingWindow& window() { return *window_; }
    ThreadId id() const { return thread_.GetThreadId(); }

private:
    CEvent ready_{true};
    std::unique_ptr<RecordingWindow> window_;
    // Declared last, so it is built after the members its function uses and destroyed before them.
    CWinThread thread_;
};

TEST(MessageRouting, PostedMessagesReachTheWindowOnItsOwnerThreadInOrder) {
    RecordingWindow window;
    ASSERT_NE(window.hwnd(), 0);
    EXPECT_TRUE(IsWindow(window.hwnd()));

    CWinThread worker;
    const HWND hwnd = window.hwnd();
    ASSERT_TRUE(worker.Create([hwnd] {
        UINT posted = 0;
        // Runs for 0, 25, 50, 75 and 100, so an exit code of 5 means that each post was accepted,
        // and message i must later carry i * 25.
        for (WPARAM percent = 0; percent <= 100; percent += 25) {
            posted += PostMessage(hwnd, WM_USER + 512, percent, 0) ? 1 : 0;
        }
        return posted;
    }));
    ASSERT_EQ(worker.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD posted = 0;
    worker.GetExitCode(&posted);
    EXPECT_EQ(posted, 5u);
    EXPECT_EQ(window.Count(), 0u); // nothing arrives before the owner dispatches

    EXPECT_EQ(DispatchPending(), 5u);
    auto messages = window.Messages();
    ASSERT_EQ(messages.size(), 5u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].message, WM_USER + 512);
        EXPECT_EQ(messages[i].wParam, i * 25);
        // The worker posted, but the handler must run on the thread that dispatches, which here is
        // the test's own.
        EXPECT_EQ(messages[i].thread, GetCurrentThreadId());
    }
}

TEST(MessageRouting, SendMessageOnTheOwnerThreadCallsAtOnce) {
    RecordingWindow window;
    window.SetHandler([](UINT message, WPARAM wParam, LPARAM) { return LRESULT(message + wParam); });
    // No dispatch follows, so the handler must have run inside the call. Going through the queue
    // would leave this thread waiting for itself.
    EXPECT_EQ(SendMessage(window.hwnd(), WM_USER, 5, 0), LRESULT(WM_USER + 5));
    EXPECT_EQ(window.Count(), 1u);
}

TEST(MessageRouting, SendMessageFromAnotherThreadRunsOnTheOwnerAndReturnsItsResult) {
    WindowThread owner;
    owner.window().SetHandler([](UINT, WPARAM wParam, LPARAM lParam) { return LRESULT(wParam * lParam); });
    // The call is made on the test thread; the record checked below shows that the handler ran on
    // the owner's thread, and 6 * 7 = 42 that its result travelled back.
    EXPECT_EQ(SendMessage(owner.window().hwnd(), WM_USER + 1, 6, 7), 42);
    auto messages = owner.window().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].thread, owner.id());
}

TEST(MessageRouting, UnknownAndUnregisteredWindowsRefuseMessages) {
    EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(123456, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(123456, WM_USER, 0, 0), 0);
    // Registering without a target yields 0, the value that names no window.
    EXPECT_EQ(RegisterWindow(nullptr, std::make_shared<CThreadDispatcher>()), 0);

    RecordingWindow window;
    // The handler would answer 9, so the 0 from the send below shows that it was not called.
    window.SetHandler([](UINT, WPARAM, LPARAM) { return LRESULT(9); });
    const HWND hwnd = window.hwnd();
    window.Unregister();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(window.Count(), 0u);

    RecordingWindow next;
    EXPECT_NE(next.hwnd(), hwnd); // a handle is not handed out again at once
}

TEST(MessageRouting, DeliveriesQueuedBeforeUnregisterAreDropped) {
    RecordingWindow window;
    RecordingWindow other;
    ASSERT_TRUE(PostMessage(window.hwnd(), WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessage(other.hwnd(), WM_USER + 2, 0, 0));
    ASSERT_TRUE(PostMessage(window.hwnd(), WM_USER + 3, 0, 0));
    window.Unregister();
    // Dropped deliveries still leave the queue and are counted: three entries are taken, though
    // only one reaches a window.
    EXPECT_EQ(DispatchPending(), 3u);
    EXPECT_EQ(window.Count(), 0u);
    ASSERT_EQ(other.Count(), 1u);
    EXPECT_EQ(other.Messages()[0].message, WM_USER + 2);
}

// A sender waits for the owner; when the window goes before the call runs, the sender gets 0.
TEST(MessageRouting, SendToAWindowUnregisteredMeanwhileReturnsZero) {
    RecordingWindow window;
    window.SetHandler([](UINT, WPARAM, LPARAM) { return LRESULT(5); });
    const HWND hwnd = window.hwnd();
    CWinThread sender;
    // Adding 100 makes a returned 0 visible as exit code 100, distinct from a plain 0; had the
    // handler run, the code would be 105.
    ASSERT_TRUE(sender.Create([hwnd] { return static_cast<UINT>(SendMessage(hwnd, WM_USER, 0, 0) + 100); }));
    ASSERT_EQ(WaitForThreadMessage(INFINITE), WAIT_OBJECT_0); // the send's call is queued here
    window.Unregister();
    EXPECT_EQ(DispatchPending(), 1u);
    ASSERT_EQ(sender.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    sender.GetExitCode(&code);
    EXPECT_EQ(code, 100u);
    EXPECT_EQ(window.Count(), 0u);
}

// An owner thread that ends without dispatching must not leave a sender waiting for ever.
TEST(MessageRouting, SendToAWindowWhoseOwnerEndsWithoutDispatchingReturnsZero) {
    CEvent registered(true);
    std::atomic<HWND> hwnd{0};
    CWinThread owner;
    ASSERT_TRUE(owner.Create([&] {
        RecordingWindow window;
        window.SetHandler([](UINT, WPARAM, LPARAM) { return LRESULT(5); });
        hwnd = window.hwnd();
        registered.SetEvent();
        WaitForThreadMessage(INFINITE); // the send's call has arrived; leave without running it
        return 0u;
    }));
    ASSERT_EQ(registered.Wait(INFINITE), WAIT_OBJECT_0);
    // This send is what wakes the owner, whose window is then destroyed as its function returns.
    // The waiting call has to be released with 0 and not with the handler's 5.
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(owner.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
}

// Thread A sends to B's window, whose handler sends back to A's window: A serves that call while it
// waits, as a window thread must.
TEST(MessageRouting, ThreadsSendingToEachOthersWindowsDoNotLockUp) {
    WindowThread b;
    CEvent aReady(true);
    std::atomic<HWND> aWindow{0};
    b.window().SetHandler(
        [&](UINT, WPARAM wParam, LPARAM) { return SendMessage(aWindow, WM_USER + 2, wParam + 1, 0) + 1; });
    // The handler on b's thread reads aWindow when it is called, and a stores its handle before it
    // sends, so the handle is there in time.
    const HWND bWindow = b.window().hwnd();
    CWinThread a;
    ASSERT_TRUE(a.Create([&] {
        RecordingWindow window;
        window.SetHandler([](UINT, WPARAM wParam, LPARAM) { return LRESULT(wParam * 10); });
        aWindow = window.hwnd();
        return static_cast<UINT>(SendMessage(bWindow, WM_USER + 1, 4, 0));
    }));
    ASSERT_EQ(a.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    a.GetExitCode(&code);
    EXPECT_EQ(code, 51u); // (4 + 1) * 10 + 1
}

// Unregistering from another thread must not return while the window's handler still runs, since
// the caller frees the window next.
TEST(MessageRouting, UnregisterFromAnotherThreadWaitsForARunningHandler) {
    WindowThread owner;
    CEvent entered(true);
    CEvent release(true);
    std::atomic<bool> handlerDone{false};
    // entered tells that the handler is running, release holds it there, and handlerDone is set as
    // its last step, so a reader can tell whether the handler had finished.
    owner.window().SetHandler([&](UINT, WPARAM, LPARAM) {
        entered.SetEvent();
        release.Wait(INFINITE);
        handlerDone = true;
        return LRESULT(0);
    });
    ASSERT_TRUE(PostMessage(owner.window().hwnd(), WM_USER, 0, 0));
    ASSERT_EQ(entered.Wait(INFINITE), WAIT_OBJECT_0);

    const HWND hwnd = owner.window().hwnd();
    CWinThread closer;
    ASSERT_TRUE(closer.Create([&] {
        UnregisterWindow(hwnd);
        // Read directly after UnregisterWindow returns, so 1 means that the handler had finished
        // by then.
        return handlerDone ? 1u : 0u;
    }));
    EXPECT_EQ(closer.Wait(50), WAIT_TIMEOUT); // cannot end: the handler is held on release
    release.SetEvent();
    ASSERT_EQ(closer.Wait(INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    closer.GetExitCode(&code);
    EXPECT_EQ(code, 1u);
}

TEST(MessageRouting, AWindowMayUnregisterItselfFromItsOwnHandler) {
    RecordingWindow window;
    // Here the unregistering runs on the owner thread inside the handler, so it must not wait for
    // that handler to end, as a call from another thread does; it would wait for itself.
    window.SetHandler([&](UINT, WPARAM, LPARAM) {
        window.Unregister();
        return LRESULT(3);
    });
    const HWND hwnd = window.hwnd();
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, 0, 0));
    EXPECT_EQ(DispatchPending(), 2u);
    // The second message was already queued when the first one's handler unregistered the window,
    // so it is taken but dropped: two dispatched, one recorded.
    EXPECT_EQ(window.Count(), 1u);
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
}

} // namespace
