#include "app/progress/job_runner.h"

#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/window_registry.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/ui_dispatcher.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace {

// Runs are numbered across all runners, so that a notice of an earlier run is never taken for one
// of the current run, even when a window handle was reused.
std::atomic<WPARAM> gLastRunId{0};

// A blocking wait for the worker. On the user-interface thread it shows the message boxes that the
// worker asks for meanwhile, so that a worker waiting for an answer does not hold the wait up.
DWORD WaitForThread(const CWinThread& thread, DWORD timeoutMs) {
    return IsUiThread() ? WaitServingPrompts(thread, timeoutMs) : thread.Wait(timeoutMs);
}

// The tests' tail of every worker; never destroyed, so that a worker ending during the program's
// exit still finds it.
std::mutex& WorkerTailMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::function<void()>& WorkerTail() {
    static auto* tail = new std::function<void()>;
    return *tail;
}

void RunWorkerTail() {
    std::function<void()> tail;
    {
        std::lock_guard lock(WorkerTailMutex());
        tail = WorkerTail();
    }
    if (tail) {
        tail();
    }
}

} // namespace

void SetJobRunnerWorkerTail(std::function<void()> tail) {
    std::lock_guard lock(WorkerTailMutex());
    WorkerTail() = std::move(tail);
}

CJobRunner::CJobRunner(DWORD stopWaitMs) : stopWaitMs_(stopWaitMs) {}

CJobRunner::~CJobRunner() {
    stopTimer_.Kill();
    if (working_) {
        PostThreadMessage(thread_.GetThreadId(), kMsgCancelJob, 0, 0);
    }
    JoinEndedWorker();
}

void CJobRunner::JoinEndedWorker() {
    if (thread_.IsValid()) {
        WaitForThread(thread_, INFINITE);
    }
}

CJobRunner::StartResult CJobRunner::Start(IProgressJob* owner, BYTE jobType, BYTE family, HWND window) {
    if (working_) {
        return StartResult::NoThread;
    }
    ending_ = false;
    aborting_ = false;
    result_ = 0;
    const JobRow* row = FindJobRow(jobType, family);
    if (row == nullptr || owner == nullptr) {
        return StartResult::NoWorker;
    }
    owner->SetProgressWindow(window);

    const WPARAM runId = ++gLastRunId;
    // The worker touches the owner only until it posts its end notice, and nothing of the runner.
    auto work = [owner, jobType, family, row, window, runId]() -> UINT {
        int result = kJobResultNoWorker;
        HWND flash = 0;
        JobReport report{kMsgJobFailed, kJobResultNoWorker};
        try {
            result = owner->RunJob(jobType, family);
            flash = row->flashAfter ? owner->JobFlashWindow() : 0;
            report = ReportForResult(*row, result);
        } catch (...) {
            result = kJobResultNoWorker;
        }
        PostMessage(window, report.message, report.wParam, report.lParam);
        if (flash != 0) {
            PostMessage(window, kMsgJobFlashWindow, runId, flash);
        }
        PostMessage(window, kMsgJobWorkerEnded, runId, 0);
        RunWorkerTail();
        return WorkerExitCode(*row, result);
    };

    // The worker of the run before has ended its run; its thread ends before this one takes its place.
    JoinEndedWorker();
    CWinThread thread;
    if (!thread.Create(work, CREATE_SUSPENDED)) {
        return StartResult::NoThread;
    }
    thread.SetMainWindow(window);
    thread_ = std::move(thread);
    window_ = window;
    runId_ = runId;
    working_ = true;
    thread_.ResumeThread();
    return StartResult::Started;
}

bool CJobRunner::RequestEnd(UINT threadMessage, INT_PTR result) {
    if (ending_ && threadMessage != kMsgAbortJob) {
        return false;
    }
    ending_ = true;
    aborting_ = aborting_ || threadMessage == kMsgAbortJob;
    result_ = result;
    if (!working_) {
        return true;
    }
    if (threadMessage != 0) {
        PostThreadMessage(thread_.GetThreadId(), threadMessage, 0, 0);
    }
    if (!stopTimer_.IsActive()) {
        const HWND window = window_;
        const WPARAM runId = runId_;
        stopTimer_.Start(stopWaitMs_,
                         [window, runId] { PostMessage(window, kMsgJobStopWaitOver, runId, 0); });
    }
    return false;
}

bool CJobRunner::TakeCompletion(INT_PTR result) {
    if (!ending_) {
        return true;
    }
    if (aborting_) {
        return false;
    }
    result_ = result;
    return true;
}

CJobRunner::Notice CJobRunner::OnNotice(UINT message, WPARAM wParam) {
    if (!working_ || wParam != runId_) {
        return Notice::None;
    }
    if (message == kMsgJobFlashWindow) {
        return Notice::FlashWindow;
    }
    if (message == kMsgJobWorkerEnded) {
        FinishRun();
        return Notice::WorkerEnded;
    }
    if (message == kMsgJobStopWaitOver) {
        // The end notice is the worker's last post; should it have been lost, the thread's end
        // still ends the wait.
        if (thread_.Wait(0) == WAIT_OBJECT_0) {
            FinishRun();
            return Notice::WorkerEnded;
        }
        return Notice::StillWaiting;
    }
    return Notice::None;
}

DWORD CJobRunner::WaitForWorker(DWORD timeoutMs) const {
    return thread_.IsValid() ? WaitForThread(thread_, timeoutMs) : WAIT_OBJECT_0;
}

void CJobRunner::FinishRun() {
    working_ = false;
    stopTimer_.Kill();
}
