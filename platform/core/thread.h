// Threads of the program: started running or suspended, with a message queue from their first
// instruction, an exit code and a wait with a time-out.
#pragma once

#include "platform/core/types.h"

#include <functional>
#include <memory>

// Flag of CWinThread::Create and AfxBeginThread: the thread waits for ResumeThread before it runs.
constexpr UINT CREATE_SUSPENDED = 0x00000004;
// Exit code reported while the thread has not ended.
constexpr DWORD STILL_ACTIVE = 259;
// Exit code of a thread whose function ended by an exception.
constexpr DWORD kThreadExceptionExitCode = 0xFFFFFFFE;

// Handle of one thread started through the layer. The thread's state (function, exit code, queue)
// is shared by the handle and the running thread, so the handle may go at any time.
//
// Destruction never stops or waits for the thread and never ends the process: a thread that runs
// goes on to its end with its own state (whatever its function uses must stay alive until then,
// which is the owner's business, as with every worker). A thread created suspended and never
// resumed ends without running its function.
class CWinThread {
public:
    using Proc = std::function<UINT()>;

    CWinThread();
    ~CWinThread();
    CWinThread(CWinThread&& other) noexcept;
    CWinThread& operator=(CWinThread&& other) noexcept;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts proc on a new thread (flags 0 or CREATE_SUSPENDED). The thread's id and queue exist
    // when this returns. False when the handle already has a thread or none could be started.
    bool Create(Proc proc, UINT flags = 0);

    // Lets a suspended thread run. Answers the previous suspend count: 1 when the thread was
    // suspended, 0 when it already ran, 0xFFFFFFFF without a thread.
    DWORD ResumeThread();

    // WAIT_OBJECT_0 once the thread has ended (its function returned and its queue is closed),
    // WAIT_TIMEOUT when timeoutMs passed first (INFINITE: no limit), WAIT_FAILED without a thread.
    DWORD Wait(DWORD timeoutMs) const;

    // The function's result once ended, STILL_ACTIVE before; false without a thread.
    bool GetExitCode(DWORD* code) const;

    // The thread's id for PostThreadMessage; 0 without a thread.
    ThreadId GetThreadId() const;

    // The window that message boxes asked for on this thread belong to (0: none).
    void SetMainWindow(HWND window);
    HWND GetMainWindow() const;

    bool IsValid() const { return state_ != nullptr; }

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The main window set for the calling thread (0 for a thread not started through CWinThread).
HWND GetThreadMainWindow();

// The class-library form of a thread start: proc(param) on a new thread; null when it failed.
using AFX_THREADPROC = UINT (*)(void* param);
std::unique_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC proc, void* param, UINT flags = 0);

// The wait of the program's code on a thread handle; see CWinThread::Wait.
DWORD WaitForSingleObject(const CWinThread& thread, DWORD timeoutMs);
