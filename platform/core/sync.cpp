#include "platform/core/sync.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Waits on cv until ready() holds or timeoutMs passed; true when ready.
template <typename Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD timeoutMs, Ready ready) {
    if (timeoutMs == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

} // namespace

struct CEvent::State {
    const bool manualReset;
    bool set;
    std::mutex mutex;
    std::condition_variable changed;

    State(bool manual, bool initiallySet) : manualReset(manual), set(initiallySet) {}
};

CEvent::CEvent(bool manualReset, bool initiallySet)
    : state_(std::make_shared<State>(manualReset, initiallySet)) {}

void CEvent::SetEvent() const {
    std::lock_guard lock(state_->mutex);
    state_->set = true;
    // Every waiter wakes; with auto reset the first to take the lock takes the signal and the
    // others go back to waiting. Notifying under the lock lets a waiter destroy the event as soon
    // as its wait returns.
    state_->changed.notify_all();
}

void CEvent::ResetEvent() const {
    std::lock_guard lock(state_->mutex);
    state_->set = false;
}

DWORD CEvent::Wait(DWORD timeoutMs) const {
    std::unique_lock lock(state_->mutex);
    if (!WaitFor(state_->changed, lock, timeoutMs, [this] { return state_->set; })) {
        return WAIT_TIMEOUT;
    }
    if (!state_->manualReset) {
        state_->set = false;
    }
    return WAIT_OBJECT_0;
}

struct CNamedMutex::State {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    unsigned count = 0;
};

namespace {

// Named mutexes alive now. Never destroyed, so that handles released during process exit find it.
struct NamedMutexes {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<void>> byName; // each a CNamedMutex::State

    static NamedMutexes& Get() {
        static auto* table = new NamedMutexes;
        return *table;
    }
};

} // namespace

CNamedMutex::CNamedMutex(const std::string& name) : name_(name) {
    NamedMutexes& table = NamedMutexes::Get();
    std::lock_guard lock(table.mutex);
    std::weak_ptr<void>& slot = table.byName[name];
    state_ = std::static_pointer_cast<State>(slot.lock());
    if (!state_) {
        state_ = std::make_shared<State>();
        slot = state_;
    }
}

CNamedMutex::~CNamedMutex() {
    NamedMutexes& table = NamedMutexes::Get();
    std::lock_guard lock(table.mutex);
    state_.reset();
    auto it = table.byName.find(name_);
    if (it != table.byName.end() && it->second.expired()) {
        table.byName.erase(it);
    }
}

DWORD CNamedMutex::Wait(DWORD timeoutMs) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(state_->mutex);
    if (!WaitFor(state_->released, lock, timeoutMs,
                 [&] { return state_->count == 0 || state_->owner == self; })) {
        return WAIT_TIMEOUT;
    }
    state_->owner = self;
    ++state_->count;
    return WAIT_OBJECT_0;
}

bool CNamedMutex::Release() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count == 0 || state_->owner != std::this_thread::get_id()) {
            return false;
        }
        if (--state_->count != 0) {
            return true;
        }
        state_->owner = std::thread::id();
    }
    state_->released.notify_all();
    return true;
}

DWORD WaitForSingleObject(const CEvent& event, DWORD timeoutMs) {
    return event.Wait(timeoutMs);
}

DWORD WaitForSingleObject(CNamedMutex& mutex, DWORD timeoutMs) {
    return mutex.Wait(timeoutMs);
}
