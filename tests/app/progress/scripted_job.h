// A job owner for tests: its work posts the steps it is told to, then ends with its result at once
// or works until it is cancelled, aborted or released.
#pragma once

#include "app/progress/progress_job.h"
#include "platform/core/sync.h"

#include <atomic>
#include <functional>
#include <stdexcept>

namespace test_progress {

class ScriptedJob : public IProgressJob {
public:
    // What the work does.
    int steps = 0;             // step and progress reports posted first
    int progressTotal = 0;     // the steps that make 100 percent (0: steps)
    int result = 1;            // returned when the work ends by itself
    bool untilStopped = false; // works until a cancel or abort message (or release)
    bool ignoreStop = false;   // with untilStopped: goes on after cancel or abort until released,
                               // then ends with the stop
    bool throws = false;
    DWORD pollWaitMs = 1;      // with untilStopped: how long the work waits for its release between
                               // looks at its messages (long: a worker the machine holds back)
    WORD stepCount = 0;
    HWND flashWindow = 0;
    // Runs on the worker when the work sees a cancel or abort (for example to ask a message box).
    std::function<void()> onStop;

    // What was seen.
    std::atomic<HWND> window{0};
    std::atomic<bool> windowKnownBeforeRun{false};
    std::atomic<int> runs{0};
    std::atomic<BYTE> jobType{0};
    std::atomic<BYTE> family{0};
    std::atomic<ThreadId> workerThread{0};
    std::atomic<HWND> workerMainWindow{0};
    std::atomic<int> stopSeen{0};
    std::atomic<bool> finished{false};

    // Lets a job that works until stopped (or that ignores the stop) end.
    CEvent release{true, false};
    // Signalled when the work has started.
    CEvent started{true, false};
    // With holdSteps, the work waits for this before it posts its steps.
    bool holdSteps = false;
    CEvent stepsGo{true, false};

    void SetProgressWindow(HWND progressWindow) override;
    int RunJob(BYTE job, BYTE familyByte) override;
    WORD JobStepCount() const override { return stepCount; }
    HWND JobFlashWindow() const override { return flashWindow; }
};

} // namespace test_progress
