// The main window's data source: the open command (picker, classification, card password, the
// list job), the model taken from the loaded source, closing the source, and closing it when its
// volume or network share goes away.
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_table.h"
#include "cardformat/recorder_models.h"
#include "loading/card_format_check.h"
#include "loading/management_area.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/ui/prompt_service.h"
#include "playback/progress_job_setup.h"
#include "settings/passwd_dlg.h"
#include "views/screen_modes.h"

#include <QWidget>

using namespace mainwnd;

namespace {

constexpr UINT_PTR kMediaTimer = 0x4D57;
constexpr int kFirstHistoryControl = 6000;
constexpr int kLastHistoryControl = 6512;
constexpr int kRateCheckControl = 6320;
constexpr int kProjectionButtons[] = {kSurroundGlobal, kSurroundFlat, kSurroundPano,
                                      kSurroundRing,   kSurroundDome, kSurroundVrPano,
                                      kSurroundSwitch, kNightMode,    kNightModeSecond};
constexpr int kPlayListControls[] = {kPlayList, kTriggerList, kPlayListButton, kClose};
} // namespace

void CPexorin_MFCDlg::SetSystemRoots(const SystemRoots& roots) {
    m_roots = roots;
    m_mediaWatcher = CMediaWatcher(roots);
    m_mediaWatcher.SetGoneCallback([this](const std::string&) { PostMessage(kMsgMediaRemoved, 0, 0); });
    m_cardReader.SetSystemRoots(roots);
    m_sourcePicker.SetSystemRoots(roots);
}

void CPexorin_MFCDlg::ShowErrorBox(const CString& text, UINT extraStyle) {
    MessageBox(text, J("エラー"), MB_OK | extraStyle);
}

void CPexorin_MFCDlg::OnBnClickedOpenDataFolder() {
    OpenDataFolder(m_pFolderPicker != nullptr ? *m_pFolderPicker : m_sourcePicker);
}

LRESULT CPexorin_MFCDlg::OnOpenStartSource(WPARAM, LPARAM) {
    if (!m_strStartSource.IsEmpty()) {
        CPresetFolderPicker preset(m_strStartSource);
        m_strStartSource.Empty();
        OpenDataFolder(preset);
    }
    return 0;
}

void CPexorin_MFCDlg::OpenDataFolder(IFolderPicker& picker) {
    // Nothing plays while a source is chosen: playback stops before the picker shows, so that a
    // cancelled picker leaves the recording stopped where it was rather than playing on without
    // its speed text. A step that does not end leaves everything as it was.
    SetSpeedText("");
    if (!PausePlayback()) {
        return;
    }
    // The camera windows close as their own close does: the layout they took comes back and their
    // places are kept, also when the picker is cancelled and the recording stays.
    CloseSeparateWindows();

    CSourceInfo source(m_roots);
    switch (source.ChooseSource(J("SDカードまたは、バックアップフォルダを選択してください"), 0, picker)) {
    case 2:
        return;
    case 1:
        break;
    default:
        ShowErrorBox(J("有効なドライブまたはフォルダではありません。"));
        CloseDataFolder();
        return;
    }
    const BYTE shownKind = static_cast<BYTE>(m_nListType & 0x0F);
    const DWORD shownCode = m_dwModelCode;
    if (!CheckCardPassword(source)) {
        return;
    }
    m_bCardRemovedNoticeShown = 0;
    ReleaseSource();
    RestoreBrowsePanes(shownKind, shownCode);

    CComProgDLG progress;
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(m_data, source, m_cardReader);
    ApplyJobSetup(progress, ListReadJob(), setup);
    m_cardReader.SetOwnerWindow(m_hWnd);
    if (progress.DoModal() == kResultDone) {
        ApplyDetectedModel(source.family);
        WatchSource();
        Invalidate(FALSE);
        // A list read that passed over sectors the drive could not read, or areas the card's
        // table places where they cannot be read, keeps what it could read, but the user must
        // know that the card may hold more than it shows.
        if (source.family == CSourceInfo::kRawFamily) {
            if (source.kind == CSourceInfo::kRawCard && ShowsUnfinishedFormat(source.path, m_roots)) {
                // The user is sent to the format that finishes the card; where the card still lists
                // recordings, the advice says that the format erases them.
                CString text = J(kCardFormatUnfinishedText);
                if (m_data.GetNormalCount() + m_data.GetEventCount() + m_data.GetLogCount() > 0) {
                    text += J("\n\n") + J(kCardFormatErasesRecordingsText);
                }
                ShowErrorBox(text, MB_ICONWARNING);
            }
            // A card opened on one copy of its settings: the user saves them again to mend the
            // other. Told also beside an unfinished format, whose advice must not hide a damage.
            const BlockCopyChoice& copies = m_data.GetRawCard().GetAreaChoice();
            if (const CString notice = DamagedCopyText(copies.primary, copies.mirror); !notice.IsEmpty()) {
                ShowErrorBox(notice, MB_ICONWARNING);
            }
            if (m_data.GetRawCard().GetUnreadableAreas() > 0) {
                ShowErrorBox(J("このSDカードの記録領域を読み込むことができません。"), MB_ICONWARNING);
            }
            if (m_data.GetRawCard().GetFailedLoadReads() > 0) {
                // Which recordings lack a part, so that the user knows what to back up with care.
                ShowErrorBox(m_data.GetRawCard().DescribeFailedLoadReads(), MB_ICONWARNING);
            }
            ShowUnreadableImages();
        }
    } else {
        // A folder none of whose images could be read lists nothing: the user learns why, as does
        // the user of a card whose format stopped.
        if (source.family == CSourceInfo::kRawFamily) {
            if (source.kind == CSourceInfo::kRawCard && ShowsUnfinishedFormat(source.path, m_roots)) {
                ShowErrorBox(J(kCardFormatUnfinishedText), MB_ICONWARNING);
            }
            ShowUnreadableImages();
        }
        CloseDataFolder();
    }
}

void CPexorin_MFCDlg::ShowUnreadableImages() {
    const std::vector<CString>& names = m_data.GetRawCard().GetUnreadableImages();
    if (names.empty()) {
        return;
    }
    CString text = J("次のバックアップファイルは壊れているため読み込めませんでした。");
    for (const CString& name : names) {
        text += J("\n") + name;
    }
    ShowErrorBox(text, MB_ICONWARNING);
}

bool CPexorin_MFCDlg::PickSettingsCard(CSourceInfo& source) {
    IFolderPicker& picker = m_pFolderPicker != nullptr ? *m_pFolderPicker : m_sourcePicker;
    switch (source.ChooseSettingsCard(J("SDカードを選択してください"), m_dwModelCode, picker)) {
    case 1:
        return true;
    case 2:
        return false;
    case 5:
        ShowErrorBox(J("容量が非対応のカードです。"));
        return false;
    default:
        ShowErrorBox(J("SDカードを選択してください"));
        return false;
    }
}

bool CPexorin_MFCDlg::CheckCardPassword(const CSourceInfo& source) {
    bool ask = false;
    if (source.family == CSourceInfo::kFileFamily) {
        ask = true;
    } else if (source.family == CSourceInfo::kRawFamily && source.kind == CSourceInfo::kRawCard) {
        // The card already loaded is not asked for again.
        ask = !(source.path == m_data.GetSourcePath()) || !m_data.IsSourceCard();
    }
    if (!ask) {
        return true;
    }
    CPasswdDLG password(m_roots);
    switch (password.ReadStoredPassword(source.path, source.family)) {
    case CPasswdDLG::kCardInvalid:
        ShowErrorBox(password.InvalidCardText());
        CloseDataFolder();
        return false;
    case CPasswdDLG::kPasswordSet:
        if (password.DoModal() != IDOK) {
            return false;
        }
        if (!password.CheckPassword()) {
            ShowErrorBox(J("パスワードが間違っています。"));
            CloseDataFolder();
            return false;
        }
        return true;
    default:
        return true;
    }
}

void CPexorin_MFCDlg::ReleaseSource() {
    OnBnClickedClose();
    // A frame step that did not end still reads the source: it stays until a later close.
    if (m_bPlayListActive) {
        return;
    }
    // A lost source not closed yet is let go of here.
    m_lostSource = LostSource::None;
    m_bTriggerDisplay = 0;
    m_bSpeedSource = 0;
    m_mediaWatcher.Stop();
    m_data.CloseSource();
    m_bSourceLoaded = 0;
    m_sliderPosition.Reset();
    m_cardReader.Close();
    m_cardReader.SetLayoutMode(0);
    m_cardReader.ClearRegions();
    m_nSortOrders &= 0x3F;
    m_screenMode = kScreenJpeg;
}

void CPexorin_MFCDlg::LayoutForModelCode(DWORD code) {
    switch (CModelTable::LayoutGroup(code)) {
    case CModelTable::kGroup2000:
        LayoutGroup2000Browse();
        break;
    case CModelTable::kGroup3000:
        LayoutGroup3000Browse();
        break;
    default:
        LayoutStandard();
        break;
    }
}

void CPexorin_MFCDlg::HideHistoryPanel(bool keepRateCheck) {
    for (int id = kFirstHistoryControl; id <= kLastHistoryControl; ++id) {
        if (!(keepRateCheck && id == kRateCheckControl)) {
            ShowItem(id, false);
        }
    }
}

void CPexorin_MFCDlg::RestoreBrowsePanes(BYTE shownKind, DWORD shownCode) {
    if (shownKind == CPlayData::kKindLog) {
        LayoutForModelCode(shownCode);
        ShowItem(kPicture, true);
        ShowItem(kVolumeSlider, true);
        ShowItem(kMute, true);
        EnableItem(kLogConvert, false);
        EnableItem(kSearch, false);
        HideHistoryPanel(false);
    } else {
        ShowItem(kPicture, true);
        ShowItem(kSecondPicture, false);
        for (int id : kProjectionButtons) {
            ShowItem(id, false);
        }
    }
    ShowItem(kMapHostPane, false);
    ShowItem(kSidePane, false);
    m_nPaneState = static_cast<BYTE>(m_nPaneState & ~0x3);
    for (int id : {kSort, kExtract, kBatchConvert}) {
        ShowItem(id, false);
    }
}

void CPexorin_MFCDlg::OnCloseDataFolder() {
    SetDlgItemText(kSpeedRateText, "");
    m_bCardRemovedNoticeShown = 0;
    ReleaseSource();
    CloseDataFolder();
}

BOOL CPexorin_MFCDlg::CloseDataFolder() {
    // An open recording goes first, with everything that plays it; while a frame step that did not
    // end still reads it, nothing goes.
    OnBnClickedClose();
    if (m_bPlayListActive) {
        return FALSE;
    }
    // Whatever the data set holds goes, also a source whose lists are all empty (the window never
    // counted it as loaded).
    m_mediaWatcher.Stop();
    m_data.CloseSource();
    m_listFiles.DeleteAllItems();
    m_sliderPosition.Reset();
    m_bSourceLoaded = 0;

    m_bKnots = 0;
    const DWORD group = CModelTable::LayoutGroup(m_dwModelCode);
    if (group == CModelTable::kGroup2000 || group == CModelTable::kGroup3000) {
        LayoutStandard();
    }
    m_cardReader.Close();
    m_cardReader.SetLayoutMode(0);
    m_cardReader.ClearRegions();

    for (int id : {kLoad, kContinuousTab, kEventTab, kHistoryTab, kSelectAll}) {
        EnableItem(id, false);
    }
    for (int id : {kDeselectAll, kClose, kPlayListButton, kTriggerDisplay}) {
        ShowItem(id, false);
    }
    EnableItem(kTriggerDisplay, false);
    ShowItem(kSingle, true);
    ShowItem(kSplit16, true);
    for (int id = kStillConvert; id <= kReport; ++id) {
        EnableItem(id, false);
    }
    EnableItem(kRecordingSettings, true);

    m_nModelNumber = CModelTable::kNoModel;
    m_dwModelCode = 0;
    m_screenMode = kScreenJpeg;
    m_nSubPictureCorner = 0;
    ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, false);
    ShowItems(kSurroundGlobal, kSurroundSwitch, false);
    ShowItem(kSurroundVrPano, false);
    m_bTriggerDisplay = 0;
    m_bSpeedSource = 0;
    m_nSortOrders = 0;

    ShowItem(kPulseBadge, false);
    if ((m_nMouseMode & 0x40) != 0) {
        ReleaseCapture();
        m_nMouseMode = static_cast<BYTE>(m_nMouseMode & ~0x40);
    }

    HideHistoryPanel(false);
    for (int id : {kGraphPane, kGraphZero, kGraphUpper, kGraphTop, kGraphLower, kGraphBottom, kGraphTimeLeft,
                   kGraphTimeMid, kGraphTimeRight, kGraphEnlarge, kGraphStandard, kGraphShrink}) {
        ShowItem(id, true);
    }
    HideValuePanels();
    for (int id : {kSpeed, kLatitude, kLongitude, kExtract, kBatchConvert}) {
        ShowItem(id, false);
    }
    ShowItem(kVolumeSlider, true);
    ShowItem(kMute, true);
    ShowItem(kPicture, true);
    ShowItem(kHistoryPane, false);
    ShowItem(kSecondPicture, false);

    ShowItem(kMapHostPane, false);
    ShowItem(kSidePane, true);
    m_nPaneState = 0;
    for (int id : {kValuePanel, kLampsIwb, kLampsNwb, kLampsGin, kSort}) {
        ShowItem(id, false);
    }

    m_strCaption = "Corvane";
    SetWindowText(m_strCaption);
    UpdateSkinControls();
    Invalidate(FALSE);
    return TRUE;
}

bool CPexorin_MFCDlg::ApplyDetectedModel(BYTE family) {
    m_nListType = static_cast<BYTE>((family & 0xF0) | (m_nListType & 0x0F));
    m_nModelNumber = m_data.GetModel();
    const DWORD previousCode = m_dwModelCode;
    m_dwModelCode = m_data.GetModelCode();
    m_bPlayListActive = 0;
    if ((m_dwModelCode & 0x4) != 0) {
        m_nMapFlags |= 0x2;
    }

    ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, false);
    for (int id : {kFastForward, kFastReverse, kReverse}) {
        EnableItem(id, true);
    }
    ShowItem(kLoad, true);
    ShowItem(kSelectAll, true);
    ShowItem(kDeselectAll, false);
    for (int id : {kContinuousTab, kEventTab, kHistoryTab, kFileList, kVolumeSlider, kMute}) {
        ShowItem(id, true);
    }
    for (int id : kPlayListControls) {
        ShowItem(id, false);
    }
    ShowItem(kMapHostPane, false);
    ShowItem(kSidePane, true);
    m_nPaneState = static_cast<BYTE>(m_nPaneState & ~0x3);
    m_chkTriggerDisplay.SetSelected(FALSE);
    ShowItem(kTriggerDisplay, false);
    for (int id = kDisplayMode; id <= kReport; ++id) {
        EnableItem(id, false);
    }
    HideHistoryPanel(true);

    ShowInitialList();

    SetDlgItemText(kTimeText, J("----.--.-- [―] --:--:--"));
    SetDlgItemText(kSpeed, "--");
    for (int id : {kAccelX, kAccelY, kAccelZ, kTAccelX, kTAccelZ, kTAccelY, kPAccelX, kPAccelY, kPAccelZ}) {
        SetDlgItemText(id, "-.--");
    }
    SetDlgItemText(kTGyroZ, "----");
    SetDlgItemText(kLatitude, J(" --°--'--.--\" "));
    SetDlgItemText(kLongitude, J("---°--'--.--\" "));
    m_listFiles.SetFocus();
    ShowItem(kSidePane, true);
    ShowItem(kSecondCameraPane, false);
    ShowItem(kSurroundPane, false);

    RecheckInternet();

    const BYTE shownKind = static_cast<BYTE>(m_nListType & 0x0F);
    const WORD shownCount = m_data.GetListCount(shownKind);
    if (shownCount > 0) {
        m_bSourceLoaded = 1;
        EnableItem(kLoad, true);
        EnableItem(kSelectAll, true);
        if (m_data.IsSourceCard() && m_nModelNumber != CModelTable::kNoModel) {
            EnableItem(kBackup, true);
            EnableItem(kRecordingSettings, true);
        } else if (IsCopyEditable(m_nModelNumber)) {
            EnableItem(kBackup, true);
            EnableItem(kRecordingSettings, true);
        } else {
            EnableItem(kRecordingSettings, true);
        }
    } else {
        EnableItem(kRecordingSettings, m_data.IsSourceCard());
    }
    const BYTE layout = m_cardReader.GetLayoutMode();
    if (layout != kLayoutCard && layout != kLayoutBackup) {
        EnableItem(kRecordingSettings, false);
    }
    if ((m_dwModelCode & 0x38) != 0 && m_bPreferredSpeedSource == 1) {
        m_bSpeedSource = 1;
    }
    LayoutForModelCode(m_dwModelCode);
    ShowPanesForModel(previousCode, m_dwModelCode);
    m_strCaption = CModelTable::Caption(m_nModelNumber);
    SetWindowText(m_strCaption);
    // The value fields of the model's own panel (a lamp panel puts its values elsewhere) get their
    // placeholders too.
    ShowNoRecordingTexts();
    return true;
}

void CPexorin_MFCDlg::RecheckInternet() {
    // The check at start may still run; it reports by itself. A failed one is tried again so that a
    // later open can offer the map.
    if (m_bInternet == 1 || !m_reachability.Result()) {
        return;
    }
    if (m_pRecheck != nullptr && !m_pRecheck->Result()) {
        return;
    }
    m_pRecheck = std::make_unique<CReachabilityCheck>();
    m_pRecheck->Start();
    m_pRecheck->NotifyWhenDone(m_hWnd, kMsgReachabilityChecked);
}

void CPexorin_MFCDlg::WatchSource() {
    const CString path = m_data.GetSourcePath();
    if (!path.IsEmpty() && m_mediaWatcher.Watch(ToNativePath(path.ToUtf8()))) {
        SetTimer(kMediaTimer, kMediaPollMs);
    }
}

void CPexorin_MFCDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kMediaTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    if (m_lostSource != LostSource::None) {
        if (CDialog::GetOpenDialogs().size() <= 1) {
            const bool network = m_lostSource == LostSource::NetworkLost;
            m_lostSource = LostSource::None;
            KillTimer(kMediaTimer);
            CloseLostSource(network);
        }
        return;
    }
    if (!m_mediaWatcher.IsWatching()) {
        KillTimer(kMediaTimer);
        return;
    }
    m_mediaWatcher.Poll();
}

LRESULT CPexorin_MFCDlg::OnMediaRemoved(WPARAM, LPARAM) {
    // Open dialogs close themselves first (a running job stops reading the vanished source); the
    // window lets go of the source once they have gone.
    const std::vector<CDialog*> open = CDialog::GetOpenDialogs();
    bool others = false;
    for (CDialog* dialog : open) {
        if (dialog != this) {
            dialog->PostMessage(kMsgCloseDialogs, 0x8004, 0);
            others = true;
        }
    }
    if (others) {
        if (m_lostSource == LostSource::None) {
            m_lostSource = LostSource::Removed;
        }
        SetTimer(kMediaTimer, kMediaPollMs);
        return 0;
    }
    CloseLostSource(false);
    return 0;
}

LRESULT CPexorin_MFCDlg::OnNetworkDriveLost(WPARAM, LPARAM) {
    if (!m_bSourceLoaded) {
        return 0;
    }
    if (CDialog::GetOpenDialogs().size() > 1) {
        m_lostSource = LostSource::NetworkLost;
        SetTimer(kMediaTimer, kMediaPollMs);
        return 0;
    }
    CloseLostSource(true);
    return 0;
}

void CPexorin_MFCDlg::CloseLostSource(bool network) {
    if (network) {
        CloseDataFolder();
        ShowErrorBox(J("ネットワークドライブが切断されました。"), MB_TOPMOST);
        return;
    }
    const bool content = m_data.HasRawContent() || m_data.HasFileContent();
    const bool copies = m_cardReader.GetLayoutMode() == kLayoutCopies;
    if (content) {
        CloseDataFolder();
        if (!m_bCardRemovedNoticeShown) {
            m_cardReader.Close();
            m_bCardRemovedNoticeShown = 1;
            ShowErrorBox(J("SDカードが抜かれました。"), MB_TOPMOST);
            Invalidate(FALSE);
        }
    } else if (copies) {
        CloseDataFolder();
        m_cardReader.Close();
        ShowErrorBox(J("ネットワークドライブが切断されました。"), MB_TOPMOST);
        Invalidate(FALSE);
    } else {
        m_mediaWatcher.Stop();
    }
}

LRESULT CPexorin_MFCDlg::OnSuppressCardRemovedNotice(WPARAM, LPARAM) {
    m_bCardRemovedNoticeShown = 1;
    return 0;
}
