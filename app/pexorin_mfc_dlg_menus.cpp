// CPexorin_MFCDlg: the tab buttons' menus, the log conversion, print and movie commands with the
// step that shows the window's frame again after them, and the information menu (version, home
// page and the map service's pages).
#include "app/commands/movie_hand_over.h"
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/version_dlg.h"
#include "export/log_cvt_dlg.h"
#include "export/log_tracks.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/print_dlg.h"
#include "platform/core/job_codes.h"
#include "platform/core/web_addresses.h"
#include "platform/ui/links.h"
#include "platform/ui/menu.h"
#include "platform/ui/print_dialog.h"
#include "views/aw_view_dlg.h"
#include "views/screen_modes.h"

using namespace mainwnd;

namespace {

constexpr UINT kInfoMenuResource = 204;

CString J(const char* utf8) {
    return CString::FromUtf8(utf8);
}

} // namespace

void CPexorin_MFCDlg::OnBnClickedLogConvert() {
    if (m_bSourceLoaded == 0 || (m_bListState & 0x0F) != CPlayData::kKindLog) {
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
    dialog.listType = m_bListState;
    dialog.playData = &m_data;
    dialog.saveFolder = m_strOutputFolder;
    dialog.speedSource = m_bSpeedSource;
    dialog.SetTrack(MakeLogTrack(m_data, m_bListState));
    if (dialog.GetTrack() == nullptr) {
        ShowErrorBox(J("選択されたデータがありません。"));
        return;
    }
    const INT_PTR result = RunWithDataSetLent(dialog);
    if (result == kResultAborted) {
        return;
    }
    if (result == IDOK) {
        m_strOutputFolder = dialog.saveFolder;
    }
    Invalidate(FALSE);
}

void CPexorin_MFCDlg::OnBnClickedPrint() {
    // A log has no stills; the detached windows print nothing from here.
    if (!IsRecordingLoaded() || (m_bListState & 0x0F) == CPlayData::kKindLog ||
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
    dialog.m_nListType = m_bListState;
    dialog.m_nScreenMode = m_screenMode;
    dialog.m_nCameraTypes = m_bSurroundTypes;
    dialog.m_nSpeedSource = m_bSpeedSource;
    dialog.m_pPlayData = &m_data;
    dialog.m_nCurrentFrame = frame;
    dialog.m_nTilePosition = m_bTilePosition;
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
    if (!IsRecordingLoaded() || (m_bListState & 0x0F) == CPlayData::kKindLog) {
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
    layout.surroundTypes = m_bSurroundTypes;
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
    dialog.m_nFamily = static_cast<BYTE>(m_bListState & 0xF0);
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
        if (CPlayData::IsRawRecording(m_bListState)) {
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

void CPexorin_MFCDlg::PopUpTabMenu(UINT resource, int tab,
                                   const std::function<void(CMenu& popup)>& applyRules) {
    CMenu menu;
    if (!menu.LoadMenu(resource)) {
        return;
    }
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) {
        return;
    }
    if (applyRules) {
        applyRules(*popup);
    }
    CRect button;
    GetDlgItem(tab)->GetWindowRect(&button);
    popup->TrackPopupMenu(TPM_LEFTALIGN, button.left, button.bottom, this);
    menu.DestroyMenu();
    GetDlgItem(tab)->Invalidate();
}

void CPexorin_MFCDlg::OnBnClickedInfoMenu() {
    // The information menu has no rules: every item is offered.
    PopUpTabMenu(kInfoMenuResource, kInfoMenu, {});
}

void CPexorin_MFCDlg::OnVersionInfo() {
    CVersionDLG dialog(this);
    if (m_bSourceLoaded != 0 && m_data.IsSourceCard()) {
        dialog.m_strCardPath = m_data.GetSourcePath();
    }
    dialog.DoModal();
}

void CPexorin_MFCDlg::OnBnClickedHomePage() {
    CLinks::OpenWebPage(web_addresses::kHomePage);
}

void CPexorin_MFCDlg::OnMapTermsOfUse() {
    CLinks::OpenWebPage(web_addresses::kMapTermsOfUse);
}

void CPexorin_MFCDlg::OnMapPrivacyPolicy() {
    CLinks::OpenWebPage(web_addresses::kMapPrivacyPolicy);
}
