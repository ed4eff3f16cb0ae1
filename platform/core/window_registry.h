// Window handles and the routing of window messages: a window registers the object that handles
// its messages and the dispatcher of the thread that owns it; posting or sending from any thread
// reaches the window on that thread.
#pragma once

#include "platform/core/types.h"

#include <functional>
#include <memory>

// What a window handle stands for: the object that handles the window's messages.
class IWindowTarget {
public:
    virtual ~IWindowTarget() = default;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Runs calls on the thread that owns a window. The user-interface layer brings its own; threads of
// this layer use CThreadDispatcher.
class IWindowDispatcher {
public:
    virtual ~IWindowDispatcher() = default;
    // Queues the call for the owner thread; false when that thread takes no more calls.
    virtual bool Post(std::function<void()> call) = 0;
    virtual bool IsOwnerThread() const = 0;
};

// The dispatcher of a thread of this layer: its calls run when that thread calls DispatchPending,
// GetMessage, or waits in SendMessage.
class CThreadDispatcher : public IWindowDispatcher {
public:
    // For the calling thread.
    CThreadDispatcher();
    explicit CThreadDispatcher(ThreadId owner) : owner_(owner) {}

    bool Post(std::function<void()> call) override;
    bool IsOwnerThread() const override;

private:
    ThreadId owner_;
};

// Registers a window; the handle is a small positive integer not in use. The target must stay
// alive until UnregisterWindow returns.
HWND RegisterWindow(IWindowTarget* target, std::shared_ptr<IWindowDispatcher> dispatcher);

// Forgets a window: later posts fail, sends answer 0, queued deliveries to it are dropped. Called
// on another thread than the owner, it waits until a WindowProc call of the window that runs now
// has returned; on the owner thread (even from inside the window's own WindowProc) it does not wait.
void UnregisterWindow(HWND window);

bool IsWindow(HWND window);

// Queues the message for the window's owner thread; false for an unknown or unregistered handle
// or when the owner thread takes no more calls.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the window's WindowProc and answers its result: directly on the owner thread, otherwise
// through the owner's dispatcher while the caller waits (running its own thread's deliveries
// meanwhile, so two threads sending to each other's windows do not lock up). Answers 0 for an
// unknown handle, and when the window is unregistered or its owner stops before the call runs.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
