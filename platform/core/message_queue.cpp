/*
 * Keeps one queue per thread, guarded by its own mutex and condition variable, and a process-wide
 * registry through which other threads find it by id. Posters append under the queue's lock and
 * then notify. The owning thread picks messages by filter and runs deliveries one at a time with
 * the lock released, so a delivery may itself post to or read the same queue. Closing empties the
 * queue, wakes its waiters and unregisters it; the registry's mutex and a queue's mutex are not
 * held together.
 */
#include "platform/core/message_queue.h"

#include <chrono>
#include <unordered_map>
#include <utility>

namespace {

// Live queues by thread id. Never destroyed, so that threads ending during process exit still find it.
class QueueRegistry {
public:
    static QueueRegistry& Get() {
        static auto* registry = new QueueRegistry;
        return *registry;
    }

    void Add(const std::shared_ptr<CMessageQueue>& queue) {
        std::lock_guard lock(mutex_);
        queues_[queue->Id()] = queue;
    }

    ThreadId NextId() {
        std::lock_guard lock(mutex_);
        // Ids are not reused while the counter lasts, so a message for an ended thread never
        // reaches a later one.
        do {
            // Should the counter wrap, 0 and ids still registered are skipped.
            ++last_;
        } while (last_ == 0 || queues_.count(last_) != 0);
        return last_;
    }

    std::shared_ptr<CMessageQueue> Find(ThreadId id) {
        std::lock_guard lock(mutex_);
        auto it = queues_.find(id);
        return it == queues_.end() ? nullptr : it->second;
    }

    void Remove(ThreadId id) {
        // Declared before the lock, so it is destroyed after the unlock: if this is the last
        // reference, the queue's destructor runs outside the registry's mutex.
        std::shared_ptr<CMessageQueue> removed;
        std::lock_guard lock(mutex_);
        auto it = queues_.find(id);
        if (it != queues_.end()) {
            removed = std::move(it->second);
            queues_.erase(it);
        }
    }

private:
    std::mutex mutex_;
    std::unordered_map<ThreadId, std::shared_ptr<CMessageQueue>> queues_;
    ThreadId last_ = 0;
};

// The calling thread's queue; closed when the thread ends.
struct CurrentQueue {
    std::shared_ptr<CMessageQueue> queue;
    ~CurrentQueue() {
        if (queue) {
            queue->Close();
        }
    }
};

thread_local CurrentQueue tCurrent;

// With the filter 0x0500 to 0x05FF, 0x0401 is refused but WM_QUIT (0x0012) passes although it lies
// below the range.
bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return message == WM_QUIT || (filterMin == 0 && filterMax == 0) ||
           (message >= filterMin && message <= filterMax);
}

} // namespace

std::shared_ptr<CMessageQueue> CMessageQueue::Create() {
    QueueRegistry& registry = QueueRegistry::Get();
    std::shared_ptr<CMessageQueue> queue(new CMessageQueue(registry.NextId()));
    registry.Add(queue);
    return queue;
}

CMessageQueue& CMessageQueue::ForCurrentThread() {
    if (!tCurrent.queue) {
        tCurrent.queue = Create();
    }
    return *tCurrent.queue;
}

std::shared_ptr<CMessageQueue> CMessageQueue::Find(ThreadId id) {
    return QueueRegistry::Get().Find(id);
}

void CMessageQueue::BindCurrentThread(const std::shared_ptr<CMessageQueue>& queue) {
    // Binding the same queue again must not close it; a different earlier one is closed so that
    // posts to its id fail instead of piling up unread.
    if (tCurrent.queue && tCurrent.queue != queue) {
        tCurrent.queue->Close();
    }
    tCurrent.queue = queue;
}

CMessageQueue::~CMessageQueue() = default;

bool CMessageQueue::Post(const MSG& msg) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || messages_.size() >= kMaxEntries) {
            return false;
        }
        messages_.push_back(msg);
    }
    changed_.notify_all();
    return true;
}

// The caller holds mutex_, and the iterator is good only until the deque changes. The oldest match
// wins, so WM_QUIT waits behind matching messages posted before it.
bool CMessageQueue::FindLocked(UINT filterMin, UINT filterMax, std::deque<MSG>::iterator* found) {
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (InRange(it->message, filterMin, filterMax)) {
            *found = it;
            return true;
        }
    }
    return false;
}

bool CMessageQueue::Peek(MSG* msg, UINT filterMin, UINT filterMax, UINT flags) {
    std::lock_guard lock(mutex_);
    std::deque<MSG>::iterator it;
    if (!FindLocked(filterMin, filterMax, &it)) {
        return false;
    }
    *msg = *it;
    if ((flags & PM_REMOVE) != 0) {
        messages_.erase(it);
    }
    return true;
}

// Entered and left with the lock held, but the lock is released while the call runs, so callers
// must look at the queue's state afresh afterwards.
bool CMessageQueue::TakeDelivery(std::unique_lock<std::mutex>& lock) {
    if (deliveries_.empty()) {
        return false;
    }
    std::function<void()> call = std::move(deliveries_.front());
    deliveries_.pop_front();
    lock.unlock();
    call();
    // Destroys the call and what it captured while still unlocked, since a destructor that used
    // this queue would otherwise block on the held mutex.
    call = nullptr;
    lock.lock();
    return true;
}

bool CMessageQueue::Get(MSG* msg, UINT filterMin, UINT filterMax) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_) {
            return false;
        }
        std::deque<MSG>::iterator it;
        if (FindLocked(filterMin, filterMax, &it)) {
            *msg = *it;
            messages_.erase(it);
            return msg->message != WM_QUIT;
        }
        // Reached only when no message matches, so a matching message goes before queued
        // deliveries. The loop then starts over, because a delivery may have posted a message or
        // closed the queue.
        if (!TakeDelivery(lock)) {
            changed_.wait(lock);
        }
    }
}

DWORD CMessageQueue::Wait(DWORD timeoutMs) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return !messages_.empty() || !deliveries_.empty(); };
    if (timeoutMs == INFINITE) {
        // Close() also ends this unlimited wait; the queue is empty by then, so the answer is
        // WAIT_TIMEOUT.
        changed_.wait(lock, [&] { return ready() || closed_; });
        return ready() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready) ? WAIT_OBJECT_0
                                                                                : WAIT_TIMEOUT;
}

bool CMessageQueue::PostDelivery(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || deliveries_.size() >= kMaxEntries) {
            return false;
        }
        deliveries_.push_back(std::move(call));
    }
    changed_.notify_all();
    return true;
}

std::size_t CMessageQueue::DispatchPending() {
    std::unique_lock lock(mutex_);
    // The count is fixed here: with 3 queued and the first posting a fourth, 3 run. A delivery
    // that dispatches too may leave fewer, and then TakeDelivery() ends the loop early.
    std::size_t count = deliveries_.size();
    std::size_t ran = 0;
    while (ran < count && TakeDelivery(lock)) {
        ++ran;
    }
    return ran;
}

void CMessageQueue::DispatchUntil(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    // done() runs with mutex_ held, so it must not call methods of this queue that lock.
    while (!done()) {
        if (!TakeDelivery(lock)) {
            changed_.wait(lock);
        }
    }
}

// Passing through the mutex keeps the notification from falling between a waiter's failed done()
// check and its wait, where it would be lost.
void CMessageQueue::Wake() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

void CMessageQueue::Close() {
    std::deque<MSG> messages;
    std::deque<std::function<void()>> deliveries;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
        messages.swap(messages_);
        deliveries.swap(deliveries_);
    }
    changed_.notify_all();
    // Until this removal Find() can still hand out the queue, but closed_ already makes posts to
    // it fail.
    QueueRegistry::Get().Remove(id_);
    // Dropped deliveries are destroyed here, outside the lock: a waiting sender learns from their
    // destruction that no answer will come.
}

ThreadId GetCurrentThreadId() {
    return CMessageQueue::ForCurrentThread().Id();
}

bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shared pointer keeps the queue alive through Post() even if its thread ends meanwhile.
    std::shared_ptr<CMessageQueue> queue = CMessageQueue::Find(thread);
    return queue && queue->Post(MSG{message, wParam, lParam});
}

bool PeekMessage(MSG* msg, UINT filterMin, UINT filterMax, UINT flags) {
    return CMessageQueue::ForCurrentThread().Peek(msg, filterMin, filterMax, flags);
}

bool GetMessage(MSG* msg, UINT filterMin, UINT filterMax) {
    return CMessageQueue::ForCurrentThread().Get(msg, filterMin, filterMax);
}

DWORD WaitForThreadMessage(DWORD timeoutMs) {
    return CMessageQueue::ForCurrentThread().Wait(timeoutMs);
}

std::size_t DispatchPending() {
    return CMessageQueue::ForCurrentThread().DispatchPending();
}
