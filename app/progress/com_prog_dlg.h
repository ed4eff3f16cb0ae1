// CComProgDLG: the one modal progress window of the program and the only way long work runs. The
// caller names the job type, the job's owner (the object whose work method runs on the worker)
// and the texts, runs it modally and reads the job's outcome from the result: 1 done, 2
// cancelled, 4 closed from outside (the source went away), any other value the worker's failure
// code (kJobResultNoWorker when the job could not run at all).
#pragma once

#include "app/progress/job_runner.h"
#include "app/progress/progress_job.h"
#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"
#include "platform/ui/progress_ctrl.h"

class CComProgDLG : public CDialog {
public:
    enum { IDD = 101 };
    static constexpr int kIdcProgress = 10000;
    static constexpr int kIdcCancel = 10010;
    static constexpr int kIdcMessage = 10100;
    static constexpr int kIdcStep = 10101;

    // stopWaitMs: how long a cancel, failure or close request waits for the worker before the
    // dialog says that it is still waiting (it never ends while the worker uses the owner).
    explicit CComProgDLG(DWORD stopWaitMs = CJobRunner::kStopWaitMs);
    ~CComProgDLG() override;

    // The job's owner; it must outlive the run (the dialog ends only when the worker is done with it).
    void SetJobOwner(IProgressJob* owner) { m_pJob = owner; }
    BOOL SetJobType(BYTE jobType);

    // What the caller sets before the run; texts in code page 932. The texts stay after the run
    // and may be reused by the next run of the same object.
    BYTE m_nFamily = 0;
    BYTE m_nJobType = 0;
    WORD m_nStepCount = 0;
    CString m_strTitle;
    CString m_strMessage;
    CString m_strEndMessage;
    CString m_strStep;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Enter never ends the run; a close of the window acts as the cancel button.
    void OnOK() override;
    void OnCancel() override;

    LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnJobDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnJobDoneNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnJobFailed(WPARAM wParam, LPARAM lParam);
    LRESULT OnStepChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnEnableCancel(WPARAM wParam, LPARAM lParam);
    LRESULT OnAbortJob(WPARAM wParam, LPARAM lParam);
    LRESULT OnWorkerEnded(WPARAM wParam, LPARAM lParam);
    LRESULT OnStopWaitOver(WPARAM wParam, LPARAM lParam);
    LRESULT OnFlashWindow(WPARAM wParam, LPARAM lParam);
    void OnBnClickedCancel();

    DECLARE_MESSAGE_MAP()

private:
    // Ends the run with result once the worker is gone, telling it threadMessage (cancel, abort,
    // or 0) first; until then the dialog stays up and the cancel button is disabled.
    void EndJob(UINT threadMessage, INT_PTR result);
    void ApplyJobTexts();
    // Whether a done report (its lParam) ends the run as done: always, unless an end was asked
    // for before it and the work did not run to its end.
    bool TakesDoneReport(LPARAM lParam);
    void OnRunnerNotice(UINT message, WPARAM wParam, LPARAM lParam);

    IProgressJob* m_pJob = nullptr;
    CProgressCtrl m_ctrlProgress;
    CJobRunner m_runner;
};
