// CPexorin_MFCDlg: the still-picture conversion command (8002, 373), which hands the dialog the
// window's frame, screen and views, the acceleration extraction over the ticked continuous
// recordings (1074) and the file output of the extraction list (1075).
#include "app/acc_ext_dlg.h"
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "app/progress/job_table.h"
#include "app/tool_menu_rules.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/pic_cvt_dlg.h"
#include "platform/core/job_codes.h"
#include "platform/ui/prompt_service.h"
#include "playback/progress_job_setup.h"
#include "views/aw_view_dlg.h"
#include "views/screen_modes.h"

using namespace mainwnd;

namespace {

// The state image of an unticked row; any other counts as ticked.
constexpr UINT kUnticked = 1;

} // namespace

void CPexorin_MFCDlg::OnBnClickedStillConvert() {
    // A log has no stills.
    if (!IsRecordingLoaded() || (m_bListState & 0x0F) == CPlayData::kKindLog) {
        return;
    }
    CPicCvtDLG dialog(this);
    dialog.screenMode = m_screenMode;
    // One surround camera alone is in front when it is the second.
    dialog.frontCamera =
        m_screenMode == kScreenSurroundAloneProjected ? (m_bCurrentCameraRow != 0 ? 1 : 0) : m_bPictureSwap;
    if (m_screenMode >= kScreenSurroundOtherProjected && m_screenMode <= kScreenSurroundAloneProjected &&
        m_screenMode != kScreenSurroundAlonePlain) {
        dialog.firstView = &m_mainView;
        dialog.secondView = &m_secondView;
    }
    if (m_screenMode == kLayoutSeparateWindows) {
        CAWViewDLG* first = m_pMainCameraWnd != nullptr ? m_pMainCameraWnd : m_pSubCameraWnd;
        if (first == nullptr) {
            return;
        }
        const BYTE layout = first->GetFormatCode();
        if (layout != 2 && layout != 3 && layout != 6 && layout != 8) {
            dialog.screenMode = layout;
        }
        dialog.frontCamera = 0;
        dialog.firstView = m_pMainCameraWnd != nullptr ? &m_pMainCameraWnd->View() : nullptr;
        dialog.secondView = m_pSubCameraWnd != nullptr ? &m_pSubCameraWnd->View() : nullptr;
    }
    if (!PausePlayback()) {
        return;
    }
    const DWORD frame = m_currentFrame.load();
    dialog.listType = m_bListState;
    dialog.playData = &m_data;
    dialog.currentFrame = frame;
    dialog.tilePosition = m_bTilePosition;
    dialog.cameraTypes = m_bSurroundTypes;
    dialog.saveFolder = m_strOutputFolder;
    const INT_PTR result = RunWithDataSetLent(dialog);
    if (result == kResultAborted) {
        return;
    }
    if (result == IDOK) {
        m_strOutputFolder = dialog.saveFolder;
    }
    // The conversion decoded other frames into the pictures: the window's frame again.
    RestoreAfterDialog(frame, kStillConvert);
}

void CPexorin_MFCDlg::OnBnClickedExtract() {
    if (m_bSourceLoaded == 0 || m_data.GetNormalCount() == 0 ||
        (m_bListState & 0x0F) != CPlayData::kKindNormal) {
        return;
    }
    m_playListRecords.clear();
    for (int row = 0; row < m_listFiles.GetItemCount(); ++row) {
        const std::optional<WORD> record = RecordIndexOfRow(row);
        if (record && (m_listFiles.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) != kUnticked) {
            m_playListRecords.push_back(*record);
        }
    }
    if (m_playListRecords.empty()) {
        ShowErrorBox(CString::FromUtf8("選択されたデータがありません。"));
        return;
    }
    CAccExtDLG count(this);
    count.m_nCount = m_nExtractCount;
    if (count.DoModal() != IDOK) {
        return;
    }
    m_nExtractCount = static_cast<WORD>(count.m_nCount);
    CComProgDLG progress;
    const CProgressJobSetup setup =
        CProgressJobSetup::SetupExtractJob(m_data, m_playListRecords, m_nExtractCount);
    ApplyJobSetup(progress, ListReadJob(), setup);
    if (progress.DoModal() != kResultDone) {
        return;
    }
    // An empty list would look like a failure to read: the user learns why nothing came out, and
    // the continuous list stays with its ticks.
    if (m_data.GetExtractCount() == 0) {
        MessageBox(
            CString::FromUtf8("抽出できる区間がありませんでした。\n抽出には2分以上続く記録が必要です。"),
            CString::FromUtf8("抽出"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowExtractList();
}

void CPexorin_MFCDlg::OnBnClickedBatchConvert() {
    // The file output packs recordings of the extraction list only.
    if (m_bSourceLoaded == 0 || (m_bListState & 0x0F) != CPlayData::kKindExtract) {
        return;
    }
    if (!PausePlayback()) {
        return;
    }
    const bool loaded = IsRecordingLoaded();
    const DWORD frame = m_currentFrame.load();
    // While the file list shows the extraction list, its ticks choose the recordings.
    if (!loaded) {
        StoreListChecks();
    }
    CMovSCvtDLG dialog(this);
    dialog.listType = m_bListState;
    dialog.playData = &m_data;
    dialog.saveFolder = m_strOutputFolder;
    dialog.previousEntry = loaded ? m_data.GetSelectedIndex() : CMovSCvtDLG::kNoEntry;
    const INT_PTR result = RunWithDataSetLent(dialog);
    if (result == kResultAborted) {
        return;
    }
    if (result == IDOK) {
        m_strOutputFolder = dialog.saveFolder;
    }
    // The export opened other recordings and read other frames: the window's frame again.
    RestoreAfterDialog(frame, kBatchConvert);
}
