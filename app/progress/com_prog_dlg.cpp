/*
 * Shows the progress of a background job and closes with that job's result code. OnInitDialog sets
 * the texts for the job type and starts the job through m_runner; from then on progress,
 * completion, failure and step changes arrive as window messages. Requests to finish go through
 * EndJob, which closes the dialog at once if the runner allows it and otherwise leaves it open
 * until the runner reports that the worker has ended. The runner's ending state is what the
 * handlers consult to ignore reports that come too late. The job type and job must be set before
 * the dialog opens.
 */
#include "app/progress/com_prog_dlg.h"

#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"

#include <QApplication>
#include <QWidget>

namespace {

CString Jp(const char* utf8) {
    return CString::FromUtf8(utf8);
}

} // namespace

BEGIN_MESSAGE_MAP(CComProgDLG, CDialog)
ON_MESSAGE(kMsgProgress, &CComProgDLG::OnProgress)
ON_MESSAGE(kMsgJobDone, &CComProgDLG::OnJobDone)
ON_MESSAGE(kMsgJobDoneMessage, &CComProgDLG::OnJobDoneNotify)
ON_MESSAGE(kMsgJobFailed, &CComProgDLG::OnJobFailed)
ON_MESSAGE(kMsgJobStep, &CComProgDLG::OnStepChanged)
ON_MESSAGE(kMsgEnableCancel, &CComProgDLG::OnEnableCancel)
ON_MESSAGE(kMsgCloseDialogs, &CComProgDLG::OnAbortJob)
ON_MESSAGE(kMsgJobWorkerEnded, &CComProgDLG::OnWorkerEnded)
ON_MESSAGE(kMsgJobStopWaitOver, &CComProgDLG::OnStopWaitOver)
ON_MESSAGE(kMsgJobFlashWindow, &CComProgDLG::OnFlashWindow)
ON_BN_CLICKED(CComProgDLG::kIdcCancel, &CComProgDLG::OnBnClickedCancel)
END_MESSAGE_MAP()

CComProgDLG::CComProgDLG(DWORD stopWaitMs) : CDialog(IDD, nullptr), m_runner(stopWaitMs) {}

CComProgDLG::~CComProgDLG() = default;

BOOL CComProgDLG::SetJobType(BYTE jobType) {
    m_nJobType = jobType;
    return TRUE;
}

void CComProgDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kIdcProgress, m_ctrlProgress);
    DDX_Text(pDX, kIdcMessage, m_strMessage);
    DDX_Text(pDX, kIdcStep, m_strStep);
}

// Apart from the title and the disabled step line, this only fills the member strings; the
// UpdateData(FALSE) that follows in OnInitDialog puts them into the controls.
void CComProgDLG::ApplyJobTexts() {
    SetWindowText(m_strTitle);
    CWnd* step = GetDlgItem(kIdcStep);
    switch (m_nJobType) {
    case 9:
    case 12:
        SetWindowText(Jp("フォーマット中"));
        m_strStep = Jp("ステップ 1/2");
        break;
    case 10:
        step->EnableWindow(FALSE);
        // A single blank is not an empty string, so a later run of job 11 on this object still
        // passes its check and shows step 2/2.
        m_strStep = " ";
        m_strMessage = Jp("SDカードを一旦抜き、再度挿入してください。");
        break;
    case 11:
        SetWindowText(Jp("フォーマット中"));
        // Only a run that follows the first format step on this object shows the step line.
        if (!m_strStep.IsEmpty()) {
            m_strStep = Jp("ステップ 2/2");
        }
        m_strMessage = Jp("フォーマット中はSDカードの抜き差しをしないでください。");
        break;
    case 17:
    case 18:
        SetWindowText(Jp("レポート表示"));
        break;
    case 27:
        // Job 27 asks the job itself for its step count, while job 26 uses the count already in
        // m_nStepCount. The line starts at 0 and changes with the first step message.
        if (m_pJob != nullptr) {
            m_nStepCount = m_pJob->JobStepCount();
        }
        [[fallthrough]];
    case 26:
        m_strStep = CStringFormat(Jp("ステップ 0/%d"), m_nStepCount);
        break;
    default:
        step->EnableWindow(FALSE);
        m_strStep.Empty();
        break;
    }
}

BOOL CComProgDLG::OnInitDialog() {
    // The base call comes first because its data exchange attaches m_ctrlProgress to the control,
    // which the range and hide calls below need.
    CDialog::OnInitDialog();
    ApplyJobTexts();
    UpdateData(FALSE);
    m_ctrlProgress.SetRange(0, 100);
    if (m_nJobType == 10) {
        m_ctrlProgress.ShowWindow(SW_HIDE);
    }
    if (m_runner.Start(m_pJob, m_nJobType, m_nFamily, m_hWnd) != CJobRunner::StartResult::Started) {
        // A job that cannot run ends at once with its code instead of waiting for a cancel.
        EndJob(0, kJobResultNoWorker);
    }
    return TRUE;
}

BOOL CComProgDLG::PreTranslateMessage(MSG* pMsg) {
    // Enter and Escape are swallowed before the dialog sees them, so a stray key press can neither
    // close it nor press the cancel button.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// Left empty because the base version would close the dialog while the job is still running.
void CComProgDLG::OnOK() {}

// A close request counts as a press of the cancel button, and only while that button is enabled,
// so a job that has disabled cancelling cannot be stopped this way.
void CComProgDLG::OnCancel() {
    CWnd* cancel = GetDlgItem(kIdcCancel);
    if (cancel != nullptr && cancel->IsWindowEnabled()) {
        OnBnClickedCancel();
    }
}

void CComProgDLG::OnBnClickedCancel() {
    EndJob(kMsgCancelJob, kResultCancelled);
}

// A true from RequestEnd means the dialog can close now. Otherwise, once an end is under way, the
// button is disabled and the dialog stays up until OnRunnerNotice hears that the worker has ended.
// The closing code is read from the runner, not from the parameter, because TakeCompletion can
// turn a cancelled run into a done one.
void CComProgDLG::EndJob(UINT threadMessage, INT_PTR result) {
    if (m_runner.RequestEnd(threadMessage, result)) {
        EndDialog(static_cast<int>(m_runner.Result()));
        return;
    }
    if (m_runner.IsEnding()) {
        if (CWnd* cancel = GetDlgItem(kIdcCancel)) {
            cancel->EnableWindow(FALSE);
        }
    }
}

LRESULT CComProgDLG::OnProgress(WPARAM wParam, LPARAM) {
    m_ctrlProgress.SetPos(static_cast<int>(wParam));
    return 0;
}

// With no end under way, a done report is accepted at once. After a cancel it needs both the
// completed marker and the runner's consent, and TakeCompletion is not called unless the marker is
// there.
bool CComProgDLG::TakesDoneReport(LPARAM lParam) {
    // A cancel given as the work ran to its end reached the worker too late: the job is done, and
    // the run ends as done (with its end message) rather than silently as cancelled.
    return !m_runner.IsEnding() || (lParam == kJobReportCompleted && m_runner.TakeCompletion(kResultDone));
}

LRESULT CComProgDLG::OnJobDone(WPARAM, LPARAM lParam) {
    if (!TakesDoneReport(lParam)) {
        return 0;
    }
    m_ctrlProgress.SetPos(100);
    EndJob(0, kResultDone);
    return 0;
}

LRESULT CComProgDLG::OnJobDoneNotify(WPARAM wParam, LPARAM lParam) {
    if (!TakesDoneReport(lParam)) {
        return 0;
    }
    m_ctrlProgress.SetPos(static_cast<int>(wParam));
    // The run is ended only after the user has answered this box, so the dialog stays behind it
    // until then.
    MessageBox(m_strEndMessage, m_strTitle, MB_OK);
    EndJob(0, kResultDone);
    return 0;
}

LRESULT CComProgDLG::OnJobFailed(WPARAM wParam, LPARAM) {
    // A failure reported after an end was requested is dropped, so the result already chosen, such
    // as a cancel, is kept.
    if (m_runner.IsEnding()) {
        return 0;
    }
    EndJob(kMsgCancelJob, static_cast<INT_PTR>(wParam));
    return 0;
}

LRESULT CComProgDLG::OnStepChanged(WPARAM wParam, LPARAM) {
    const WORD step = LOWORD(wParam);
    // Steps arrive counted from 0 and are shown from 1: with three steps, 0 shows 1/3, 2 shows
    // 3/3, and 3 is ignored. The text goes straight to its control, since a full UpdateData(FALSE)
    // would also write m_strMessage over a waiting notice.
    if (step < m_nStepCount) {
        m_strStep = CStringFormat(Jp("ステップ %d/%d"), step + 1, m_nStepCount);
        SetDlgItemText(kIdcStep, m_strStep);
    }
    return 0;
}

LRESULT CComProgDLG::OnEnableCancel(WPARAM wParam, LPARAM) {
    if (CWnd* cancel = GetDlgItem(kIdcCancel)) {
        // A cancel that was given stays given.
        cancel->EnableWindow(wParam == 1 && !m_runner.IsEnding());
    }
    return 0;
}

LRESULT CComProgDLG::OnAbortJob(WPARAM, LPARAM) {
    // A card being formatted is taken out and put back on purpose: formatting goes on.
    if (!IsCardFormatJob(m_nJobType)) {
        // The separate message and result code let the worker and the caller tell this from a
        // cancel by the user.
        EndJob(kMsgAbortJob, kResultAborted);
    }
    return 0;
}

LRESULT CComProgDLG::OnWorkerEnded(WPARAM wParam, LPARAM lParam) {
    OnRunnerNotice(kMsgJobWorkerEnded, wParam, lParam);
    return 0;
}

LRESULT CComProgDLG::OnStopWaitOver(WPARAM wParam, LPARAM lParam) {
    OnRunnerNotice(kMsgJobStopWaitOver, wParam, lParam);
    return 0;
}

LRESULT CComProgDLG::OnFlashWindow(WPARAM wParam, LPARAM lParam) {
    OnRunnerNotice(kMsgJobFlashWindow, wParam, lParam);
    return 0;
}

// Common end of the three runner messages: the runner judges the message, and the dialog acts only
// on the notice it returns.
void CComProgDLG::OnRunnerNotice(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (m_runner.OnNotice(message, wParam)) {
    case CJobRunner::Notice::WorkerEnded:
        // A worker that ends before any end was requested does not close the dialog here; that is
        // left to the EndJob call of a report or a cancel.
        if (m_runner.IsEnding()) {
            EndDialog(static_cast<int>(m_runner.Result()));
        }
        break;
    case CJobRunner::Notice::StillWaiting:
        SetDlgItemText(kIdcMessage, Jp("処理の終了を待っています。しばらくお待ちください。"));
        break;
    case CJobRunner::Notice::FlashWindow:
        // lParam carries a window handle, which may no longer belong to a window with a widget, so
        // both are checked before use.
        if (CWnd* window = CWnd::FromHandle(static_cast<HWND>(lParam)); window && window->GetWidget()) {
            // The owner's window asks for attention in the taskbar until it is activated.
            QApplication::alert(window->GetWidget()->window());
        }
        break;
    case CJobRunner::Notice::None:
        break;
    }
}
