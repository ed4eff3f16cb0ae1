// Per-thread message queues: thread messages that workers look at for cancel and abort, and the
// deliveries (calls to run) through which window messages reach the thread that owns the window.
#pragma once

#include "platform/core/types.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// One thread message as the program reads it.
struct MSG {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // The window a key or mouse message is for (0 for thread messages).
    HWND hwnd = 0;
};

// Flags of PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Posted to a thread to end its GetMessage loop: GetMessage answers false for it.
constexpr UINT WM_QUIT = 0x0012;

// The queue of one thread. Threads started through CWinThread have theirs from before their first
// instruction; any other thread (the user-interface thread, timer threads) gets one on first use.
// Two kinds of entries: thread messages (FIFO, seen by Peek and Get) and deliveries (calls that the
// thread runs when it dispatches; window messages to windows the thread owns travel this way).
class CMessageQueue {
public:
    // Most entries of each kind a queue holds; posting to a full queue fails.
    static constexpr std::size_t kMaxEntries = 10000;

    // A new queue registered under a fresh thread id, not yet bound to any thread.
    static std::shared_ptr<CMessageQueue> Create();
    // The calling thread's queue; made and registered on first use.
    static CMessageQueue& ForCurrentThread();
    // The live queue of a thread id, or null when there is none (never made, or its thread ended).
    static std::shared_ptr<CMessageQueue> Find(ThreadId id);
    // Makes the calling thread use this queue (done by the layer's thread start before the thread
    // function runs). The queue is closed when the thread ends.
    static void BindCurrentThread(const std::shared_ptr<CMessageQueue>& queue);

    ~CMessageQueue();
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    ThreadId Id() const { return id_; }

    // False when the queue is closed or full.
    bool Post(const MSG& msg);
    // The first thread message whose number lies in [filterMin, filterMax] (both 0: any; WM_QUIT
    // always matches), copied into *msg; removed only with PM_REMOVE. Does not run deliveries.
    bool Peek(MSG* msg, UINT filterMin, UINT filterMax, UINT flags);
    // Waits for a thread message in the range and removes it, running deliveries while it waits.
    // False when the message is WM_QUIT or the queue was closed.
    bool Get(MSG* msg, UINT filterMin, UINT filterMax);
    // Waits until a thread message or a delivery is queued: WAIT_OBJECT_0, or WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs);

    // Queues a call to run on the owning thread; false when the queue is closed or full.
    bool PostDelivery(std::function<void()> call);
    // Runs the deliveries queued when called on the calling thread; their count. Deliveries that
    // these queue wait for the next call, so a delivery that posts again cannot loop here forever.
    std::size_t DispatchPending();
    // Runs deliveries as they come until done() holds. Whoever makes done() true calls Wake().
    void DispatchUntil(const std::function<bool()>& done);
    void Wake();

    // Refuses further posts and drops what is queued; deliveries are destroyed without running.
    void Close();

private:
    explicit CMessageQueue(ThreadId id) : id_(id) {}
    bool FindLocked(UINT filterMin, UINT filterMax, std::deque<MSG>::iterator* found);
    bool TakeDelivery(std::unique_lock<std::mutex>& lock);

    const ThreadId id_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<MSG> messages_;
    std::deque<std::function<void()>> deliveries_;
    bool closed_ = false;
};

// The calling thread's id in the layer (its queue is made on first use). Never 0.
ThreadId GetCurrentThreadId();

// Posts a thread message; false when the thread has no queue (unknown id, or the thread ended)
// or its queue is full. A message posted right after CWinThread::Create is kept for the thread.
bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam);

// Looks at the calling thread's queue without waiting: the first message in [filterMin, filterMax]
// (0, 0: any), removed with PM_REMOVE, left in place with PM_NOREMOVE. False when there is none.
bool PeekMessage(MSG* msg, UINT filterMin, UINT filterMax, UINT flags);

// Waits for a thread message in the range and removes it; runs the calling thread's deliveries
// while it waits. False for WM_QUIT.
bool GetMessage(MSG* msg, UINT filterMin, UINT filterMax);

// Waits at most timeoutMs (INFINITE: no limit) until the calling thread's queue holds a thread
// message or a delivery: WAIT_OBJECT_0, otherwise WAIT_TIMEOUT. Removes nothing.
DWORD WaitForThreadMessage(DWORD timeoutMs);

// Runs the deliveries queued for the calling thread (window messages to the windows it owns);
// their count. A thread that owns windows calls this from its loop.
std::size_t DispatchPending();
