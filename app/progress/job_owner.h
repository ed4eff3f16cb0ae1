// The hand-over of an owner's work to the progress dialog without the dialog knowing the owner's
// class: CProgressJobOwner forwards the runner's two calls to any owner that has
// SetProgressWindow(HWND) and RunJob(BYTE jobType, BYTE family) (the data set does), and
// ApplyJobSetup puts a job that an owner has prepared (job type, family byte, step count, title,
// message) into the dialog.
#pragma once

#include "app/progress/com_prog_dlg.h"
#include "app/progress/progress_job.h"
#include "platform/core/types.h"

template <class Owner> class CProgressJobOwner : public IProgressJob {
public:
    // The owner must outlive every run of a dialog that was given this object.
    explicit CProgressJobOwner(Owner& owner) : m_owner(owner) {}

    void SetProgressWindow(HWND window) override { m_owner.SetProgressWindow(window); }
    int RunJob(BYTE jobType, BYTE family) override { return m_owner.RunJob(jobType, family); }

private:
    Owner& m_owner;
};

// setup: any value with jobType, family, stepCount, title and message members. job becomes the
// dialog's owner of the run.
template <class Setup> void ApplyJobSetup(CComProgDLG& dialog, IProgressJob& job, const Setup& setup) {
    dialog.SetJobOwner(&job);
    dialog.SetJobType(setup.jobType);
    dialog.m_nFamily = setup.family;
    dialog.m_nStepCount = setup.stepCount;
    dialog.m_strTitle = setup.title;
    dialog.m_strMessage = setup.message;
}
