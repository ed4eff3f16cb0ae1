// The work of one progress-dialog job, handed to the job runner by the object that owns the job
// (the data set, a conversion, backup or format dialog, the graph panel). The runner knows no
// owner: it calls this interface on the worker thread and reports the result to the dialog.
#pragma once

#include "platform/core/types.h"

class IProgressJob {
public:
    virtual ~IProgressJob() = default;

    // Called on the user-interface thread before the worker starts: the window to which the work
    // posts its progress reports (kMsgProgress, kMsgJobStep, kMsgEnableCancel).
    virtual void SetProgressWindow(HWND window) = 0;

    // The owner's long operation for this job type and family byte, run on the worker thread.
    // Its result decides the report (the job table). Long loops call PollCancelMessage and stop
    // with 2 on cancel and 4 on abort.
    virtual int RunJob(BYTE jobType, BYTE family) = 0;

    // Job 27: the number of steps the job will report (the recordings it exports).
    virtual WORD JobStepCount() const { return 0; }

    // Jobs 8 and 11: the window whose taskbar button flashes after the report (0: none). Asked on
    // the worker right after RunJob returned.
    virtual HWND JobFlashWindow() const { return 0; }
};
