/*
 * Plays a job whose course the test sets beforehand. RunJob notes where it runs, signals its
 * start, posts its reports, then throws, returns its result or polls until stopped or released.
 */
#include "tests/app/progress/scripted_job.h"

#include "platform/core/app_messages.h"
#include "platform/core/thread.h"
#include "platform/core/window_registry.h"

namespace test_progress {

void ScriptedJob::SetProgressWindow(HWND progressWindow) {
    window = progressWindow;
    // True only if the window arrives before the first run; a later call on a reused object clears
    // it.
    windowKnownBeforeRun = runs == 0;
}

int ScriptedJob::RunJob(BYTE job, BYTE familyByte) {
    ++runs;
    jobType = job;
    family = familyByte;
    workerThread = GetCurrentThreadId();
    workerMainWindow = GetThreadMainWindow();
    // Signalled after the fields above are stored, so a test that has seen it can read them.
    started.SetEvent();
    if (holdSteps) {
        stepsGo.Wait(INFINITE);
    }
    // With 3 steps and a total of 5 the reports are 20, 40 and 60.
    const int total = progressTotal > 0 ? progressTotal : steps;
    for (int i = 0; i < steps; ++i) {
        PostMessage(window, kMsgJobStep, static_cast<WPARAM>(i), 0);
        PostMessage(window, kMsgProgress, static_cast<WPARAM>((i + 1) * 100 / total), 0);
    }
    if (throws) {
        throw std::runtime_error("the work broke down");
    }
    int outcome = result;
    if (untilStopped) {
        for (;;) {
            const int poll = PollCancelMessage();
            // Only the first stop is recorded, so onStop runs at most once even when ignoreStop
            // keeps the loop going.
            if (poll != kPollContinue && stopSeen == 0) {
                stopSeen = poll;
                if (onStop) {
                    onStop();
                }
            }
            if (poll != kPollContinue && !ignoreStop) {
                outcome = poll;
                break;
            }
            if (release.Wait(pollWaitMs) == WAIT_OBJECT_0) {
                // A job that went on after its stop still ends stopped, as a slow worker does.
                outcome = poll != kPollContinue ? poll : stopSeen != 0 ? stopSeen.load() : result;
                break;
            }
        }
    }
    // Not reached when the job throws, so finished then stays false.
    finished = true;
    return outcome;
}

} // namespace test_progress
