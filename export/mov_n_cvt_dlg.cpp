// CMovNCvtDLG: the window: its set-up from the open recording and the main window's view, the
// range, codec and subtitle choices, the save folder, and the checks and questions of Start.
#include "export/mov_n_cvt_dlg.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "export/convert_result.h"
#include "export/movie_choices.h"
#include "export/movie_overlay.h"
#include "export/one_of.h"
#include "export/save_folder.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "views/d3d_view.h"
#include "views/directory_dialog.h"
#include "views/screen_modes.h"
#include "views/utf8_text.h"
#include "views/view_geometry.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>

namespace {

constexpr float kPi = 3.14159265f;
// A save folder and file name leave this many bytes for the part suffix within the longest path.
constexpr int kSuffixRoom = 16;
constexpr int kMaxPathBytes = 254;
constexpr const char* kTimePattern = "%Y/%m/%d %H:%M:%S";
// The model code's bits: acceleration sensor, GPS, lamps and inputs, the model group.
constexpr DWORD kCodeAccel = 0x1;
constexpr DWORD kCodeGps = 0x4;
constexpr DWORD kCodeLampBits = 0x38;
constexpr DWORD kCodeGroup = 0x3000;
constexpr DWORD kGroupSurround = 0x1000;

// The error_code overloads do not throw, so a path that cannot be queried counts as no file. A
// directory of the same name does not count either.
bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

} // namespace

BEGIN_MESSAGE_MAP(CMovNCvtDLG, CDialog)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_BN_CLICKED(CMovNCvtDLG::kIdcBrowse, &CMovNCvtDLG::OnBnClickedBrowse)
ON_BN_CLICKED(CMovNCvtDLG::kIdcStart, &CMovNCvtDLG::OnBnClickedStart)
ON_BN_CLICKED(CMovNCvtDLG::kIdcMotionJpeg, &CMovNCvtDLG::OnBnClickedMotionJpeg)
ON_BN_CLICKED(CMovNCvtDLG::kIdcH264, &CMovNCvtDLG::OnBnClickedH264)
ON_BN_CLICKED(CMovNCvtDLG::kIdcConvertAll, &CMovNCvtDLG::OnBnClickedConvertAll)
ON_EN_CHANGE(CMovNCvtDLG::kIdcStartEdit, &CMovNCvtDLG::OnEnChangeStartFrame)
ON_EN_CHANGE(CMovNCvtDLG::kIdcEndEdit, &CMovNCvtDLG::OnEnChangeEndFrame)
ON_MESSAGE(kMsgCloseDialogs, &CMovNCvtDLG::OnAbort)
END_MESSAGE_MAP()

CMovNCvtDLG::CMovNCvtDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CMovNCvtDLG::~CMovNCvtDLG() {
    // A preview timer may still be pending when the dialog goes, as it waits a second after the
    // last keystroke.
    if (m_nPreviewTimer != 0 && GetSafeHwnd() != 0) {
        KillTimer(m_nPreviewTimer);
    }
}

void CMovNCvtDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The subtitle boxes have consecutive ids from kIdcDateTime on, so index k is at once the
    // offset of the id, the place in m_bSubtitle and the bit in SubtitleBits.
    for (std::size_t k = 0; k < m_bSubtitle.size(); ++k) {
        DDX_Check(pDX, kIdcDateTime + static_cast<int>(k), m_bSubtitle[k]);
    }
    DDX_Control(pDX, kIdcLampLabel, m_ctrlLampLabel);
    DDX_Text(pDX, kIdcSaveFolder, m_strSaveFolder);
    DDX_Text(pDX, kIdcFileName, m_strFileName);
    DDX_Control(pDX, kIdcRate, m_ctrlRate);
    DDX_CBIndex(pDX, kIdcRate, m_nRateIndex);
    DDX_Check(pDX, kIdcConvertAll, m_bConvertAll);
    DDX_Control(pDX, kIdcStartBar, m_ctrlStartBar);
    DDX_Control(pDX, kIdcEndBar, m_ctrlEndBar);
    DDX_Slider(pDX, kIdcStartBar, m_nStartPos);
    DDX_Slider(pDX, kIdcEndBar, m_nEndPos);
    DDX_Control(pDX, kIdcStartSpin, m_ctrlStartSpin);
    DDX_Control(pDX, kIdcEndSpin, m_ctrlEndSpin);
    DDX_Control(pDX, kIdcMainPreview, m_ctrlMainPreview);
    DDX_Control(pDX, kIdcSubPreview, m_ctrlSubPreview);
}

// Ids without a control are passed over, here and in Show, so callers can name items without
// testing for them.
void CMovNCvtDLG::Enable(int id, bool enable) {
    if (CWnd* item = GetDlgItem(id)) {
        item->EnableWindow(enable ? TRUE : FALSE);
    }
}

void CMovNCvtDLG::Show(int id, bool show) {
    if (CWnd* item = GetDlgItem(id)) {
        item->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

// The flag must be the result of reading this very frame just before the call, because
// GetFrameTime gives the time of the frame the data set read last.
void CMovNCvtDLG::ShowFrameTime(int id, DWORD frame, bool read) {
    if (read) {
        SetDlgItemText(id, m_pPlayData->GetFrameTime().Format(kTimePattern));
        return;
    }
    // A frame whose texts the card could not give shows its place on the recording's clock, not
    // the time of whichever frame was read before it.
    const LeftOutSource source = LeftOutSourceOf(*m_pPlayData, ListType());
    SetDlgItemText(id, CTime(UnreadFrameTime(source.start.GetTime(), source.unitSeconds, source.rate,
                                             std::nullopt, std::nullopt, frame))
                           .Format(kTimePattern));
}

bool CMovNCvtDLG::AskYes(const char* utf8) const {
    return CPromptService::Get().Ask(J(utf8), J("動画変換"), MB_YESNO, GetSafeHwnd()) == IDYES;
}

void CMovNCvtDLG::Tell(const char* utf8, const char* caption) const {
    CPromptService::Get().Ask(J(utf8), J(caption), MB_OK, GetSafeHwnd());
}

// Packs the ticks so that they can be saved while H.264 clears them: {1, 0, 1, 1, 0} gives 1 + 4 +
// 8 = 13.
BYTE CMovNCvtDLG::SubtitleBits() const {
    BYTE bits = 0;
    for (std::size_t k = 0; k < m_bSubtitle.size(); ++k) {
        if (m_bSubtitle[k] != 0) {
            bits |= static_cast<BYTE>(1u << k);
        }
    }
    return bits;
}

// The order follows the data set's current frame. Frame 0 is read first for the start time and the
// default name, the last frame later for the end time, and the start frame again at the end.
// Without a data set only the save folder is filled in.
BOOL CMovNCvtDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    m_strSaveFolder = SaveFolderOrDefault(m_strSaveFolder);
    UpdateData(FALSE);
    if (m_pPlayData == nullptr) {
        return TRUE;
    }
    CPlayData& data = *m_pPlayData;
    const BYTE type = ListType();
    // The bars and spins take int, so the frame count is capped at its largest value. An empty
    // recording gives 0, which the ranges below raise to 1.
    const int count = static_cast<int>(std::min<DWORD>(data.GetFrameCount(), 0x7FFFFFFF));

    // The converter walks the recording itself.
    data.StopBackgroundWork();
    // Whether frame 0 has GPS is kept now, because reading the last frame further down replaces
    // that state.
    const bool firstRead = data.UpdateFrameTexts(0, type);
    const bool gpsAtFirst = data.IsGpsValid();

    m_rateValues.clear();
    ShowFrameTime(kIdcStartTime, 0, firstRead);
    m_ctrlStartSpin.SetBuddy(GetDlgItem(kIdcStartEdit));
    m_ctrlEndSpin.SetBuddy(GetDlgItem(kIdcEndEdit));
    m_ctrlStartBar.SetRange(1, std::max(count, 1));
    m_nStartPos = 1;
    m_ctrlStartSpin.SetRange32(1, std::max(count, 1));
    m_ctrlStartSpin.SetPos(1);

    // The previews are pictures of their own, black until a frame is shown.
    for (const int id : {kIdcMainPreview, kIdcSubPreview}) {
        if (CWnd* preview = GetDlgItem(id)) {
            CRect place;
            preview->GetWindowRect(&place);
            ScreenToClient(&place);
            preview->MoveWindow(place.left, place.top, kPreviewWidth, kPreviewHeight);
        }
    }
    for (int camera = 0; camera < 2; ++camera) {
        ShowPreview(camera, QImage(), 0, 0);
    }

    // Default name and codec by model.
    const int model = data.GetModel();
    // The data set still stands on frame 0 here, so the name carries the time of the recording's
    // start.
    const CString stamp = data.GetFrameTime().Format("%Y%m%d_%H%M%S");
    CString name = stamp;
    // A model that numbers its triggers names its movies after the first event's trigger.
    if (HasNumberedTriggers(model)) {
        CString trigger;
        data.GetFirstTriggerText(trigger);
        name = trigger + stamp;
    }
    // m_nCodecRadio mirrors the checked button, since the click handlers use it to tell a real
    // change from a second click. Models with hidden buttons keep Motion JPEG, and Start does not
    // read the buttons for them.
    switch (MovieCodecsOfModel(model)) {
    case MovieCodecs::kH264:
        CheckRadioButton(kIdcMotionJpeg, kIdcH264, kIdcH264);
        m_nCodecRadio = kIdcH264;
        break;
    case MovieCodecs::kMotionJpeg:
        CheckRadioButton(kIdcMotionJpeg, kIdcH264, kIdcMotionJpeg);
        m_nCodecRadio = kIdcMotionJpeg;
        break;
    case MovieCodecs::kHidden:
        for (const int id : {kIdcCodecGroup, kIdcMotionJpeg, kIdcH264}) {
            Show(id, false);
        }
        CheckRadioButton(kIdcMotionJpeg, kIdcH264, kIdcMotionJpeg);
        m_nCodecRadio = kIdcMotionJpeg;
        break;
    }
    // Projected pictures cannot be copied as recorded.
    const BYTE t1 = m_nCameraTypes & 0x0F;
    const BYTE t2 = m_nCameraTypes >> 4;
    if (In(m_nScreenMode, {10, 11, 12, 14}) && (In(t1, {2, 3, 6, 7}) || In(t2, {2, 3, 6}))) {
        Enable(kIdcH264, false);
        CheckRadioButton(kIdcMotionJpeg, kIdcH264, kIdcMotionJpeg);
    }
    if (m_pViewGeometry != nullptr) {
        ApplyViewGeometry();
    }
    // The list must be filled before a rate is selected. If the recording offers no rate the
    // selection is -1, and Start refuses a Motion JPEG conversion.
    FillRateList();
    m_nRateIndex = 0;
    m_nSavedRateIndex = 0;
    m_ctrlRate.SetCurSel(m_rateValues.empty() ? -1 : 0);
    ApplySubtitleItems();

    // With no frames the last index would be -1, so it is held at 0 before the cast to an unsigned
    // number.
    const DWORD lastFrame = static_cast<DWORD>(std::max(count - 1, 0));
    ShowFrameTime(kIdcEndTime, lastFrame, data.UpdateSensorValuesForExport(lastFrame, type));
    m_ctrlEndBar.SetRange(1, std::max(count, 1));
    m_nEndPos = count;
    m_ctrlEndSpin.SetRange32(1, std::max(count, 1));
    m_ctrlEndSpin.SetPos(count);
    // The second and third subtitle items go only if the model code lacks the GPS bit and neither
    // the first nor the last frame has a valid fix. This has to follow ApplySubtitleItems, which
    // ticks them.
    if ((data.GetModelCode() & kCodeGps) == 0 && !gpsAtFirst && !data.IsGpsValid()) {
        for (const int id : {kIdcDateTime + 1, kIdcDateTime + 2}) {
            Show(id, false);
        }
        m_bSubtitle[1] = 0;
        m_bSubtitle[2] = 0;
    }
    EnableRange(false);
    m_strFileName = name;
    // The ticks are saved before H.264 clears them below, so that OnBnClickedMotionJpeg can bring
    // them back.
    m_nSavedSubtitleBits = SubtitleBits();
    if (IsDlgButtonChecked(kIdcH264) != 0) {
        m_bSubtitle = {};
        EnableSubtitles(false);
        Enable(kIdcRate, false);
    }
    // Only the two lowest channel bits matter: a mask of 5 counts as a single camera, a mask of 3
    // as two. A single camera gets one preview, moved to a place of its own.
    if (data.GetChannelCount() == 0 || (data.GetChannelMask() & 0x03) == 1) {
        if (CWnd* preview = GetDlgItem(kIdcMainPreview)) {
            preview->MoveWindow(240, 40, kPreviewWidth, kPreviewHeight);
        }
        Show(kIdcSubPreview, false);
    }
    // Reading the last frame moved the data set to the recording's end, so it is taken back to the
    // start position.
    data.UpdateFrameTexts(static_cast<DWORD>(m_nStartPos - 1), type);
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    UpdateData(FALSE);
    return FALSE;
}

// Carries the turn, mirror and zoom of the main window's cameras over to the views used here. The
// screen mode decides which view draws which camera, and a front camera value of 1 swaps them.
void CMovNCvtDLG::ApplyViewGeometry() {
    const CViewGeometry& geometry = *m_pViewGeometry;
    const bool front = m_nFrontCamera == 1;
    const auto apply = [&](int camera, CD3DView* render) {
        const ViewCamera* view = camera == 0 ? &geometry.MainCamera() : geometry.ExtraCamera(0);
        // A camera is left alone if it has no geometry, if its mode is 0 or if its type nibble is
        // already set. ApplyCameraGeometry sets that nibble, so a second call for the same camera
        // does nothing.
        if (view == nullptr || ((m_nCameraTypes >> (4 * camera)) & 0x0F) != 0 || view->mode == 0) {
            return;
        }
        ApplyCameraGeometry(camera, view->mode, camera == 0 ? m_pMainView : m_pSecondView, render);
    };
    switch (m_nScreenMode) {
    case kScreenTwoCameras:
    case kScreenSurroundPlain:
        apply(0, front ? m_pSecondView : m_pMainView);
        apply(1, front ? m_pMainView : m_pSecondView);
        break;
    case kScreenOneCamera:
    case kScreenSurroundOtherProjected:
    case kScreenSurroundAlonePlain:
        // Modes with a single picture treat one camera only, the second one when the front camera
        // is chosen, and draw it in the main view.
        apply(front ? 1 : 0, m_pMainView);
        break;
    case kScreenSurroundFrontProjected:
        apply(front ? 0 : 1, m_pSecondView);
        break;
    default:
        break;
    }
}

// The low three bits of the mode choose the turn, and the 0x08 bit adds a zoom to part of the
// picture. Mesh and camera are rebuilt on the camera's own view, while the changes go to the view
// that draws it; the two can differ.
void CMovNCvtDLG::ApplyCameraGeometry(int camera, BYTE mode, CD3DView* own, CD3DView* render) {
    if (own == nullptr || render == nullptr) {
        return;
    }
    // The second camera's pointer is used unchecked here, because ApplyViewGeometry calls this
    // only after finding it.
    const ViewCamera& view = camera == 0 ? m_pViewGeometry->MainCamera() : *m_pViewGeometry->ExtraCamera(0);
    // Sets 0x01 for the first camera and 0x10 for the second. The nibble was 0, so it becomes 1,
    // the value by which Start warns that H.264 drops these changes.
    m_nCameraTypes |= static_cast<BYTE>(1u << (4 * camera));
    if (m_nScreenMode == kScreenTwoCameras || m_nScreenMode == kScreenSurroundPlain) {
        own->ResetView(1);
    }
    // A mode of 0x0D splits into turn 5, mirrored, with zoom; 0x02 is turn 2, not mirrored and
    // without zoom.
    const BYTE turn = mode & 0x07;
    const BYTE mirrored = (mode & 0x04) != 0 ? 1 : 0;
    // Both turns rotate by half a circle. Only turn 2 sets the mirror flag afterwards, and there
    // it is 0; for turn 6 the flag stays as ApplyFlip leaves it.
    if (turn == 2 || turn == 6) {
        render->ApplyFlip(1, mode);
        render->m_fRoll = kPi;
        if (turn == 2) {
            render->m_bMirror = mirrored;
        }
    } else if (turn == 4 || turn == 5) {
        render->m_bMirror = mirrored;
    }
    if ((mode & 0x08) != 0 && view.scale > 0) {
        // The scale counts in 2048ths, and multiplying log10 by 3.321928 gives the base-2
        // logarithm. A scale of 4096 is a zoom of 2, so (1 + 1) * 0.22 = 0.44 is passed, and 2048
        // gives 0.22. Zero has no logarithm, hence the test above.
        const float zoom = static_cast<float>(view.scale) / 2048.0f;
        render->Zoom((std::log10(zoom) * 3.321928f + 1.0f) * 0.22f);
        render->SetPanFromRect(static_cast<int>(m_pPlayData->GetFrameWidth()),
                               static_cast<int>(m_pPlayData->GetFrameHeight()), view.srcRect.left,
                               view.srcRect.top, view.srcRect.right, view.srcRect.bottom);
    }
    own->BuildMesh(1);
    own->ApplyCamera(1);
    // Free angles come in degrees, while m_fRoll is in radians. An angle of 90 sets it to about
    // -1.571 for turn 1 and to +1.571 for the mirrored turn 5; SetRoll gets -90 in both cases.
    if (turn == 1) {
        render->SetRoll(-view.angle);
        render->m_fRoll = -static_cast<float>(view.angle) * kPi / 180.0f;
    } else if (turn == 5) {
        render->SetRoll(-view.angle);
        render->m_fRoll = static_cast<float>(view.angle) * kPi / 180.0f;
    }
}

// The combo box and m_rateValues are filled side by side, and m_nRateIndex serves as the index
// into both. The box must therefore keep the order of insertion.
void CMovNCvtDLG::FillRateList() {
    m_rateValues.clear();
    m_ctrlRate.ResetContent();
    for (const MovieRate& rate :
         MovieRateList(m_pPlayData->GetFrameRateUnit(), m_pPlayData->GetFrameRate())) {
        m_ctrlRate.AddString(J(rate.label));
        m_rateValues.push_back(rate.value);
    }
}

// Starts from the first three items ticked and then adjusts them to the model code. It reads the
// data set and changes only the members and the window, so UpdateData(FALSE) has to follow before
// the ticks show.
void CMovNCvtDLG::ApplySubtitleItems() {
    const CPlayData& data = *m_pPlayData;
    const DWORD code = data.GetModelCode();
    m_bSubtitle = {1, 1, 1, 0, 0};
    m_nLampVariant = 0;
    Show(kIdcDateTime + 3, false);
    Show(kIdcLampLabel, false);
    if ((code & kCodeAccel) == 0) {
        Show(kIdcAccel, false);
    }
    if ((code & kCodeLampBits) != 0) {
        m_bSubtitle[3] = 1;
        Show(kIdcDateTime + 3, true);
        Show(kIdcLampLabel, true);
        // The variant is the masked code itself: 8 and 16 name one kind of input each, and 24 is
        // both bits together. Other values keep the label's text from the template.
        m_nLampVariant = static_cast<BYTE>(code & kCodeLampBits);
        if (m_nLampVariant == 8) {
            SetDlgItemText(kIdcLampLabel, J("ウィンカー・ブレーキ"));
        } else if (m_nLampVariant == 16) {
            SetDlgItemText(kIdcLampLabel, J("汎用入力"));
        } else if (m_nLampVariant == 24) {
            SetDlgItemText(kIdcLampLabel, J("ウィンカー・ブレーキ・汎用入力"));
        }
        // Pulse speed does not depend on GPS, so the item is shown and ticked along with its new
        // label.
        if (m_nSpeedSource != 0) {
            SetDlgItemText(kIdcDateTime + 1, J("速度(車速パルス)"));
            Show(kIdcDateTime + 1, true);
            m_bSubtitle[1] = 1;
        } else {
            SetDlgItemText(kIdcDateTime + 1, J("速度(GPS速度)"));
        }
    }
    // For this model group the positions in the recording itself decide, so both items are shown
    // even if the code lacks the GPS bit.
    if ((code & kCodeGroup) == kGroupSurround && data.HasPositions(ListType())) {
        Show(kIdcDateTime + 1, true);
        Show(kIdcDateTime + 2, true);
        m_bSubtitle[1] = 1;
        m_bSubtitle[2] = 1;
    }
}

void CMovNCvtDLG::EnableRange(bool enable) {
    for (const int id : {kIdcStartLabel, kIdcEndLabel, kIdcStartTime, kIdcEndTime, kIdcStartSpin, kIdcEndSpin,
                         kIdcStartBar, kIdcEndBar, kIdcStartEdit, kIdcEndEdit}) {
        Enable(id, enable);
    }
}

void CMovNCvtDLG::EnableSubtitles(bool enable) {
    // The loop relies on the subtitle ids running without a gap from kIdcDateTime to kIdcAccel.
    for (int id = kIdcDateTime; id <= kIdcAccel; ++id) {
        Enable(id, enable);
    }
    Enable(kIdcLampLabel, enable);
}

void CMovNCvtDLG::OnPaint() {
    // The start frame is shown once the window first paints; later frames come with the choices.
    if (m_bBusy != 1 && m_pPlayData != nullptr && !m_bPreviewLoaded) {
        // The flag is set before loading, so that a paint arriving in the meantime does not load
        // the picture again.
        m_bPreviewLoaded = true;
        m_pPlayData->ReleasePictures();
        // Positions count from 1 and frames from 0, so position 1 is frame 0. Raising the position
        // to 1 first keeps a 0 from wrapping round to 4294967295.
        LoadPreviewPicture(static_cast<DWORD>(std::max(m_nStartPos, 1) - 1));
    }
    // The default handling marks the window as painted; without it Windows would keep sending
    // WM_PAINT.
    Default();
}

void CMovNCvtDLG::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kStartPreviewTimer && nIDEvent != kEndPreviewTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    // The timer is meant to fire once, so it is stopped before the picture loads. Clearing the id
    // keeps later code from stopping it a second time.
    KillTimer(nIDEvent);
    m_nPreviewTimer = 0;
    if (m_pPlayData != nullptr && m_bBusy != 1) {
        m_pPlayData->ReleasePictures();
        const int position = nIDEvent == kEndPreviewTimer ? m_nEndPos : m_nStartPos;
        LoadPreviewPicture(static_cast<DWORD>(std::max(position, 1) - 1));
    }
}

void CMovNCvtDLG::OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) {
    // The range is brought up to date before the base class handles the scroll, with the position
    // the bar has reached.
    UpdateRangeFromTrackbar(nSBCode, pScrollBar);
    CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CMovNCvtDLG::UpdateRangeFromTrackbar(UINT code, CWnd* bar) {
    if (bar == nullptr || m_pPlayData == nullptr) {
        return;
    }
    const int id = bar->GetDlgCtrlID();
    if (id != kIdcStartBar && id != kIdcEndBar) {
        return;
    }
    // The exchange brings the bar's new position into m_nStartPos or m_nEndPos. Codes not listed
    // below, such as those of a drag, therefore only pass that position on to the spin.
    UpdateData(TRUE);
    const bool end = id == kIdcEndBar;
    CSliderCtrl& slider = end ? m_ctrlEndBar : m_ctrlStartBar;
    int& position = end ? m_nEndPos : m_nStartPos;
    const int count = static_cast<int>(std::min<DWORD>(m_pPlayData->GetFrameCount(), 0x7FFFFFFF));
    const int page = slider.GetPageSize();
    switch (code) {
    case TB_LINEUP:
        position = std::max(position, 1);
        break;
    case TB_LINEDOWN:
        position = std::min(position, count);
        break;
    case TB_PAGEUP:
        position = std::max(position - page, 1);
        break;
    case TB_PAGEDOWN:
        position = std::min(position + page, count);
        break;
    case TB_TOP:
        position = 1;
        break;
    case TB_BOTTOM:
        position = count;
        break;
    // The time and the preview are read only when the movement ends, so dragging across the
    // recording does not load a picture for each step.
    case TB_ENDTRACK: {
        const DWORD frame = static_cast<DWORD>(std::max(position, 1) - 1);
        ShowFrameTime(end ? kIdcEndTime : kIdcStartTime, frame,
                      m_pPlayData->UpdateFrameTexts(frame, ListType()));
        m_pPlayData->ReleasePictures();
        LoadPreviewPicture(frame);
        break;
    }
    default:
        break;
    }
    // If setting the spin changes its edit box, FrameEditChanged finds the spin equal to the
    // position and stops there. This works because the position is already stored.
    slider.SetPos(position);
    (end ? m_ctrlEndSpin : m_ctrlStartSpin).SetPos(position);
}

void CMovNCvtDLG::OnEnChangeStartFrame() {
    FrameEditChanged(false);
}

void CMovNCvtDLG::OnEnChangeEndFrame() {
    FrameEditChanged(true);
}

// Edit boxes can report changes while the window is still being set up, so nothing happens before
// both spins exist. A change that already agrees with the stored position is ignored as well.
void CMovNCvtDLG::FrameEditChanged(bool end) {
    if (m_pPlayData == nullptr || m_ctrlStartSpin.GetSafeHwnd() == 0 || m_ctrlEndSpin.GetSafeHwnd() == 0) {
        return;
    }
    CSpinButtonCtrl& spin = end ? m_ctrlEndSpin : m_ctrlStartSpin;
    int& position = end ? m_nEndPos : m_nStartPos;
    if (spin.GetPos() == position) {
        return;
    }
    CString text;
    GetDlgItemText(end ? kIdcEndEdit : kIdcStartEdit, text);
    // An empty or non-numeric text gives 0, which lies in range, so the spin's position is used
    // and raised to at least 1. With 500 frames, typing 900 or -3 gives 500.
    const long typed = std::strtol(text, nullptr, 10);
    const int count = static_cast<int>(std::min<DWORD>(m_pPlayData->GetFrameCount(), 0x7FFFFFFF));
    // A number past the recording's end stands for its last frame.
    position = std::max(typed >= 0 && typed <= count ? spin.GetPos() : count, 1);
    const DWORD frame = static_cast<DWORD>(position - 1);
    ShowFrameTime(end ? kIdcEndTime : kIdcStartTime, frame, m_pPlayData->UpdateFrameTexts(frame, ListType()));
    (end ? m_ctrlEndBar : m_ctrlStartBar).SetPos(position);
    // Both edit boxes share one pending timer. Each keystroke starts the second anew, and typing
    // in one box drops the preview the other was waiting for.
    if (m_nPreviewTimer != 0) {
        KillTimer(m_nPreviewTimer);
    }
    // The preview follows a second after the last keystroke, on this thread.
    m_nPreviewTimer = SetTimer(end ? kEndPreviewTimer : kStartPreviewTimer, 1000);
}

void CMovNCvtDLG::OnBnClickedConvertAll() {
    UpdateData(TRUE);
    // Clearing the box opens the range controls and shows the start frame again; ticking it only
    // disables them.
    EnableRange(m_bConvertAll == 0);
    if (m_bConvertAll == 0 && m_pPlayData != nullptr) {
        m_pPlayData->ReleasePictures();
        LoadPreviewPicture(static_cast<DWORD>(std::max(m_nStartPos, 1) - 1));
    }
    UpdateData(FALSE);
}

void CMovNCvtDLG::OnBnClickedH264() {
    // A second click must not pass, for it would save the already cleared ticks over the ones to
    // be restored.
    if (m_nCodecRadio == kIdcH264) {
        return;
    }
    m_nSavedRateIndex = m_nRateIndex;
    m_nCodecRadio = kIdcH264;
    UpdateData(TRUE);
    // The ticks are packed after UpdateData(TRUE), which fetches the current ones, and before they
    // are cleared.
    m_nSavedSubtitleBits = SubtitleBits();
    m_nRateIndex = 0;
    m_ctrlRate.SetCurSel(m_rateValues.empty() ? -1 : 0);
    Enable(kIdcRate, false);
    m_bSubtitle = {};
    EnableSubtitles(false);
    UpdateData(FALSE);
}

void CMovNCvtDLG::OnBnClickedMotionJpeg() {
    if (m_nCodecRadio == kIdcMotionJpeg) {
        return;
    }
    // This exchange also reads the disabled rate box and the cleared ticks, so the saved values
    // have to be put back after it. Saved bits of 13 tick items 0, 2 and 3 again.
    UpdateData(TRUE);
    m_nRateIndex = m_nSavedRateIndex;
    m_nCodecRadio = kIdcMotionJpeg;
    Enable(kIdcRate, true);
    for (std::size_t k = 0; k < m_bSubtitle.size(); ++k) {
        m_bSubtitle[k] = (m_nSavedSubtitleBits >> k & 1) != 0 ? 1 : 0;
    }
    EnableSubtitles(true);
    UpdateData(FALSE);
}

void CMovNCvtDLG::OnBnClickedBrowse() {
    // The exchange keeps a file name typed so far from being overwritten when the chosen folder is
    // shown.
    UpdateData(TRUE);
    CDirectoryDialog picker(J("フォルダを選択してください"), this);
    picker.UseNewDialogStyle();
    picker.SetInitialFolder(m_strSaveFolder);
    if (picker.DoModal() == IDOK) {
        m_strSaveFolder = picker.GetPath();
        UpdateData(FALSE);
    }
}

// The items are switched on whatever the codec, so enabling suits only the end of Start, where the
// dialog closes straight afterwards.
void CMovNCvtDLG::EnableRunControls(bool enable) {
    for (const int id :
         {kIdcFileName, kIdcDateTime, kIdcDateTime + 1, kIdcDateTime + 2, kIdcRate, kIdcDateTime + 3,
          kIdcAccel, kIdcLampLabel, kIdcBrowse, static_cast<int>(IDCANCEL), kIdcStart}) {
        Enable(id, enable);
    }
}

// The checks go from the range through the folder, name and overwriting to the codec questions. A
// refusal returns before m_bBusy is set or a control is disabled, so the user can correct the
// entry and try again.
void CMovNCvtDLG::OnBnClickedStart() {
    UpdateData(TRUE);
    if (m_pPlayData == nullptr) {
        return;
    }
    CPlayData& data = *m_pPlayData;
    // A part of a recording needs at least two frames: start 5 with end 5 is refused. When all is
    // converted the positions are not looked at.
    if (m_bConvertAll != 1 && m_nEndPos <= m_nStartPos) {
        Tell("開始位置と終了位置の指定が間違っています。", "エラー");
        return;
    }
    const std::string folder = ToNativePath(m_strSaveFolder.ToUtf8());
    if (!IsExistingFolder(m_strSaveFolder)) {
        Tell("指定したフォルダが存在していません。", "エラー");
        return;
    }
    // Only the card itself can be the save folder's card; a folder of copies or backups is not.
    if (data.IsSourceCard() && IsOnSourceCard(folder, ToNativePath(data.GetSourcePath().ToUtf8()), m_roots)) {
        Tell("データのあるSDカード以外を選択してください。", "エラー");
        return;
    }
    // One byte goes to the separator and 16 to the part suffix, so folder and name may take 237
    // together: 200 and 37 pass, 200 and 38 do not.
    if (m_strSaveFolder.GetLength() + 1 + m_strFileName.GetLength() + kSuffixRoom > kMaxPathBytes) {
        Tell("ファイル名が長すぎます。", "エラー");
        return;
    }
    if (m_strFileName.IsEmpty()) {
        Tell("ファイル名を入力してください。", "エラー");
        return;
    }
    const bool channels = data.GetChannelCount() != 0;
    // The question rests on the first part of each movie. With channels there can be one for each
    // of the two, and the second is looked up only if the first is absent.
    bool exists = IsFile(MoviePartPath(m_strSaveFolder, m_strFileName, channels, 0, 1));
    if (!exists && channels) {
        exists = IsFile(MoviePartPath(m_strSaveFolder, m_strFileName, channels, 1, 1));
    }
    if (exists && !AskYes("同じ名前のファイルが存在します。\n上書きしますか?")) {
        return;
    }
    if (!IsValidFileName(m_strFileName)) {
        Tell("ファイル名に利用できない文字が含まれています。", "エラー");
        return;
    }
    // The buttons are read afresh, so the choice the user sees is the one RunJob acts on.
    if (MovieCodecsOfModel(data.GetModel()) != MovieCodecs::kHidden) {
        m_nCodecRadio = GetCheckedRadioButton(kIdcMotionJpeg, kIdcH264);
    }
    if (m_nCodecRadio == kIdcH264) {
        // A type of 1 in either nibble means that ApplyCameraGeometry changed that camera's view.
        // Answering no returns before anything has started.
        if (((m_nCameraTypes & 0x0F) == 1 || (m_nCameraTypes >> 4) == 1) &&
            !AskYes("この動画変換は反転・回転・拡大等が標準に戻ります。\n動画変換を実行しますか？")) {
            return;
        }
    } else {
        // A recording without an output rate (a few frames an hour) cannot be converted this way.
        if (m_nRateIndex < 0 || static_cast<std::size_t>(m_nRateIndex) >= m_rateValues.size()) {
            Tell("変換できるフレームレートがありません。", "エラー");
            return;
        }
        // Models with hidden codec buttons are not asked, as they offer no other codec to turn to.
        if (MovieCodecsOfModel(data.GetModel()) != MovieCodecs::kHidden &&
            !AskYes("この動画変換は画像変換処理の実行のために長い時間を必要とします。\n動画変換を実行しますか"
                    "？")) {
            return;
        }
    }

    // While this is 1, OnPaint and OnTimer leave the recording's pictures alone, which the job is
    // then using. It is cleared only after the progress dialog has closed.
    m_bBusy = 1;
    EnableRunControls(false);
    CProgressJobOwner<CMovNCvtDLG> owner(*this);
    CComProgDLG progress;
    progress.SetJobOwner(&owner);
    progress.SetJobType(kJobMovie);
    progress.m_nFamily = m_nFamily;
    progress.m_strTitle = J("動画変換");
    progress.m_strMessage = J("動画変換中・・・");
    progress.m_strEndMessage = J("完了しました");
    const INT_PTR result = progress.DoModal();
    EnableRunControls(true);
    m_bBusy = 0;
    if (result == kResultDone) {
        OnOK();
        return;
    }
    // The job's own code is handed to the caller, which can thus tell a cancel, an abort and a
    // failure apart.
    EndDialog(static_cast<int>(result));
}

int CMovNCvtDLG::RunJob(BYTE jobType, BYTE /*family*/) {
    if (jobType != kJobMovie) {
        return kResultFailed;
    }
    // Start has settled m_nCodecRadio before the job runs, so the codec cannot differ from the one
    // the user confirmed. The family argument is not used.
    return m_nCodecRadio == kIdcH264 ? ConvertToH264Avi() : ConvertToMotionJpeg();
}

LRESULT CMovNCvtDLG::OnAbort(WPARAM, LPARAM) {
    EndDialog(kResultAborted);
    return 0;
}
