// CPexorin_MFCDlg: the report command. It summarises the loaded recording (job 17) or the
// history (job 18) under the progress dialog, opens the recording or history report on it and
// afterwards shows the window's frame again.
#include "app/internet_check.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/core/job_codes.h"
#include "platform/ui/prompt_service.h"
#include "reports/report_data.h"
#include "reports/ttlz_log_dlg.h"
#include "reports/ttlz_rec_dlg.h"

using namespace mainwnd;

namespace {

// The longest wait for the fresh reachability check of the map host.
constexpr DWORD kMapCheckMs = 5000;

// A fresh check that the map host can be reached, on a worker of its own.
bool MapHostReachable() {
    CReachabilityCheck check;
    check.Start();
    if (!check.Wait(kMapCheckMs)) {
        return false;
    }
    return check.Result().value_or(false);
}

} // namespace

void CPexorin_MFCDlg::OnBnClickedReport() {
    if (!PausePlayback()) {
        return;
    }
    if (!IsRecordingLoaded() || m_playListRecords.empty()) {
        return;
    }
    const BYTE kind = static_cast<BYTE>(m_nListType & 0x0F);
    const BYTE keptPosition = static_cast<BYTE>(m_data.IsPositionChanged() & CPlayData::kPosMoved);
    const int selected = m_listPlay.GetCurSel();
    const WORD entry = selected >= 0 && static_cast<std::size_t>(selected) < m_playListRecords.size()
                           ? m_playListRecords[static_cast<std::size_t>(selected)]
                           : m_playListRecords.front();
    const BYTE job = kind == CPlayData::kKindLog ? CPlayData::kJobLogReport : CPlayData::kJobRecordingReport;
    const std::uint64_t errors = SourceReadErrors();
    const int read = RunDataReadJob(entry, job);
    if (read == kResultFailed) {
        // Cancelled, aborted and a lost source end quietly or have told the user already; a
        // recording the card could not read must not end the click without a word.
        MessageBox(J("記録を読み込めなかったため、レポートを表示できません。"), J("レポート表示"), MB_OK);
        return;
    }
    if (read != kResultDone) {
        return;
    }
    // A card that failed while the report read it leaves frames without a block: the report shows
    // what was read, and the user learns which part is missing from it.
    if (SourceReadErrors() != errors) {
        const CString missing = report::UnreadPartText(
            m_data, m_nListType, report::UnreadRuns(m_data, m_nListType, m_data.GetFrameCount()));
        if (!missing.IsEmpty()) {
            MessageBox(missing, J("レポート表示"), MB_OK | MB_ICONWARNING);
        }
    }
    // The history's records were read at its load, which may have failed on part of them.
    TellUnreadHistory("レポート表示");
    const BYTE mapOffer = m_mapHost.m_hHostWnd != 0 && (m_nMapFlags & 1) != 0 &&
                                  IsWebView2RuntimeInstalled() && MapHostReachable()
                              ? 1
                              : 0;
    INT_PTR result = 0;
    bool csvWritten = false;
    CString folder;
    if (kind == CPlayData::kKindLog) {
        CTtlzLogDLG dialog(this);
        dialog.m_pPlayData = &m_data;
        dialog.m_nListType = m_nListType;
        dialog.m_strOutputFolder = m_strOutputFolder;
        dialog.m_bMapAvailable = mapOffer;
        result = RunWithDataSetLent(dialog);
        csvWritten = dialog.m_bCsvWritten != 0;
        folder = dialog.m_strOutputFolder;
    } else {
        CTtlzRecDLG dialog(this);
        dialog.m_pPlayData = &m_data;
        dialog.m_nListType = m_nListType;
        dialog.m_pRenderer = &m_mainView;
        dialog.m_pDisplayType = &m_nCameraTypes;
        dialog.m_nCamera = m_bCurrentCameraRow != 0 ? 1 : 0;
        dialog.m_strOutputFolder = m_strOutputFolder;
        dialog.m_bMapAvailable = mapOffer;
        result = RunWithDataSetLent(dialog);
        csvWritten = dialog.m_bCsvWritten != 0;
        folder = dialog.m_strOutputFolder;
    }
    if (result == kResultAborted) {
        return;
    }
    if (result == IDOK || csvWritten) {
        m_strOutputFolder = folder;
    }
    const BYTE flags = static_cast<BYTE>((m_data.IsPositionChanged() & ~CPlayData::kPosMoved) | keptPosition);
    m_data.SetPositionChanged(flags);
    // The report decoded other frames into the pictures.
    RestoreAfterDialog(m_currentFrame.load(), kReport);
}
