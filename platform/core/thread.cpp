/*
 * Runs a function on a detached std::thread and gives out a handle that can resume it, wait for it
 * and read its result. Create makes one State, shared by the handle and the thread's closure, so
 * either side may go first. Its mutex guards the flags, the function and the exit code. The new
 * thread binds its queue, waits until it is resumed or abandoned, runs the function, closes the
 * queue and then reports its end.
 */
#include "platform/core/thread.h"

#include "platform/core/message_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

struct CWinThread::State {
    std::mutex mutex;
    // Carries signals both ways: resumed or abandoned to the thread, finished to those in Wait.
    // Each waiter tests its own condition, so changes go out with notify_all.
    std::condition_variable changed;
    Proc proc;
    bool resumed = false;
    bool abandoned = false; // the handle went while the thread was still suspended
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    std::shared_ptr<CMessageQueue> queue;
    // Atomic because the handle's side sets it while the running thread reads it through
    // tMainWindow, without the mutex.
    std::atomic<HWND> mainWindow{0};
};

namespace {

// The main-window slot of the layer thread running here; its state lives as long as the thread runs.
thread_local std::atomic<HWND>* tMainWindow = nullptr;

} // namespace

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
    if (!state_) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        // A thread that still waits to be resumed would wait forever once its handle is gone, so
        // it is told to end.
        if (!state_->resumed) {
            state_->abandoned = true;
        }
    }
    state_->changed.notify_all();
}

CWinThread::CWinThread(CWinThread&& other) noexcept : state_(std::move(other.state_)) {}

CWinThread& CWinThread::operator=(CWinThread&& other) noexcept {
    if (this != &other) {
        // The local takes the old state and its destructor abandons a thread still suspended;
        // overwriting state_ alone would leave that thread waiting.
        CWinThread old(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

bool CWinThread::Create(Proc proc, UINT flags) {
    if (state_ || !proc) {
        return false;
    }
    auto state = std::make_shared<State>();
    state->proc = std::move(proc);
    state->resumed = (flags & CREATE_SUSPENDED) == 0;
    state->queue = CMessageQueue::Create();
    try {
        std::thread([state] {
            CMessageQueue::BindCurrentThread(state->queue);
            tMainWindow = &state->mainWindow;
            Proc run;
            {
                std::unique_lock lock(state->mutex);
                state->changed.wait(lock, [&] { return state->resumed || state->abandoned; });
                if (!state->abandoned) {
                    run = std::move(state->proc);
                }
                // A moved-from std::function has an unspecified value, and an abandoned one still
                // holds its captures; this empties both.
                state->proc = nullptr;
            }
            DWORD code = 0;
            if (run) {
                try {
                    code = run();
                } catch (...) {
                    code = kThreadExceptionExitCode;
                }
                // What the function captured goes before anyone learns that the thread ended.
                run = nullptr;
            }
            tMainWindow = nullptr;
            state->queue->Close();
            {
                std::lock_guard lock(state->mutex);
                state->exitCode = code;
                state->finished = true;
            }
            state->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread will run to close this queue. state_ is still empty, so Create may be tried
        // again on the same handle.
        state->queue->Close();
        return false;
    }
    state_ = std::move(state);
    return true;
}

DWORD CWinThread::ResumeThread() {
    if (!state_) {
        return 0xFFFFFFFF;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (state_->resumed) {
            return 0;
        }
        state_->resumed = true;
    }
    state_->changed.notify_all();
    return 1;
}

DWORD CWinThread::Wait(DWORD timeoutMs) const {
    if (!state_) {
        return WAIT_FAILED;
    }
    std::unique_lock lock(state_->mutex);
    auto ended = [this] { return state_->finished; };
    // INFINITE is 0xFFFFFFFF, which taken as milliseconds would end the wait after about 49.7
    // days.
    if (timeoutMs == INFINITE) {
        state_->changed.wait(lock, ended);
        return WAIT_OBJECT_0;
    }
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended) ? WAIT_OBJECT_0
                                                                                       : WAIT_TIMEOUT;
}

bool CWinThread::GetExitCode(DWORD* code) const {
    if (!state_) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    *code = state_->exitCode;
    return true;
}

ThreadId CWinThread::GetThreadId() const {
    return state_ ? state_->queue->Id() : 0;
}

void CWinThread::SetMainWindow(HWND window) {
    if (state_) {
        state_->mainWindow = window;
    }
}

HWND CWinThread::GetMainWindow() const {
    return state_ ? state_->mainWindow.load() : 0;
}

HWND GetThreadMainWindow() {
    return tMainWindow ? tMainWindow->load() : 0;
}

std::unique_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC proc, void* param, UINT flags) {
    if (proc == nullptr) {
        return nullptr;
    }
    auto thread = std::make_unique<CWinThread>();
    // The closure holds just the pointer, so what param points to must live until proc is done
    // with it.
    if (!thread->Create([proc, param] { return proc(param); }, flags)) {
        return nullptr;
    }
    return thread;
}

DWORD WaitForSingleObject(const CWinThread& thread, DWORD timeoutMs) {
    return thread.Wait(timeoutMs);
}
