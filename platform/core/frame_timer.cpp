#include "platform/core/frame_timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

struct CFrameTimer::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id thread;
    bool killed = false;
    bool ended = false;
    // The callback runs (or its timer has not yet finished after it).
    bool inCallback = false;
};

namespace {

using Clock = std::chrono::steady_clock;
using State = CFrameTimer::State;

std::mutex& ObserverMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& KillObserver() {
    static std::function<void()> observer;
    return observer;
}

// Kills the timer and waits for its thread to end, at most until deadline when one is given; true
// once it has ended (or when called from inside the callback).
bool KillTimer(const std::shared_ptr<State>& state,
               std::optional<Clock::time_point> deadline = std::nullopt) {
    std::unique_lock lock(state->mutex);
    state->killed = true;
    state->changed.notify_all();
    if (state->thread == std::this_thread::get_id()) {
        return true; // inside the callback: the loop ends when it returns
    }
    if (state->inCallback && !state->ended) {
        std::function<void()> observer;
        {
            std::lock_guard observed(ObserverMutex());
            observer = KillObserver();
        }
        if (observer) {
            lock.unlock();
            observer();
            lock.lock();
        }
    }
    if (deadline) {
        return state->changed.wait_until(lock, *deadline, [&] { return state->ended; });
    }
    state->changed.wait(lock, [&] { return state->ended; });
    return true;
}

// Runs the timer on a new thread; onEnd (may be empty) runs on it after the last callback.
bool StartTimer(const std::shared_ptr<State>& state, UINT periodMs, std::function<void()> callback,
                bool periodic, std::function<void()> onEnd) {
    const Clock::duration period = std::chrono::milliseconds(periodMs);
    // The schedule counts from the start request, not from whenever the new thread gets to run.
    const Clock::time_point first = Clock::now() + period;
    std::lock_guard lock(state->mutex);
    try {
        std::thread thread([state, period, first, periodic, callback = std::move(callback),
                            onEnd = std::move(onEnd)]() mutable {
            Clock::time_point next = first;
            std::unique_lock lock(state->mutex);
            for (;;) {
                if (state->changed.wait_until(lock, next, [&] { return state->killed; })) {
                    break;
                }
                state->inCallback = true;
                lock.unlock();
                callback();
                lock.lock();
                state->inCallback = false;
                if (!periodic || state->killed) {
                    break;
                }
                next += period;
                const Clock::time_point now = Clock::now();
                if (now - next >= period) {
                    next += ((now - next) / period) * period;
                }
            }
            state->killed = true;
            lock.unlock();
            // What the callback captured goes before a killer learns that the timer ended.
            callback = nullptr;
            if (onEnd) {
                onEnd();
                onEnd = nullptr;
            }
            lock.lock();
            state->ended = true;
            state->changed.notify_all();
        });
        state->thread = thread.get_id();
        thread.detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Timers started by timeSetEvent. Never destroyed, so that timer threads ending during process
// exit still find it.
class TimerTable {
public:
    static TimerTable& Get() {
        static auto* table = new TimerTable;
        return *table;
    }

    UINT Add(const std::shared_ptr<State>& state) {
        std::lock_guard lock(mutex_);
        do {
            ++last_;
        } while (last_ == 0 || timers_.count(last_) != 0);
        timers_[last_] = state;
        return last_;
    }

    std::shared_ptr<State> Remove(UINT id) {
        std::lock_guard lock(mutex_);
        auto it = timers_.find(id);
        if (it == timers_.end()) {
            return nullptr;
        }
        std::shared_ptr<State> state = std::move(it->second);
        timers_.erase(it);
        return state;
    }

private:
    std::mutex mutex_;
    std::unordered_map<UINT, std::shared_ptr<State>> timers_;
    UINT last_ = 0;
};

} // namespace

CFrameTimer::CFrameTimer() = default;

CFrameTimer::~CFrameTimer() {
    Kill();
}

bool CFrameTimer::Start(UINT periodMs, Callback callback, UINT kind) {
    if (IsActive() || periodMs == 0 || !callback) {
        return false;
    }
    if (state_) {
        KillTimer(state_); // a one-shot timer that has fired: its thread may still be ending
    }
    // Set before the thread starts: the callback may call Kill on this object.
    state_ = std::make_shared<State>();
    if (!StartTimer(state_, periodMs, std::move(callback), kind == TIME_PERIODIC, nullptr)) {
        state_.reset();
        return false;
    }
    return true;
}

void CFrameTimer::Kill() {
    if (state_) {
        KillTimer(state_);
    }
}

bool CFrameTimer::Kill(std::chrono::milliseconds bound) {
    return !state_ || KillTimer(state_, Clock::now() + bound);
}

bool CFrameTimer::HasEnded() const {
    if (!state_) {
        return true;
    }
    std::lock_guard lock(state_->mutex);
    return state_->ended;
}

bool CFrameTimer::IsActive() const {
    if (!state_) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    return !state_->killed;
}

bool CFrameTimer::IsInCallback() const {
    if (!state_) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    return state_->inCallback && !state_->ended;
}

void SetFrameTimerKillObserver(std::function<void()> observer) {
    std::lock_guard lock(ObserverMutex());
    KillObserver() = std::move(observer);
}

UINT timeSetEvent(UINT delayMs, TimerCallback callback, UINT kind) {
    if (delayMs == 0 || !callback) {
        return 0;
    }
    TimerTable& table = TimerTable::Get();
    auto state = std::make_shared<State>();
    const UINT id = table.Add(state);
    const bool periodic = kind == TIME_PERIODIC;
    std::function<void()> onEnd;
    if (!periodic) {
        // A one-shot timer that has fired is gone, like one that was killed.
        onEnd = [id] { TimerTable::Get().Remove(id); };
    }
    if (!StartTimer(
            state, delayMs, [callback = std::move(callback), id] { callback(id); }, periodic,
            std::move(onEnd))) {
        table.Remove(id);
        return 0;
    }
    return id;
}

bool timeKillEvent(UINT timerId) {
    std::shared_ptr<State> state = TimerTable::Get().Remove(timerId);
    if (!state) {
        return false;
    }
    KillTimer(state);
    return true;
}
