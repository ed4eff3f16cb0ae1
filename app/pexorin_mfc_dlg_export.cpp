// CPexorin_MFCDlg: the output commands: the still-picture conversion (8002, 373), which hands the
// dialog the window's frame, screen and views, the acceleration extraction over the ticked
// continuous recordings (1074), the file output of the extraction list (1075), the log
// conversion, print and movie conversion, and the step that shows the window's frame again after
// them.
#include "app/acc_ext_dlg.h"
#include "app/commands/movie_hand_over.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "app/progress/job_table.h"
#include "app/record_list_columns.h"
#include "app/tool_menu_rules.h"
#include "export/log_cvt_dlg.h"
#include "export/log_tracks.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/pic_cvt_dlg.h"
#include "export/print_dlg.h"
#include "platform/core/job_codes.h"
#include "platform/ui/menu.h"
#include "platform/ui/print_dialog.h"
#include "platform/ui/prompt_service.h"
#include "playback/progress_job_setup.h"
#include "views/aw_view_dlg.h"
#include "views/screen_modes.h"

using namespace mainwnd;

void CPexorin_MFCDlg::OnBnClickedStillConvert() {
    // A log has no stills.
    if (!IsRecordingLoaded() || (m_nListType & 0x0F) == CPlayData::kKindLog) {
        return;
    }
    CPicCvtDLG dialog(this);
    dialog.m_nScreenMode = m_screenMode;
    // One surround camera alone is in front when it is the second.
    dialog.m_nFrontCamera =
        m_screenMode == kScreenSurroundAloneProjected ? (m_bCurrentCameraRow != 0 ? 1 : 0) : m_bPictureSwap;
    if (m_screenMode >= kScreenSurroundOtherProjected && m_screenMode <= kScreenSurroundAloneProjected &&
        m_screenMode != kScreenSurroundAlonePlain) {
        dialog.m_pFirstView = &m_mainView;
        dialog.m_pSecondView = &m_secondView;
    }
    if (m_screenMode == kLayoutSeparateWindows) {
        CAWViewDLG* first = m_pMainCameraWnd != nullptr ? m_pMainCameraWnd : m_pSubCameraWnd;
        if (first == nullptr) {
            return;
        }
        const BYTE layout = first->GetFormatCode();
        if (layout != 2 && layout != 3 && layout != 6 && layout != 8) {
            dialog.m_nScreenMode = layout;
        }
        dialog.m_nFrontCamera = 0;
        dialog.m_pFirstView = m_pMainCameraWnd != nullptr ? &m_pMainCameraWnd->View() : nullptr;
        dialog.m_pSecondView = m_pSubCameraWnd != nullptr ? &m_pSubCameraWnd->View() : nullptr;
    }
    if (!PausePlayback()) {
        return;
    }
    const DWORD frame = m_currentFrame.load();
    dialog.m_nListType = m_nListType;
    dialog.m_pPlayData = &m_data;
    dialog.m_nCurrentFrame = frame;
    dialog.m_nTilePosition = m_nTilePosition;
    dialog.m_nCameraTypes = m_nCameraTypes;
    dialog.m_strSaveFolder = m_strOutputFolder;
    const INT_PTR result = RunWithDataSetLent(dialog);
    if (result == kResultAborted) {
        return;
    }
    if (result == IDOK) {
        m_strOutputFolder = dialog.m_strSaveFolder;
    }
    // The conversion decoded other frames into the pictures: the window's frame again.
    RestoreAfterDialog(frame, kStillConvert);
}

void CPexorin_MFCDlg::OnBnClickedExtract() {
    if (m_bSourceLoaded == 0 || m_data.GetNormalCount() == 0 ||
        (m_nListType & 0x0F) != CPlayData::kKindNormal) {
        return;
    }
    m_playListRecords.clear();
    for (int row = 0; row < m_listFiles.GetItemCount(); ++row) {
        const std::optional<WORD> record = RecordIndexOfRow(row);
        if (record && (m_listFiles.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) != filelist::kUnticked) {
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
        // Where the card could not give part of the recordings, that, not their length, may be why.
        MessageBox(CString::FromUtf8(
                       m_data.GetRawCard().ExtractReadFailed()
                           ? "抽出できる区間がありませんでした。\n入出力エラーが発生したため、"
                             "記録の一部を読み込めませんでした。"
                           : "抽出できる区間がありませんでした。\n抽出には2分以上続く記録が必要です。"),
                   CString::FromUtf8("抽出"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowExtractList();
}

void CPexorin_MFCDlg::OnBnClickedBatchConvert() {
    // The file output packs recordings of the extraction list only.
    if (m_bSourceLoaded == 0 || (m_nListType & 0x0F) != CPlayData::kKindExtract) {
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
    dialog.m_nListType = m_nListType;
    dialog.m_pPlayData = &m_data;
    dialog.m_strSaveFolder = m_strOutputFolder;
    dialog.m_nPreviousEntry = loaded ? m_data.GetSelectedIndex() : CMovSCvtDLG::kNoEntry;
    const INT_PTR result = RunWithDataSetLent(dialog);
    if (result == kResultAborted) {
        return;
    }
    if (result == IDOK) {
        m_strOutputFolder = dialog.m_strSaveFolder;
    }
    // The export opened other recordings and read other frames: the window's frame again.
    RestoreAfterDialog(frame, kBatchConvert);
}

void CPexorin_MFCDlg::OnBnClickedLogConvert() {
    if (m_bSourceLoaded == 0 || (m_nListType & 0x0F) != CPlayData::kKindLog) {
        return;
    }
    if (!PausePlayback()) {
        return;
    }
    // While the file list shows the logs, its ticks choose them.
    if (m_bPlayListActive == 0) {
        StoreListChecks();
    }
    CLogCvtDLG dialog(this);
    dialog.m_nListType = m_nListType;
    dialog.m_pPlayData = &m_data;
    dialog.m_strSaveFolder = m_strOutputFolder;
    dialog.m_nSpeedSource = m_bSpeedSource;
    dialog.SetTrack(MakeLogTrack(m_data, m_nListType));
    if (dialog.GetTrack() == nullptr) {
        ShowErrorBox(J("選択されたデータがありません。"));
        return;
    }
    const INT_PTR result = RunWithDataSetLent(dialog);
    if (result == kResultAborted) {
        return;
    }
    if (result == IDOK) {
        m_strOutputFolder = dialog.m_strSaveFolder;
    }
    Invalidate(FALSE);
}

void CPexorin_MFCDlg::OnBnClickedPrint() {
    // A log has no stills; the detached windows print nothing from here.
    if (!IsRecordingLoaded() || (m_nListType & 0x0F) == CPlayData::kKindLog ||
        m_screenMode == kScreenSeparateWindows) {
        return;
    }
    if (!PausePlayback()) {
        return;
    }
    const DWORD frame = m_currentFrame.load();
    // A print into a PDF file is offered where the program's other outputs go.
    CPrintService::Get().SetPdfFolder(m_strOutputFolder);
    CPrintDLG dialog(this);
    dialog.m_nListType = m_nListType;
    dialog.m_nScreenMode = m_screenMode;
    dialog.m_nCameraTypes = m_nCameraTypes;
    dialog.m_nSpeedSource = m_bSpeedSource;
    dialog.m_pPlayData = &m_data;
    dialog.m_nCurrentFrame = frame;
    dialog.m_nTilePosition = m_nTilePosition;
    dialog.m_nPackedModes = m_geometry.PackModes();
    dialog.m_sourceRects = m_geometry.BuildVisibleSourceRects();
    const ViewCamera* extra = m_geometry.ExtraCamera(0);
    const std::array<int, 2> angles{m_geometry.MainCamera().angle, extra != nullptr ? extra->angle : 0};
    dialog.m_pCameraAngles = angles.data();
    // One surround camera alone is in front when it is the second.
    dialog.m_nFrontCamera =
        m_screenMode == kScreenSurroundAloneProjected ? (m_bCurrentCameraRow != 0 ? 1 : 0) : m_bPictureSwap;
    dialog.m_pFirstView = &m_mainView;
    dialog.m_pSecondView = &m_secondView;
    if (RunWithDataSetLent(dialog) == kResultAborted) {
        return;
    }
    // The preview decoded other frames into the pictures.
    RestoreAfterDialog(frame, kPrint);
}

void CPexorin_MFCDlg::OnBnClickedMovieConvert() {
    // A log has no pictures to convert.
    if (!IsRecordingLoaded() || (m_nListType & 0x0F) == CPlayData::kKindLog) {
        return;
    }
    if (!PausePlayback()) {
        return;
    }
    // The detached window shown first: the main camera's.
    CAWViewDLG* detached = m_pMainCameraWnd != nullptr ? m_pMainCameraWnd : m_pSubCameraWnd;
    CAWViewDLG* otherDetached = detached == m_pMainCameraWnd ? m_pSubCameraWnd : nullptr;
    MovieLayoutInput layout;
    layout.screenLayout = m_screenMode;
    layout.pictureSwap = m_bPictureSwap;
    layout.currentCameraRow = m_bCurrentCameraRow;
    layout.surroundTypes = m_nCameraTypes;
    if (detached != nullptr) {
        layout.detachedLayout = detached->GetFormatCode();
        layout.detachedCamera = detached->GetCamera();
    }
    const MovieHandOver hand = MovieHandOverFor(layout);
    if (!hand.opens) {
        return;
    }
    const DWORD frame = m_currentFrame.load();
    CMovNCvtDLG dialog(this);
    dialog.m_nFamily = static_cast<BYTE>(m_nListType & 0xF0);
    dialog.m_pPlayData = &m_data;
    dialog.m_strSaveFolder = m_strOutputFolder;
    dialog.m_nSpeedSource = m_bSpeedSource;
    dialog.m_nScreenMode = hand.screenMode;
    dialog.m_nFrontCamera = hand.frontCamera;
    dialog.m_nCameraTypes = hand.cameraTypes;
    switch (hand.views) {
    case MovieViews::Window:
        dialog.m_pMainView = &m_mainView;
        dialog.m_pSecondView = &m_secondView;
        dialog.m_pViewGeometry = &m_geometry;
        break;
    case MovieViews::Detached:
        // The front camera is drawn through the view of the window that shows it.
        dialog.m_pMainView = &detached->View();
        dialog.m_pSecondView = otherDetached != nullptr ? &otherDetached->View() : nullptr;
        dialog.m_pViewGeometry = &m_geometry;
        break;
    case MovieViews::None:
        break;
    }
    const INT_PTR result = RunWithDataSetLent(dialog);
    if (result == kResultAborted) {
        return;
    }
    if (result == IDOK) {
        m_strOutputFolder = dialog.m_strSaveFolder;
    }
    // The conversion and the previews moved the data set over other frames.
    RestoreAfterDialog(frame, kMovieConvert);
}

void CPexorin_MFCDlg::RestoreAfterDialog(DWORD resumeFrame, int button) {
    if (IsRecordingLoaded()) {
        if (CPlayData::IsRawRecording(m_nListType)) {
            PlaybackModel().ReopenDecoders();
        }
        // A file-layout recording's pictures and texts were moved too: its frame is shown again
        // as well.
        SeekToFrame(resumeFrame, SeekSource::Trigger);
        Invalidate(FALSE);
    }
    if (CWnd* own = GetDlgItem(button)) {
        own->Invalidate();
    }
}
