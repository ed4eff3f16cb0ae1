/*
 * Maps integer handles to shared Window records and brings messages to the thread that owns each
 * window. PostMessage, and SendMessage from another thread, find the record and give the window's
 * dispatcher a closure that holds it; on delivery the closure goes through Call, which checks that
 * the window is still registered. One mutex guards the map, alive and calls, and it is released
 * while WindowProc runs, so a handler may itself register, send or unregister. A send across
 * threads also carries a Reply, and the sender serves its own queue until that is done.
 */
#include "platform/core/window_registry.h"

#include "platform/core/message_queue.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Queued calls share this record, so it can outlast its removal from the map. By then target may
// point to a destroyed object, so it is used only after alive was found true under the lock.
struct Window {
    IWindowTarget* target = nullptr;
    std::shared_ptr<IWindowDispatcher> dispatcher;
    bool alive = true;
    int calls = 0; // WindowProc calls running now (all on the owner thread)
};

// Registered windows. Never destroyed, so that late deliveries during process exit still find it.
class WindowRegistry {
public:
    static WindowRegistry& Get() {
        static auto* registry = new WindowRegistry;
        return *registry;
    }

    HWND Add(IWindowTarget* target, std::shared_ptr<IWindowDispatcher> dispatcher) {
        auto window = std::make_shared<Window>();
        window->target = target;
        window->dispatcher = std::move(dispatcher);
        std::lock_guard lock(mutex_);
        // Handles count upwards and pass over those in use; after INT_MAX the count starts again
        // at 1, which keeps 0 free for no window. A number just released is therefore not given
        // out again at once.
        do {
            last_ = last_ == INT_MAX ? 1 : last_ + 1;
        } while (windows_.count(last_) != 0);
        windows_[last_] = std::move(window);
        return last_;
    }

    std::shared_ptr<Window> Find(HWND handle) {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(handle);
        return it == windows_.end() ? nullptr : it->second;
    }

    std::shared_ptr<Window> Remove(HWND handle) {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(handle);
        if (it == windows_.end()) {
            return nullptr;
        }
        std::shared_ptr<Window> window = std::move(it->second);
        windows_.erase(it);
        // Set under the lock that Call takes for its test: a delivery has either counted itself in
        // calls already, or finds alive false and leaves target alone.
        window->alive = false;
        return window;
    }

    // Meant for a window already removed: Call then turns new deliveries away, so calls can only
    // fall and zero is final.
    void WaitIdle(const std::shared_ptr<Window>& window) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return window->calls == 0; });
    }

    // Calls the window's handler unless it was unregistered; 0 then.
    LRESULT Call(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam) {
        {
            std::lock_guard lock(mutex_);
            if (!window->alive) {
                return 0;
            }
            // A count and not a flag, because a WindowProc that sends to its own window nests: 1,
            // 2, then 1 and 0.
            ++window->calls;
        }
        // Counts the call down however WindowProc is left, also by an exception; otherwise
        // WaitIdle would never return.
        struct Done {
            WindowRegistry& registry;
            const std::shared_ptr<Window>& window;
            ~Done() {
                {
                    std::lock_guard lock(registry.mutex_);
                    --window->calls;
                }
                registry.idle_.notify_all();
            }
        } done{*this, window};
        return window->target->WindowProc(message, wParam, lParam);
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::unordered_map<HWND, std::shared_ptr<Window>> windows_;
    HWND last_ = 0;
};

// The answer a sender waits for.
struct Reply {
    explicit Reply(std::shared_ptr<CMessageQueue> queue) : waiter(std::move(queue)) {}

    // The first answer stands: after a call has run, the guard's destructor comes with 0 and is
    // turned away here. result is written before done, so a sender that sees done true reads the
    // finished value.
    void Finish(LRESULT value) {
        if (done.load()) {
            return;
        }
        result = value;
        done.store(true);
        waiter->Wake();
    }

    std::shared_ptr<CMessageQueue> waiter;
    std::atomic<bool> done{false};
    LRESULT result = 0;
};

// Travels with the queued call: the answer comes when the call has run, or with 0 when the call is
// destroyed without running (owner thread ended, dispatcher dropped it).
struct ReplyGuard {
    explicit ReplyGuard(std::shared_ptr<Reply> answer) : reply(std::move(answer)) {}
    ~ReplyGuard() { reply->Finish(0); }
    // A copy would answer 0 when it was destroyed, perhaps before the call had run.
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;

    std::shared_ptr<Reply> reply;
};

} // namespace

CThreadDispatcher::CThreadDispatcher() : owner_(GetCurrentThreadId()) {}

bool CThreadDispatcher::Post(std::function<void()> call) {
    // The queue is looked up by id at each post, so the dispatcher itself does not keep the queue
    // of an ended thread alive.
    std::shared_ptr<CMessageQueue> queue = CMessageQueue::Find(owner_);
    return queue && queue->PostDelivery(std::move(call));
}

bool CThreadDispatcher::IsOwnerThread() const {
    return GetCurrentThreadId() == owner_;
}

HWND RegisterWindow(IWindowTarget* target, std::shared_ptr<IWindowDispatcher> dispatcher) {
    if (target == nullptr || !dispatcher) {
        return 0;
    }
    return WindowRegistry::Get().Add(target, std::move(dispatcher));
}

void UnregisterWindow(HWND window) {
    WindowRegistry& registry = WindowRegistry::Get();
    std::shared_ptr<Window> removed = registry.Remove(window);
    // On the owner thread a running call can only be further up this same stack, and waiting for
    // it would never end.
    if (removed && !removed->dispatcher->IsOwnerThread()) {
        registry.WaitIdle(removed);
    }
}

bool IsWindow(HWND window) {
    return WindowRegistry::Get().Find(window) != nullptr;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> target = WindowRegistry::Get().Find(window);
    if (!target) {
        return false;
    }
    // Taken before target moves into the closure; the copy also keeps the dispatcher alive through
    // Post if the closure is dropped there with the last reference to the window.
    std::shared_ptr<IWindowDispatcher> dispatcher = target->dispatcher;
    return dispatcher->Post([target = std::move(target), message, wParam, lParam] {
        WindowRegistry::Get().Call(target, message, wParam, lParam);
    });
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRegistry& registry = WindowRegistry::Get();
    std::shared_ptr<Window> target = registry.Find(window);
    if (!target) {
        return 0;
    }
    // The direct call runs ahead of messages posted earlier that still wait in the owner's queue.
    if (target->dispatcher->IsOwnerThread()) {
        return registry.Call(target, message, wParam, lParam);
    }
    std::shared_ptr<CMessageQueue> own = CMessageQueue::Find(GetCurrentThreadId());
    if (!own) {
        return 0; // the calling thread is ending and can wait for nothing
    }
    auto reply = std::make_shared<Reply>(std::move(own));
    // std::function needs a copyable closure and the guard cannot be copied, so the closure shares
    // it.
    auto guard = std::make_shared<ReplyGuard>(reply);
    std::shared_ptr<IWindowDispatcher> dispatcher = target->dispatcher;
    bool posted =
        dispatcher->Post([target = std::move(target), guard = std::move(guard), message, wParam, lParam] {
            guard->reply->Finish(WindowRegistry::Get().Call(target, message, wParam, lParam));
        });
    if (!posted) {
        return 0;
    }
    // If this thread sends to a window of thread B and B's handler sends back, that call is served
    // here and both sends finish. Handlers of this thread may thus run in the middle of a
    // SendMessage.
    reply->waiter->DispatchUntil([&] { return reply->done.load(); });
    return reply->result;
}
