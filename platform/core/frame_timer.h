// The frame clock of playback and the program's one-shot timers: a timer on its own thread that
// calls back at absolute deadlines of the steady clock, so it keeps its rate without drift.
#pragma once

#include "platform/core/types.h"

#include <chrono>
#include <functional>
#include <memory>

// Kinds of timer.
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;

// One timer. Its callback runs on the timer's own thread, never twice at once. A periodic tick
// that comes while the callback still runs is not stacked up: after an overrun the timer fires
// once at once and then keeps to its original schedule, skipping the deadlines it missed.
//
// The callback must not wait for a thread that may be killing its timer (for example with
// SendMessage to a window of that thread): the kill waits for the callback. Post instead. Like any
// thread function it must not let an exception escape (that ends the program).
class CFrameTimer {
public:
    using Callback = std::function<void()>;

    CFrameTimer();
    // Kills the timer (see Kill).
    ~CFrameTimer();
    CFrameTimer(const CFrameTimer&) = delete;
    CFrameTimer& operator=(const CFrameTimer&) = delete;

    // Starts the timer: the first call comes periodMs (1 or more) after the start, then every
    // periodMs for TIME_PERIODIC, or only once for TIME_ONESHOT. False when the timer already runs,
    // periodMs is 0, or no thread could be started. Called by the owner, not concurrently with
    // Kill (Kill and IsActive may otherwise come from any thread).
    bool Start(UINT periodMs, Callback callback, UINT kind = TIME_PERIODIC);

    // Stops the timer: no callback starts after this. From any other thread it waits until a
    // callback that runs now has returned and the callback (with what it captured) is destroyed;
    // from inside the timer's own callback it returns at once and the timer ends when the
    // callback returns. Nothing happens when the timer does not run.
    void Kill();
    // The same, but waits at most bound for a callback that runs now: false when it still runs
    // then (no callback starts after this either way, and the timer's own data lives until the
    // callback has returned). From inside the callback it returns true at once.
    bool Kill(std::chrono::milliseconds bound);
    // False while a callback runs, or the thread of a killed timer has not yet ended after it.
    bool HasEnded() const;

    // True from Start until the timer was killed or its one shot has run.
    bool IsActive() const;
    // A callback runs now (a test waits for a tick that is under way).
    bool IsInCallback() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Tests: observer runs on the killing thread whenever a kill from another thread is about to wait
// for a callback that is running now (a test may then let that callback go on, so that what the
// killer does after the kill is seen to follow the callback). An empty function removes it.
void SetFrameTimerKillObserver(std::function<void()> observer);

// The multimedia-timer form that the main window uses, with timer ids. The callback receives the
// timer's id. Answers the new timer's id (never 0), or 0 when it could not be made.
using TimerCallback = std::function<void(UINT timerId)>;
UINT timeSetEvent(UINT delayMs, TimerCallback callback, UINT kind);

// Kills the timer of that id as CFrameTimer::Kill does (also from inside its own callback). False
// for an unknown id, a timer already killed, or a one-shot timer that has fired.
bool timeKillEvent(UINT timerId);
