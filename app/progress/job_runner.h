// Runs the worker thread of one progress-dialog job and follows it until it has ended. The
// dialog that shows the job hands the runner's notices to it; ending a run never blocks the
// user-interface thread, so message boxes that the worker asks for are shown meanwhile.
#pragma once

#include "app/progress/job_table.h"
#include "app/progress/progress_job.h"
#include "platform/core/frame_timer.h"
#include "platform/core/thread.h"
#include "platform/core/types.h"

#include <cstdint>
#include <functional>

// The runner's own notices to the dialog window; wParam the run's number.
constexpr UINT kMsgJobWorkerEnded = WM_USER + 1536;  // the worker is done with the owner
constexpr UINT kMsgJobStopWaitOver = WM_USER + 1537; // the stop wait's time passed again
constexpr UINT kMsgJobFlashWindow = WM_USER + 1538;  // lParam the window whose taskbar button flashes

// Tests: tail runs on each worker after its last post (the end notice), where the thread goes on
// to end. An empty function removes it.
void SetJobRunnerWorkerTail(std::function<void()> tail);

class CJobRunner {
public:
    // How long a stop waits before the dialog says that it is still waiting for the worker.
    static constexpr DWORD kStopWaitMs = 10000;

    enum class StartResult : std::uint8_t { Started, NoWorker, NoThread };
    enum class Notice : std::uint8_t { None, WorkerEnded, StillWaiting, FlashWindow };

    explicit CJobRunner(DWORD stopWaitMs = kStopWaitMs);
    // A worker that still runs is told to cancel and waited for without limit: it uses the owner's
    // data, which must outlive it. Message boxes it asks for meanwhile are shown. A worker whose end
    // notice came is waited for too, to the end of its thread: it has posted its last message and
    // only returns, but a thread left running past its runner could still be inside that post when
    // the program exits and takes down what the post uses.
    ~CJobRunner();
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;

    // Starts the worker of the job for owner: the owner learns the window first, then the worker
    // thread is created suspended, made to belong to window (message boxes it asks for), and
    // resumed. It reports to window with the job table's report, then with kMsgJobWorkerEnded.
    // A runner runs one job at a time; Start while a worker runs answers NoThread.
    StartResult Start(IProgressJob* owner, BYTE jobType, BYTE family, HWND window);

    // True from a successful Start until the worker's end notice was handled.
    bool IsWorking() const { return working_; }
    // True once an end was asked for (RequestEnd) in this run.
    bool IsEnding() const { return ending_; }
    // The result the run ends with (valid once RequestEnd was called).
    INT_PTR Result() const { return result_; }
    ThreadId WorkerThreadId() const { return thread_.GetThreadId(); }

    // Asks the run to end with result. threadMessage (kMsgCancelJob, kMsgAbortJob, or 0 for none)
    // is posted to the worker first. True when the caller may end at once: no worker runs. Else
    // the run ends when the worker's end notice arrives (OnNotice answers WorkerEnded). A later
    // request is ignored unless it is an abort, which replaces the result.
    bool RequestEnd(UINT threadMessage, INT_PTR result);

    // The worker reported its job done and completed (kJobReportCompleted): a cancel asked for
    // meanwhile came after the work had run to its end, and the worker never saw it. The run ends
    // with result, which says what happened, rather than with the cancel's; an abort (the dialogs
    // close) stays. True when the run ends with result (also when no end was asked for).
    bool TakeCompletion(INT_PTR result);

    // Handles the runner's notices. WorkerEnded when the worker of this run has ended (the caller
    // then ends with Result() if IsEnding()); StillWaiting each time the stop wait passes again
    // with the worker still running; FlashWindow when the owner's window (the notice's lParam)
    // should flash its taskbar button, which only the user-interface thread may do; None for
    // anything else, notices of other runs included.
    Notice OnNotice(UINT message, WPARAM wParam);

    // Waits at most timeoutMs for the worker thread to end, for code that must block, showing the
    // message boxes it asks for meanwhile (WAIT_OBJECT_0 also when no worker was started).
    DWORD WaitForWorker(DWORD timeoutMs) const;

private:
    void FinishRun();
    // Waits for the thread of a run whose end notice came (the worker only returns by then).
    void JoinEndedWorker();

    const DWORD stopWaitMs_;
    CWinThread thread_;
    CFrameTimer stopTimer_;
    HWND window_ = 0;
    WPARAM runId_ = 0;
    bool working_ = false;
    bool ending_ = false;
    bool aborting_ = false; // an abort was asked for in this run
    INT_PTR result_ = 0;
};
