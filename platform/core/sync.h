// Events and named mutexes for the program's threads, with waits that time out.
#pragma once

#include "platform/core/types.h"

#include <memory>
#include <string>

// An event: signalled by SetEvent, waited for with Wait. A manual-reset event stays signalled
// until ResetEvent and releases every waiter; an auto-reset event releases one waiter and goes
// back to unsignalled (a SetEvent with nobody waiting is kept for the next waiter).
// Copies refer to the same event, so the owner and a thread can each hold one; like a handle, a
// const event can still be set and reset.
class CEvent {
public:
    explicit CEvent(bool manualReset = false, bool initiallySet = false);

    void SetEvent() const;
    void ResetEvent() const;
    // WAIT_OBJECT_0 when the event was (or became) signalled within timeoutMs (INFINITE: no
    // limit), otherwise WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A mutex of this process found by its name: every CNamedMutex made with the same name refers to
// the same mutex while one of them exists. It belongs to the thread that obtained it, which may
// obtain it again (each Wait needs its Release) and must release it before it ends. Releasing a mutex one
// does not own fails and changes nothing, so code may release after a wait that timed out.
class CNamedMutex {
public:
    explicit CNamedMutex(const std::string& name);
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // WAIT_OBJECT_0 when obtained within timeoutMs (INFINITE: no limit), otherwise WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs);
    // False when the calling thread does not own the mutex.
    bool Release();

    const std::string& Name() const { return name_; }

private:
    struct State;
    std::string name_;
    std::shared_ptr<State> state_;
};

// The waits of the program's code on events and mutexes.
DWORD WaitForSingleObject(const CEvent& event, DWORD timeoutMs);
DWORD WaitForSingleObject(CNamedMutex& mutex, DWORD timeoutMs);
