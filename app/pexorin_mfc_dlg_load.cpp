// The main window's load and close commands: the ticked rows of the file list go into the play
// list, the first of them is read through the progress dialog and the window turns from browsing
// into a player (views, layout, first picture, graph, slider, map, sound); close turns it back.
#include "app/commands/layout_group.h"
#include "app/commands/load_layout.h"
#include "app/commands/value_texts.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/progress/job_owner.h"
#include "app/record_list_columns.h"
#include "cardformat/recorder_models.h"
#include "export/left_out_frames.h"
#include "loading/card_reader.h"
#include "platform/core/job_codes.h"
#include "platform/core/status.h"
#include "platform/ui/prompt_service.h"
#include "playback/progress_job_setup.h"
#include "views/aw_view_dlg.h"
#include "views/screen_modes.h"

#include <algorithm>
#include <vector>

using namespace mainwnd;

namespace {

// The whole column of a per-frame array, at least count entries (missing ones 0).
template <class T> std::vector<T> Column(const CSampleView<T>& view, std::size_t count) {
    // The larger size serves both cases: for 100 frames and 80 samples, entries 80 to 99 stay 0,
    // and a view of 120 still fits whole. The graph is handed bare pointers, so an array shorter
    // than the frame count would be read past its end.
    std::vector<T> values(std::max(count, view.size()));
    view.CopyTo(0, values);
    return values;
}

} // namespace

// Reads one record through the progress dialog and returns the job's result code; kResultDone is
// the one value the load takes as success.
int CPexorin_MFCDlg::RunDataReadJob(WORD entry, BYTE jobType) {
    CComProgDLG progress;
    // The setup is made from the data set before the data set is lent to the job.
    const CProgressJobSetup setup = CProgressJobSetup::SetupDataReadJob(m_data, m_nListType, entry);
    ApplyJobSetup(progress, ListReadJob(), setup);
    progress.SetJobType(jobType);
    // The decoders' workers of the recording tell this window about the samples they index.
    m_data.SetDecoderOwner(m_hWnd);
    // The job rewrites the data set on its thread: nothing of this window reads it meanwhile.
    return static_cast<int>(RunWithDataSetLent(progress));
}

// Collects the ticked rows, reads the first of them and turns the window into a player. It is
// ignored while a recording is loaded, and each early return leaves the window browsing.
void CPexorin_MFCDlg::OnBnClickedLoad() {
    if (!m_bSourceLoaded || m_bPlayListActive) {
        return;
    }
    // The captions and m_playListRecords are rebuilt together and must stay in step, as row n of
    // the play list stands for record n of the vector. A load that failed earlier may have left
    // entries in both.
    m_listPlay.ResetContent();
    m_playListRecords.clear();
    m_listTrigger.ResetContent();
    const BYTE kind = static_cast<BYTE>(m_nListType & 0x0F);
    // The rows are taken in the order on screen, so a sorted file list gives a play list in the
    // same order.
    for (int row = 0; row < m_listFiles.GetItemCount(); ++row) {
        const std::optional<WORD> record = RecordIndexOfRow(row);
        if (!record) {
            continue;
        }
        // The state image index sits in bits 12 and up: 0x2000 shifted by 12 is 2.
        const bool ticked = (m_listFiles.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) != filelist::kUnticked;
        CString caption;
        switch (kind) {
        case CPlayData::kKindEvent:
            m_data.SetEventEntryChecked(*record, ticked ? 1 : 0);
            caption = ticked ? m_data.GetEventEntryCaption(*record) : CString();
            break;
        case CPlayData::kKindLog:
            // Unticked rows are written too. SegmentOfPlayListRow later counts the flagged logs,
            // and an old flag left standing would shift its result.
            m_data.SetLogEntryFlags(*record, ticked ? 1 : 0);
            caption = ticked ? m_data.GetLogEntryCaption(*record) : CString();
            break;
        case CPlayData::kKindExtract:
            caption = ticked ? m_data.GetExtractEntryCaption(*record) : CString();
            break;
        default:
            m_data.SetNormalEntryFlags(*record, ticked ? 1 : 0);
            caption = ticked ? m_data.GetNormalEntryCaption(*record) : CString();
            break;
        }
        if (ticked) {
            m_listPlay.AddString(caption);
            m_playListRecords.push_back(*record);
            // The highlight goes from the rows taken; their ticks stay for when the list is shown
            // again after closing.
            m_listFiles.SetItemState(row, 0, LVIS_SELECTED);
        }
    }
    if (m_playListRecords.empty()) {
        MessageBox(J("ファイルを選択してください。"), J("ファイルの読み込み"), MB_OK);
        return;
    }
    // The log list has a job type of its own, since its ticked logs play as segments of one
    // sequence.
    const BYTE job = kind == CPlayData::kKindLog ? CPlayData::kJobContinuousRead : CPlayData::kJobDataRead;
    // Taken before the job so that older errors are not blamed on this load: 3 before and 5 after
    // means this read met errors.
    const std::uint64_t errors = SourceReadErrors();
    const int read = RunDataReadJob(m_playListRecords.front(), job);
    if (read != kResultDone) {
        // Whatever the job had opened is closed again, and PlaySetUp is not reached, so the window
        // goes on browsing with its list and ticks.
        PlaybackModel().CloseRecording();
        // The job reports a recording it could not open as stopped; an abort or a lost source
        // has told the user already. A recording the card failed to give must not end the click
        // without a word.
        const CCardReader* reader = m_data.GetRawCard().GetReader();
        // The state is asked after the job, when a source that went away during the read has been
        // noticed. Without a reader nothing counts as lost.
        const bool lost = reader != nullptr && reader->GetState() == kReaderStateSourceLost;
        if (read != kResultAborted && !lost && SourceReadErrors() != errors) {
            MessageBox(J("記録を読み込めませんでした。\n") + CString::FromUtf8(StatusText(SysStatus::Other)),
                       J("ファイルの読み込み"), MB_OK | MB_ICONWARNING);
        }
        return;
    }
    // The player is set up before the messages below, so they appear over the finished window and
    // not over the file list.
    const bool firstShown = PlaySetUp();
    if (CWnd* pause = GetDlgItem(kPause)) {
        pause->SetFocus();
    }
    // A history the card gave only in part plays what was read; the user learns what is missing.
    TellUnreadHistory("ファイルの読み込み");
    TellSoundFormatLost("ファイルの読み込み");
    // A recording whose first frame the card cannot give opens on an empty picture: the user
    // learns why now, as from a step onto a frame the card cannot give, not at the first press of
    // play. (A history's unread part is told above.)
    if (!firstShown && m_nListType != CPlayData::kTypeRawLog) {
        ShowReadFailedMessage();
    }
}

// Gives 0 when there is no card reader. The counts before and after a load are then equal, and the
// load reports no read error.
std::uint64_t CPexorin_MFCDlg::SourceReadErrors() const {
    const CCardReader* reader = m_data.GetRawCard().GetReader();
    return reader != nullptr ? reader->GetReadErrorCount() : 0;
}

// Speaks up for raw-family logs alone. An empty text means that no part is missing, and then no
// box appears.
void CPexorin_MFCDlg::TellUnreadHistory(const char* caption) {
    if (m_nListType != CPlayData::kTypeRawLog) {
        return;
    }
    const CString text = UnreadLogText(UnreadLogParts(m_data.GetSequence()));
    if (!text.IsEmpty()) {
        MessageBox(text, J(caption), MB_OK | MB_ICONWARNING);
    }
}

// Called after the player is set up; it does nothing unless the data set noted that the sound
// format was lost.
void CPexorin_MFCDlg::TellSoundFormatLost(const char* caption) {
    if (!m_data.IsSoundFormatLost()) {
        return;
    }
    // The recording plays in silence: without this the user would take it for one recorded
    // without sound. It is named as the outputs name it when they leave its sound out.
    const LeftOutSource source = LeftOutSourceOf(m_data, m_nListType);
    const CString text = J("次の記録は音声の形式を読み込めなかったため、音声を除いて再生します。\n") +
                         J(source.kind) + source.start.Format("%Y/%m/%d %H:%M:%S");
    MessageBox(text, J(caption), MB_OK | MB_ICONWARNING);
}

// Menu shortcut: brings up the event list if another one is shown and then loads. The refill ticks
// the rows from the stored flags, so events ticked earlier are loaded without a visit to the list.
void CPexorin_MFCDlg::OnMenuEventList() {
    if ((m_nListType & 0x0F) != CPlayData::kKindEvent) {
        if (!m_bSourceLoaded) {
            return;
        }
        OnBnClickedEventList();
    }
    OnBnClickedLoad();
}

// Works like the event command, but through ShowRecordingList. If the continuous list is already
// shown, the load reads its boxes as they stand and makes its own check for a source.
void CPexorin_MFCDlg::OnMenuContinuousList() {
    if ((m_nListType & 0x0F) != CPlayData::kKindNormal) {
        if (!m_bSourceLoaded) {
            return;
        }
        OnBnClickedContinuousList();
    }
    OnBnClickedLoad();
}

// If nothing is ticked in the log list after the switch, the load asks the user to choose a file,
// and the log list stays on screen.
void CPexorin_MFCDlg::OnMenuHistoryList() {
    if ((m_nListType & 0x0F) != CPlayData::kKindLog) {
        if (!m_bSourceLoaded) {
            return;
        }
        OnBnClickedHistoryList();
    }
    OnBnClickedLoad();
}

void CPexorin_MFCDlg::CarryNightView() {
    // NIGHT view carries over to a newly opened raw-layout recording only on models that brighten
    // (model code bit 0x4000); the window keeps its own flag for a later one that does. The
    // buttons show what the pictures get.
    if (!CPlayData::IsRawRecording(m_nListType)) {
        return;
    }
    m_data.SetNightView((m_dwModelCode & 0x4000) != 0 && m_bNightMode != 0);
    for (CImageTab& tab : m_tabNight) {
        tab.SetSelected(m_data.IsNightView() ? TRUE : FALSE);
    }
}

// A missing control or an empty picture size leaves the view without a device, which also keeps
// the division below away from a zero width. HasDevice tells later code whether the view was made.
void CPexorin_MFCDlg::CreateView(CD3DView& view, int staticId, int width, int height) {
    CWnd* control = GetDlgItem(staticId);
    if (control == nullptr || width <= 0 || height <= 0) {
        return;
    }
    view.CreateDevice(control->m_hWnd, width, height);
    // The shape is height by width: 1280 by 720 gives 0.5625.
    view.SetImageShape(0.5f, 0.5f, static_cast<float>(height) / static_cast<float>(width), 1.0f);
}

// Turns the window into a player for the recording just read and returns whether its first picture
// could be shown. The steps build on each other: views and layout come before the first seek, and
// the graph and the map before the controls that show their values.
bool CPexorin_MFCDlg::PlaySetUp() {
    IPlaybackModel& model = PlaybackModel();
    // Taken first, since the layout, the graph, the slider and the sound below all read the
    // format.
    m_format = model.Format();
    m_nPlaySel = 0;
    m_nVideoKind = m_format.videoKind;
    m_dwModelCode = m_data.GetModelCode();
    const BYTE type = m_nListType;
    const BYTE kind = static_cast<BYTE>(type & 0x0F);
    const DWORD group = CModelTable::LayoutGroup(m_dwModelCode);
    const int w = static_cast<int>(m_data.GetFrameWidth());
    const int h = static_cast<int>(m_data.GetFrameHeight());
    const int sw = static_cast<int>(m_data.GetSubFrameWidth(0));
    const int sh = static_cast<int>(m_data.GetSubFrameHeight(0));
    const BYTE channels = m_data.GetChannelCount();
    const BYTE mask = m_data.GetChannelMask();
    const bool surround = m_data.GetChannelModeBits(type) != 0;
    const bool history = kind == CPlayData::kKindLog;

    // Views by layout group.
    const BYTE saved = static_cast<BYTE>(m_nCameraTypes & 0x0F);
    switch (group) {
    case CModelTable::kGroup2000:
        ShowItem(kSingle, false);
        ShowItem(kSplit16, false);
        CreateView(m_mainView, kSecondPicture, w, h);
        m_mainView.SetupWideProjection(w, h, 0, static_cast<BYTE>(m_nModelNumber));
        break;
    case CModelTable::kGroup3000:
        // The display mode button works for video kind 2 outside the log list; a history keeps it
        // disabled.
        EnableItem(kDisplayMode, m_nVideoKind == 2 && !history);
        // This group has no layout buttons: the surround row goes without bringing them back.
        ShowItem(kSingle, false);
        ShowItem(kSplit16, false);
        ShowItems(kSurroundGlobal, kSurroundSwitch, false);
        ShowItem(kSurroundVrPano, false);
        for (int id : {kWideFisheye, kWideFlat, kWideDual, kWideVr, kSeparateWindow}) {
            EnableItem(id, true);
        }
        SelectProjectionTabs(saved == 0);
        CreateView(m_mainView, kSecondPicture, w, h);
        m_mainView.SetupStandardProjection(w, h, 0, static_cast<BYTE>(m_nModelNumber));
        break;
    default:
        // The surround group gets this button state with or without surround channels. For other
        // groups the next block sets it, and there it needs the channels.
        if (group == kGroupSurround) {
            EnableItem(kDisplayMode, m_nVideoKind == 2 && !history);
        }
        if (surround) {
            if (group != kGroupSurround) {
                EnableItem(kDisplayMode, m_nVideoKind == 2 && !history);
            }
            ShowSurroundModeButtons(true);
            SelectProjectionTabs(saved == 0);
        } else {
            // Camera types left from an earlier recording would otherwise reach the layout
            // decision and the projections below.
            if (group != kGroupSurround) {
                m_nCameraTypes = 0;
            }
            ShowSurroundModeButtons(false);
            m_tabSurround[0].SetSelected(FALSE);
            if (group != kGroupSurround && channels == 0) {
                ShowItem(kQuadrantUpperRight, false);
                ShowItem(kQuadrantLowerRight, false);
            }
        }
        CreateView(m_mainView, kSecondPicture, w, h);
        // Bit 0x2 of the mask stands for the second camera: masks 2 and 3 make the second view,
        // mask 1 does not.
        if ((mask & 0x2) != 0) {
            CreateView(m_secondView, kSecondCameraPane, sw, sh);
        }
        break;
    }
    ShowItem(kExtract, false);
    m_data.SetSpeedUnit(m_bKnots);

    // The screen layout.
    m_currentFrame = 0;
    // A history has one fixed screen. The layout of the others is worked out from their cameras
    // and from the layout used before.
    if (!history) {
        LoadLayoutInput in;
        in.channelCount = channels;
        in.channelMask = mask;
        in.surroundChannels = surround;
        in.cameraTypes = m_nCameraTypes;
        in.videoKind = m_nVideoKind;
        in.group = group;
        in.cameraArrangement = m_nSubPictureCorner;
        in.previousLayout = m_screenMode;
        // The decision comes back as plain values; nothing in the window changes until they are
        // applied below.
        const LoadLayoutDecision d = DecideLoadLayout(in);
        m_screenMode = d.layout;
        m_bCurrentCameraRow = d.currentCameraRow;
        m_bPictureSwap = d.pictureSwap;
        m_nCameraTypes = d.cameraTypes;
        if (d.pressSingle) {
            m_tabSingle.SetSelected(TRUE);
        }
        SetTiles(d.tileEnableOn, d.tileEnableOff, d.tilePressOn, d.tilePressOff);
        if (d.surroundSwitch != LoadLayoutDecision::Switch::Keep) {
            EnableItem(kSurroundSwitch, d.surroundSwitch == LoadLayoutDecision::Switch::Enable);
        }
        // The device checks keep a view that was made above and create just what is still missing.
        if (d.createViews) {
            if (!m_mainView.HasDevice()) {
                CreateView(m_mainView, kSecondPicture, w, h);
            }
            if ((mask & 0x2) != 0 && !m_secondView.HasDevice()) {
                CreateView(m_secondView, kSecondCameraPane, sw, sh);
            }
        }
        m_data.SetDecoderOwner(m_hWnd);
        if (channels > 0) {
            for (CImageTab& tile : m_tabQuadrant) {
                tile.Invalidate(FALSE);
            }
            if (IsWideGroup(group)) {
                ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, false);
            } else {
                ShowItem(kQuadrantUpperLeft, true);
                ShowItem(kQuadrantLowerLeft, true);
                // With surround channels the two right-hand tiles are left as they were set
                // before.
                if (!surround) {
                    ShowItem(kQuadrantUpperRight, true);
                    ShowItem(kQuadrantLowerRight, true);
                }
            }
        }
        // There are two night buttons for different layouts. Whichever is shown, the other is
        // hidden and disabled, so they do not appear together.
        if (IsWideGroup(group)) {
            ShowItem(kNightMode, true);
            EnableItem(kNightMode, true);
            ShowItem(kNightModeSecond, false);
            EnableItem(kNightModeSecond, false);
        } else if (m_nVideoKind == 2) {
            ShowItem(kNightModeSecond, true);
            EnableItem(kNightModeSecond, true);
            ShowItem(kNightMode, false);
            EnableItem(kNightMode, false);
        }
    } else {
        m_screenMode = kScreenContinuousLog;
        // A history need not start at frame 0: the first row of the play list may be a later
        // segment of the sequence.
        m_currentFrame = m_data.GetSegmentStartFrame(SegmentOfPlayListRow(0), type);
        if (group == CModelTable::kGroup3000) {
            LayoutGroup3000Play();
        } else if (group == CModelTable::kGroup2000) {
            LayoutGroup2000Play();
        }
    }

    // The first picture.
    DWORD index = m_currentFrame;
    // Drops a failure noted earlier, so that the answer taken after the seek speaks of this seek
    // alone.
    model.TakeFrameReadFailure();
    // These three layouts show a single camera, so the seek is told which one; the others need the
    // pictures of all cameras.
    if (m_screenMode == kScreenOneCamera || m_screenMode == kScreenSurroundAlonePlain ||
        m_screenMode == kScreenSurroundAloneProjected) {
        model.SeekFrameOneCamera(index, type, m_bCurrentCameraRow);
    } else {
        model.SeekFrameAllCameras(index, type, 0);
    }
    const bool firstShown = !model.TakeFrameReadFailure();
    // The load tells a first frame the card cannot give (below): play and the next-frame step go on
    // from the first frame after it that can be shown, as after a play that stopped there.
    m_toldUnreadableDirection = 0;
    if (!firstShown) {
        // Nothing the decoder went through is a picture to go on from.
        m_seekPending = 1;
        if (m_nListType != CPlayData::kTypeRawLog) {
            NoteToldUnreadable(index, 1);
        }
    }
    m_currentFrame = index;
    // Sound and picture start from the same frame.
    m_audioFrame = index;

    SetUpGraphAndSlider();
    SetUpMapPosition(false);
    OpenAudioOutput();

    // The window becomes a player.
    m_bPlayListActive = 1;
    m_playMode = playmode::kStopped;
    // The browsing controls are hidden and not emptied: the rows and their ticks are still there
    // when OnBnClickedClose shows them again.
    for (int id : {kLoad, kSelectAll, kDeselectAll, kContinuousTab, kEventTab, kHistoryTab, kFileList}) {
        ShowItem(id, false);
    }
    ShowItem(kClose, true);
    EnableItem(kClose, true);
    ShowItem(kPlayListButton, true);
    EnableItem(kPlayListButton, false);
    ShowItem(kPlayList, true);
    m_listPlay.SetCurSel(0);
    ShowItem(kTriggerList, false);
    m_bTriggerDisplay = 0;
    EnableItem(kReport, true);

    if (!history) {
        ShowItem(kSort, HasNumberedTriggers(m_nModelNumber) && kind == CPlayData::kKindEvent);
        ShowItem(kTriggerDisplay, true);
        // Without event records there is nothing for the trigger display to list.
        EnableItem(kTriggerDisplay, m_data.GetRecordCount() != 0);
        m_chkTriggerDisplay.SetSelected(FALSE);
        if (m_format.rateUnit != 1) {
            ShowItem(kSplit16, false);
            // The single button stays where there are extra cameras to choose from: 1 channel with
            // mask 3 or 0 keeps it, mask 1 or 2 hides it, and so does a count of 0.
            if (!(channels != 0 && (mask == 0 || mask == 3))) {
                ShowItem(kSingle, false);
            }
        }
        for (int id : {kStillConvert, kPrint, kMovieConvert}) {
            EnableItem(id, true);
        }
        if ((m_nMouseMode & 0x1F) == 3 && (m_geometry.GetMainMode() & 0x1) == 0) {
            // Only the low half of the saved modes changes to 3: 0x51 becomes 0x53. The saved
            // angle is 180 when bit 0x2 of the main mode is set and 0 otherwise.
            m_geometry.SetSavedModes(static_cast<BYTE>((m_geometry.GetSavedModes() & 0xF0) | 3));
            m_geometry.SetSavedAngle((m_geometry.GetMainMode() & 0x2) != 0 ? 180 : 0);
        }
        // The geometry and the night view are set before ConfigureViewsForLayout, which reads the
        // main mode and the camera mask and then decodes the picture that is shown.
        m_geometry.SetupMainCamera(w, h, m_bPictureSwap);
        CarryNightView();
        ConfigureViewsForLayout();
    } else {
        EnableItem(kLogConvert, true);
        // The overview graph and its cursor show the place in the log; the position slider would
        // stand over the overview's time labels.
        for (int id : {kSingle, kSplit16, kVolumeSlider, kMute, kPositionSlider}) {
            ShowItem(id, false);
        }
        if (!IsWideGroup(group)) {
            ShowHistoryTiles(channels, mask);
        } else {
            // The same projection types that ConfigureViewsForLayout gives these two groups, 7 and
            // 9.
            const BYTE t = group == CModelTable::kGroup2000 ? 7 : 9;
            m_mainView.SetImageShape(0.5f, 0.5f, w > 0 ? static_cast<float>(h) / static_cast<float>(w) : 1.0f,
                                     1.0f);
            m_mainView.ResetCamera();
            m_mainView.ResetView(t);
            m_mainView.BuildMesh(t);
            m_mainView.ApplyCamera(t);
        }
        // Brings the data set to the start frame first, because GetFrameTime just below takes no
        // frame number and gives the time set here.
        m_data.UpdateTimeAndPosition(m_currentFrame, type);
        m_strRecord[0] = J("記録開始時刻　:　") + m_data.GetFrameTime().Format("%Y.%m.%d %H:%M:%S");
        SetDlgItemText(kRecordStart, m_strRecord[0]);
        m_data.SetPositionChanged(0);
        model.UpdateSensorValues(m_currentFrame, type);
        ShowItem(kPicture, false);
        ShowItem(kSecondPicture, false);
        for (int id :
             {kHistoryPane, kLogGraph, kLogGraphOverlay1, kLogGraphOverlay2, kRecordStart, kDeviceTime}) {
            ShowItem(id, true);
        }
        // These texts come from the time range that SetUpGraphAndSlider gave the graph, so that
        // call has to be made first.
        SetDlgItemText(kLogTimeLeft, m_graph.FormatRangeStartTime());
        SetDlgItemText(kLogTimeMid, m_graph.FormatRangeMidTime());
        SetDlgItemText(kLogTimeRight, m_graph.FormatRangeEndTime());
        ShowItems(kLogTimeLeft, kLogTimeRight, true);
        ShowItems(6120, 6124, true);
        // Read after SetUpMapPosition, which may have added 0x4 to the code. Bit 0x1 brings the
        // acceleration rows, 0x4 the speed rows and 0x2 the rate row: code 0x5 shows the first two
        // and the search, but no rate row.
        const DWORD code = m_dwModelCode;
        const bool accel = (code & 0x1) != 0;
        const bool speed = (code & 0x4) != 0;
        for (int id : std::initializer_list<int>{6201, 6202, 6203, kAccelXSpin, kAccelYSpin, kAccelZSpin,
                                                 kAccelXEdit, kAccelYEdit, kAccelZEdit}) {
            ShowItem(id, accel);
        }
        ShowItems(kAccelThresholdCheck, kAccelThresholdCheck + 3, accel);
        for (int id : std::initializer_list<int>{6200, kSpeedSpin, kSpeedEdit}) {
            ShowItem(id, speed);
        }
        ShowItems(kGpsTime, kRecordSpeed, speed);
        // Needs both values: a code with 0x4 alone shows the speed field and the search button but
        // not this check box.
        ShowItem(kSpeedThresholdCheck, accel && speed);
        ShowItem(kSearch, accel || speed);
        EnableItem(kSearch, accel || speed);
        ShowItem(kSearchResults, accel || speed);
        const bool rate = (code & 0x2) != 0;
        for (int id : std::initializer_list<int>{6204, kRateSpin, kRateEdit, kRateThresholdCheck}) {
            ShowItem(id, rate);
        }
        ShowItems(6125, 6129, rate);
        Invalidate(TRUE);
    }
    Invalidate(TRUE);
    Invalidate(FALSE);
    // The caller tells the user about a missing first picture after the other messages.
    return firstShown;
}

void CPexorin_MFCDlg::ShowHistoryTiles(BYTE channels, BYTE mask) {
    // The tiles choose the camera of the history screen's picture: only a card that names extra
    // cameras has them, enabled for the cameras it names (one only where the mask names one).
    if (channels == 0) {
        ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, false);
        return;
    }
    BYTE enabled = 0x1;
    // Exactly one camera is named. Mask 2 sets the corner and the camera row to 1 and enables the
    // second tile alone; mask 1 does the same with 0 and the first tile.
    if (mask == 1 || mask == 2) {
        m_nSubPictureCorner = mask == 2 ? 1 : 0;
        m_bCurrentCameraRow = m_nSubPictureCorner;
        enabled = mask;
    } else {
        m_bCurrentCameraRow = 0;
        // The first two tiles are enabled for any extra camera: 1 channel gives 0x3, 2 give 0x7,
        // and 3 or more give 0xF.
        enabled = static_cast<BYTE>(0x3 | (channels >= 2 ? 0x4 : 0) | (channels >= 3 ? 0x8 : 0));
    }
    const BYTE pressed = mask == 2 ? 0x2 : 0x1;
    // The second mask of each pair is the rest of the four tiles, so no tile keeps an earlier
    // state: 0x7 enabled goes with 0x8 disabled.
    SetTiles(enabled, static_cast<BYTE>(~enabled & 0x0F), pressed, static_cast<BYTE>(~pressed & 0x0F));
    ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, true);
    SetCameraShowTooltips();
}

// Brings the 3D views, the camera geometry and the picture controls into line with m_screenMode
// and decodes the current frame again for them. The layout, the picture swap and the main camera
// must be set before the call.
void CPexorin_MFCDlg::ConfigureViewsForLayout() {
    const BYTE type = m_nListType;
    const DWORD group = CModelTable::LayoutGroup(m_dwModelCode);
    const BYTE channels = m_data.GetChannelCount();
    const BYTE mask = m_data.GetChannelMask();
    const int sw = static_cast<int>(m_data.GetSubFrameWidth(0));
    const int sh = static_cast<int>(m_data.GetSubFrameHeight(0));
    const int w = static_cast<int>(m_data.GetFrameWidth());
    const int h = static_cast<int>(m_data.GetFrameHeight());
    // One byte holds the projection types of both pictures: 0x57 means 7 for the main view and 5
    // for the second.
    const BYTE low = static_cast<BYTE>(m_nCameraTypes & 0x0F);
    const BYTE high = static_cast<BYTE>(m_nCameraTypes >> 4);
    IPlaybackModel& model = PlaybackModel();
    // Puts a view back to its starting camera and builds the mesh for one projection type. An
    // unknown width falls back to 0.75, the shape of a 4:3 picture.
    auto shape = [](CD3DView& view, int width, int height, BYTE t) {
        view.SetImageShape(0.5f, 0.5f,
                           width > 0 ? static_cast<float>(height) / static_cast<float>(width) : 0.75f, 1.0f);
        view.ResetCamera();
        view.ResetView(t);
        view.BuildMesh(t);
    };
    const DWORD index = m_currentFrame;
    int scaleAnd = 0xFF;
    enum class Picture { None, Frame, Camera } picture = Picture::None;
    switch (m_screenMode) {
    case kScreenTwoCameras:
        shape(m_mainView, w, h, low);
        // PlaySetUp makes the second view for mask bit 0x2, so this layout may find it missing.
        if (!m_secondView.HasDevice()) {
            CreateView(m_secondView, kSecondCameraPane, sw, sh);
        }
        shape(m_secondView, sw, sh, high);
        m_geometry.SetupSubCameras(channels, sw, sh, m_bPictureSwap, 1);
        picture = Picture::Frame;
        break;
    case kScreenOneCamera:
    case kScreenSurroundAlonePlain:
        shape(m_mainView, w, h, low);
        // With a plain picture of the first camera alone there are no sub cameras to place.
        if ((mask & 0x2) != 0 || m_screenMode == kScreenSurroundAlonePlain) {
            m_geometry.SetupSubCameras(channels, sw, sh, m_bPictureSwap, 0);
        }
        picture = Picture::Camera;
        break;
    case kScreenSurroundPlain:
    case kScreenSurroundOtherProjected:
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
        shape(m_mainView, w, h, low);
        shape(m_secondView, sw, sh, high);
        if (m_screenMode == kScreenSurroundOtherProjected || m_screenMode == kScreenSurroundBothProjected) {
            m_secondView.ApplyCamera(high);
        }
        if (m_screenMode == kScreenSurroundFrontProjected || m_screenMode == kScreenSurroundBothProjected) {
            m_mainView.ApplyCamera(low);
        }
        m_geometry.SetupSubCameras(channels, sw, sh, m_bPictureSwap, 0);
        m_geometry.RecomputeMainCamera(0, 0, 0);
        // Each projected picture loses its bit in the mask of plainly scaled cameras: 0xFD drops
        // the second, 0xFE the first and 0xFC both. A mask of 0x3 with 0xFD leaves 0x1.
        scaleAnd = m_screenMode == kScreenSurroundOtherProjected   ? 0xFD
                   : m_screenMode == kScreenSurroundFrontProjected ? 0xFE
                   : m_screenMode == kScreenSurroundBothProjected  ? 0xFC
                                                                   : 0xFF;
        // The low two bits name what stands at the side: 1 is the map and 2 the surround pane.
        // SetUpMapPosition reads the 2 and leaves the pane in place.
        m_nPaneState = static_cast<BYTE>((m_nPaneState & ~0x1) | 0x2);
        ShowItem(kSidePane, false);
        picture = Picture::Frame;
        break;
    case kScreenSurroundAloneProjected: {
        // These groups have one fixed projection, so it is set before t is read from
        // m_nCameraTypes. The mouse mode keeps its top three bits: 0x61 becomes 0x64.
        if (group == CModelTable::kGroup2000 || group == CModelTable::kGroup3000) {
            m_nCameraTypes = group == CModelTable::kGroup2000 ? 7 : 9;
            m_nMouseMode = static_cast<BYTE>((m_nMouseMode & 0xE0) | 4);
            ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, false);
        }
        // The half that counts is the one of the camera shown: for 0x79, row 0 gives 9 and any
        // other row gives 7.
        const BYTE t =
            static_cast<BYTE>(m_bCurrentCameraRow != 0 ? m_nCameraTypes >> 4 : m_nCameraTypes & 0x0F);
        m_mainView.SetImageShape(0.5f, 0.5f, w > 0 ? static_cast<float>(h) / static_cast<float>(w) : 0.75f,
                                 1.0f);
        m_mainView.ResetCamera();
        m_mainView.ResetView(t);
        // The view was just reset, so the mirrored and upside-down states kept in the geometry are
        // put on it again before the mesh is built.
        if ((m_geometry.GetMainMode() & 0x4) != 0) {
            m_mainView.ApplyMirror(t, m_geometry.GetMainMode());
        }
        if (group == CModelTable::kGroup3000 && (m_geometry.GetMainMode() & 0x2) != 0) {
            m_mainView.ToggleUpsideDown(t);
        }
        m_mainView.BuildMesh(t);
        m_mainView.ApplyCamera(t);
        if ((mask & 0x2) != 0) {
            m_geometry.SetupSubCameras(channels, sw, sh, m_bPictureSwap, 0);
        }
        scaleAnd = 0xFE;
        picture = Picture::Camera;
        break;
    }
    default:
        break;
    }
    if (picture != Picture::None) {
        // The mask is set before the decode that follows. Layouts not handled in the switch leave
        // picture at None and are neither masked nor decoded here.
        m_data.SetScaleMask(static_cast<BYTE>(m_geometry.GetPlainCameraMask() & scaleAnd));
        if (picture == Picture::Frame) {
            model.DecodeFrame(index, type, m_bPictureSwap);
        } else {
            model.DecodeCameraFrame(index, type, m_bCurrentCameraRow);
        }
    }
    // The picture statics of the layout.
    ShowItem(kHistoryPane, false);
    const BYTE l = m_screenMode;
    // Layouts 11, 12 and 14 show the main picture through the 3D view, and 9 to 12 have the second
    // pane: 9 is flat with a pane, 12 is 3D with a pane and 14 is 3D without one.
    const bool flat = !(l == 11 || l == 12 || l == 14);
    ShowItem(kPicture, flat);
    ShowItem(kSecondPicture, !flat);
    const bool pane = l >= 9 && l <= 12;
    ShowItem(kSurroundPane, pane);
    ShowItem(kSecondCameraPane, pane);
    if (l == 4) {
        SetCameraMoveTooltips();
    } else if (l == 5 || (l >= 9 && l <= 14)) {
        SetCameraShowTooltips();
    }
}

// Marks the records of a raw-family log that could not be read, true for each missing one. An
// empty result means that there is nothing to leave out.
std::vector<bool> CPexorin_MFCDlg::UnreadRecords(DWORD count) const {
    std::vector<bool> unread;
    const CPlaySequence& sequence = m_data.GetSequence();
    // A history built while every read succeeded lacks only records the card does not hold.
    if (m_nListType != CPlayData::kTypeRawLog || !sequence.IsBuilt() || !sequence.ReadFailed()) {
        return unread;
    }
    // Keeps the index within both sides: 100 frames and a sequence of 80 records give 80 entries.
    const DWORD records = std::min(count, sequence.GetCount());
    unread.resize(records);
    for (DWORD i = 0; i < records; ++i) {
        unread[i] = !sequence.HasRecord(i);
    }
    return unread;
}

// Fills the graph and the position slider from the data set. The samples are allocated first, the
// traces put in next, the scales worked out from them, and the event marks added last.
void CPexorin_MFCDlg::SetUpGraphAndSlider() {
    const BYTE type = m_nListType;
    const DWORD count = m_format.frameCount;
    // The samples of the recording before go first, since the new ones are allocated for another
    // frame count.
    m_graph.FreeSamples();
    m_graph.AllocateSamples(count, m_format.frameRate);
    // The fourth trace needs both the model bit and recorded values. The same flag decides below
    // whether it is filled, so it is not allocated without being dealt with.
    const bool fourth = (m_dwModelCode & 0x2) != 0 && m_data.HasAuxTrace();
    if (fourth) {
        m_graph.AllocateFourthTrace();
    }
    const bool history = (type & 0x0F) == CPlayData::kKindLog;
    // A raw-layout recording's samples arrive as its index fills: those not read yet have no time.
    m_graph.SetUntimedSamplesUnread(!history && (type & 0xF0) == kFamilyRaw);
    // Raw continuous and event recordings skip the whole block, segment marks included.
    if (history || (type & 0xF0) == kFamilyFile) {
        const std::vector<short> x = Column(m_data.GetAccelXSamples(type), count);
        const std::vector<short> y = Column(m_data.GetAccelYSamples(type), count);
        const std::vector<short> z = Column(m_data.GetAccelZSamples(type), count);
        const std::vector<std::int64_t> times = Column(m_data.GetFrameTimes(type), count);
        m_graph.SetSamples(x.data(), y.data(), z.data(), times.data());
        if (history) {
            const std::vector<DWORD> speeds = Column(m_data.GetSpeedSamples(type), count);
            m_graph.SetGpsSpeeds(speeds.data(), m_bKnots);
            // Records the card did not give hold no values: the graphs leave them out, as the
            // load's message names them, rather than draw them as 0 G.
            m_graph.SetUnreadSamples(UnreadRecords(count));
        }
        // The file family gives a start and an end, also for its logs; a raw-family log gives
        // three label times, the middle one included.
        if ((type & 0xF0) == kFamilyFile) {
            m_graph.SetTimeRange(m_data.GetStartTime(type).GetTime(), m_data.GetEndTime(type).GetTime());
        } else if (history) {
            m_graph.SetTimeLabels(m_data.GetStartTime(type).GetTime(), m_data.GetMidTime(type).GetTime(),
                                  m_data.GetEndTime(type).GetTime());
        }
        if (history) {
            // The overview draws each segment's span, and the speed search follows the speed source
            // the user chose: the pulse speeds where the model counts pulses.
            std::vector<UINT> pairs;
            // The ranges are laid out flat, two numbers each: {0, 99} and {100, 249} become 0, 99,
            // 100, 249, and the count handed over is 4 / 2 = 2.
            for (const std::array<std::int32_t, 2>& range : m_data.GetSegmentRanges(type)) {
                pairs.push_back(static_cast<UINT>(range[0]));
                pairs.push_back(static_cast<UINT>(range[1]));
            }
            m_graph.SetRanges(pairs.data(), static_cast<UINT>(pairs.size() / 2));
            // Any one of the three bits is enough. Without them the graph keeps the GPS speeds set
            // above.
            if ((m_dwModelCode & 0x38) != 0) {
                const std::vector<WORD> pulses = Column(m_data.GetPulseSamples(type), count);
                const std::vector<UINT> counts(pulses.begin(), pulses.end());
                m_graph.SetPulseSpeeds(counts.data(), m_data.GetPulseDivisor(type & 0xF0), m_bKnots);
            }
        }
        const WORD segments = m_data.GetSegmentCount(type);
        // A single segment has no boundary inside the graph and gets no mark.
        if (segments > 1) {
            for (WORD i = 0; i < segments; ++i) {
                m_graph.AddSegmentMark(m_data.GetSegmentStartFrame(i, type), m_data.GetSegmentKind(i, type));
            }
        }
        if (fourth) {
            const std::vector<short> aux = Column(m_data.GetAuxSamples(type), count);
            m_graph.SetFourthTrace(aux.data());
        }
    }
    // Comes after the traces, because the scales depend on the values in them.
    m_graph.ComputeScales();
    m_sliderPosition.SetRange(count);
    const WORD records = m_data.GetRecordCount();
    const std::span<const DWORD> positions = m_data.GetRecordPositions();
    // SetMarkers and SetEventMarks get a bare pointer and a count, so the array must be at least
    // as long as the count. Histories have no event marks.
    if (records != 0 && !history && positions.size() >= records) {
        m_sliderPosition.SetMarkers(positions.data(), records);
        // The colours are handed over without a count, so their number is checked here too.
        if (HasSurveillanceCamera(m_nModelNumber) && m_data.GetRecordEventCodes().size() >= records) {
            m_sliderPosition.SetMarkerColours(m_data.GetRecordEventCodes().data());
        }
        m_graph.SetEventMarks(positions.data(), records);
        for (WORD i = 0; i < records; ++i) {
            m_graph.SetEventLabel(i, m_data.FormatRecordTime(i, type));
        }
    }
}

// Decides what stands at the side of the window: the map when there are positions and the user
// wants it, otherwise the side pane, unless the surround pane has the place. It also settles
// whether the speed and position texts are shown.
void CPexorin_MFCDlg::SetUpMapPosition(bool openedFromList) {
    const BYTE type = m_nListType;
    m_data.CheckPositionData(type);
    const bool positions = (m_data.IsPositionChanged() & CPlayData::kPosHasData) != 0 ||
                           (m_data.IsPositionChanged() & CPlayData::kPosMoved) != 0;
    // Both map flags and the internet setting are needed: flags 0x1 or 0x2 alone do not bring up
    // the map.
    const bool wanted = (m_nMapFlags & 0x3) == 0x3 && m_bInternet != 0;
    const BYTE channelMask = m_data.GetChannelMask();
    if (positions && wanted) {
        m_data.LoadFirstPosition(type);
        m_mapHost.ChangeCenterPosition(m_data.GetLatitude(), m_data.GetLongitude());
        // When opened from the list, a surround pane that is already there keeps its place, unless
        // the channel mask is 1. Then, or on a first load, the map takes over.
        if (!openedFromList || !((m_nPaneState & 0x3) == 2 && channelMask != 1)) {
            m_mapHost.SetVisible(true);
            ShowItem(kMapHostPane, true);
            ShowItem(kSidePane, false);
            m_nPaneState = static_cast<BYTE>((m_nPaneState & ~0x2) | 0x1);
        }
        for (int id : {kSpeed, kLatitude, kLongitude}) {
            ShowItem(id, true);
        }
        // Such models do not name a position in their code, so bit 0x4 is lent to it once
        // positions are found: 0xB01 passes the test and becomes 0xB05, 0xC01 does not pass.
        // PlaySetUp shows the speed rows by this bit, and OnBnClickedClose takes it back.
        if ((m_dwModelCode & 0xE00) == 0xA00) {
            m_dwModelCode |= 0x4;
        }
        return;
    }
    // With the surround pane in place the side is left untouched; in other cases the map gives way
    // to the side pane.
    if ((m_nPaneState & 0x3) != 2) {
        m_mapHost.SetVisible(false);
        ShowItem(kMapHostPane, false);
        ShowItem(kSidePane, true);
        m_nPaneState = static_cast<BYTE>(m_nPaneState & ~0x3);
    }
    if ((m_dwModelCode & 0xE00) != 0xA00) {
        return;
    }
    // Reached when positions exist but the second map flag or the internet setting is off. The
    // texts then appear in either case, while the map is centred only with the internet setting.
    if (positions && (m_nMapFlags & 0x1) != 0) {
        m_nMapFlags |= 0x2;
        if (m_bInternet != 0) {
            m_data.LoadFirstPosition(type);
            m_mapHost.ChangeCenterPosition(m_data.GetLatitude(), m_data.GetLongitude());
        }
        m_dwModelCode |= 0x4;
        for (int id : {kSpeed, kLatitude, kLongitude}) {
            ShowItem(id, true);
        }
        if ((m_nPaneState & 0x3) == 2 && channelMask == 1) {
            m_mapHost.SetVisible(true);
            ShowItem(kMapHostPane, true);
            ShowItem(kSidePane, false);
            m_nPaneState = static_cast<BYTE>((m_nPaneState & ~0x2) | 0x1);
        }
    } else {
        // Without positions, or with the first map flag off, the texts would have nothing to show.
        m_mapHost.SetVisible(false);
        ShowItem(kMapHostPane, false);
        for (int id : {kSpeed, kLatitude, kLongitude}) {
            ShowItem(id, false);
        }
        Invalidate(TRUE);
    }
}

// Opens the output only for a recording with sound. A muted one is opened at volume 0 and not
// skipped, so that the output exists when the user turns the sound on again.
void CPexorin_MFCDlg::OpenAudioOutput() {
    const bool sound =
        m_format.hasAudio &&
        PlaybackModel().AudioOpen(m_hWnd, m_nListType, m_bMute != 0 ? 0 : VolumeLevelOfPosition(m_nVolume));
    if (sound) {
        m_nReplayState = replay::kPrimedAfterOpen;
    }
    // The controls follow the recording and not the result of the open, so they also show when the
    // output could not be opened.
    ShowItem(kVolumeSlider, m_format.hasAudio);
    ShowItem(kMute, m_format.hasAudio);
}

// Turns a row of the play list into a segment of the log sequence by counting the ticked logs
// before its record. With flags 1, 0, 1, 1 and record 3 the result is 2. It counts in record
// order, so in a sorted list row 0 can be a later segment.
WORD CPexorin_MFCDlg::SegmentOfPlayListRow(int row) const {
    // A row outside the play list, such as -1 for no selection, gives the first segment.
    if (row < 0 || static_cast<std::size_t>(row) >= m_playListRecords.size()) {
        return 0;
    }
    const WORD entry = m_playListRecords[static_cast<std::size_t>(row)];
    WORD segment = 0;
    for (WORD i = 0; i < entry && i < m_data.GetLogCount(); ++i) {
        if (m_data.GetLogEntryFlags(i) != 0) {
            ++segment;
        }
    }
    // A ticked log beyond the segments the sequence holds starts at its last segment.
    const WORD segments = m_data.GetSegmentCount(m_nListType);
    // With 3 segments a count of 5 becomes 2. Zero segments are answered first, as 0 - 1 would
    // wrap round in a WORD.
    return segments == 0 ? 0 : std::min<WORD>(segment, static_cast<WORD>(segments - 1));
}

void CPexorin_MFCDlg::ReleaseViews() {
    m_mainView.Destroy();
    m_secondView.Destroy();
}

// Turns the player back into the file list. Playing must have stopped before anything is released,
// so the timer, the sound and the frame step come first and the buffers and views later.
void CPexorin_MFCDlg::OnBnClickedClose() {
    if (!m_bPlayListActive) {
        return;
    }
    // If the timer cannot be stopped, nothing has been changed yet and the player stays as it was.
    if (!KillFrameTimer()) {
        return;
    }
    m_playMode = playmode::kStopped;
    PlaybackModel().AudioFinish();
    SetSpeedText("");
    if (m_nReplayState == replay::kWaiting) {
        m_nReplayState = replay::kNone;
    }
    // The picture buffers and views go below, so a step still at work must end first. If it does
    // not, the window remains a player and the close button can be pressed again.
    if (!WaitFrameStepIdle()) {
        return;
    }
    CloseSeparateWindows();
    // Asks the data set's own code, since the window's copy may hold the bit lent by
    // SetUpMapPosition.
    if ((m_data.GetModelCode() & 0x4) == 0) {
        m_nMapFlags = static_cast<BYTE>(m_nMapFlags & ~0x2);
        // The position bit that a WLM recording's positions lent this window's code goes with the
        // recording: the code says again what the map flags say, so that a model chosen next shows
        // its speed and position texts and takes its map back.
        m_dwModelCode &= ~DWORD{0x4};
    }
    m_bPlayListActive = 0;
    const BYTE kind = static_cast<BYTE>(m_nListType & 0x0F);
    const DWORD group = CModelTable::LayoutGroup(m_dwModelCode);
    const bool history = kind == CPlayData::kKindLog;

    if (group == CModelTable::kGroup2000 && history) {
        LayoutGroup2000Browse();
    } else if (group == CModelTable::kGroup3000 && history) {
        LayoutGroup3000Browse();
    } else if (!IsWideGroup(group)) {
        m_tabSingle.SetSelected(FALSE);
        m_tabSplit16.SetSelected(FALSE);
        ShowItem(kSingle, true);
        ShowItem(kSplit16, true);
    }
    // No tile changes between enabled and disabled; all four are released.
    SetTiles(0, 0, 0, 0x0F);
    for (CImageTab& tab : m_tabSurround) {
        tab.SetSelected(FALSE);
        tab.Invalidate(FALSE);
    }
    m_tabSurroundVrPano.SetSelected(FALSE);
    SetTooltip(kSingle, "1画面表示");

    // The next load hands this value to the layout decision as the layout before it.
    m_screenMode = kScreenJpeg;
    m_bTriggerDisplay = 0;
    m_bCurrentCameraRow = 0;
    m_bPictureSwap = 0;
    for (int id : {kFastForward, kFastReverse, kReverse}) {
        EnableItem(id, true);
    }
    // Keeps the sort directions of columns 0 to 5 and clears the two bits above: 0xC5 becomes
    // 0x05.
    m_nSortOrders &= 0x3F;
    // A drag still holding the mouse is ended, or the window would go on receiving all mouse
    // input: mode 0x43 becomes 0x83.
    if ((m_nMouseMode & 0x40) != 0) {
        ReleaseCapture();
        m_nMouseMode = static_cast<BYTE>((m_nMouseMode & ~0x40) | 0x80);
    }
    m_nCameraTypes = 0;
    ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, false);
    ShowItems(kSurroundGlobal, kSurroundSwitch, false);
    ShowItem(kSurroundVrPano, false);
    for (int i = 0; i < 3; ++i) {
        SetDlgItemText(kGraphTimeLeft + i, "");
    }

    ShowItem(kLoad, true);
    if (CWnd* load = GetDlgItem(kLoad)) {
        load->SetFocus();
    }
    ShowItem(kSort, false);
    // From here on the recording's data is gone. The graph, the slider, the format and the frame
    // numbers are cleared with it, so that no frame count of the closed recording lives on.
    PlaybackModel().CloseRecording();
    m_data.ReleaseJpegBuffers();
    m_data.ReleaseSubPictureBuffers();
    m_graph.FreeSamples();
    m_sliderPosition.Reset();
    m_format = RecordingFormat{};
    m_currentFrame = 0;
    m_audioFrame = 0;
    m_seekPending = 0;
    m_needsRedecode = 0;

    bool allTicked = m_listFiles.GetItemCount() > 0;
    for (int row = 0; row < m_listFiles.GetItemCount() && allTicked; ++row) {
        // Rows without a record number have no say in whether everything is ticked.
        if (RecordIndexOfRow(row)) {
            allTicked = m_listFiles.GetCheck(row) != FALSE;
        }
    }
    ShowItem(kSelectAll, !allTicked);
    ShowItem(kDeselectAll, allTicked);
    for (int id : {kContinuousTab, kEventTab, kHistoryTab, kFileList}) {
        ShowItem(id, true);
    }
    for (int id : {kPlayListButton, kClose, kPlayList, kTriggerList}) {
        ShowItem(id, false);
    }
    EnableItem(kReport, false);
    EnableItem(kDisplayMode, false);
    m_mapHost.SetVisible(false);
    ShowItem(kMapHostPane, false);
    ShowItem(kSidePane, true);
    m_nPaneState = static_cast<BYTE>(m_nPaneState & ~0x3);
    // Without a recording the volume controls go by bit 0x40 of the model code and no longer by
    // the recording's sound.
    ShowItem(kVolumeSlider, (m_dwModelCode & 0x40) != 0);
    ShowItem(kMute, (m_dwModelCode & 0x40) != 0);
    if (HasNumberedTriggers(m_nModelNumber)) {
        EnableItem(kSort, true);
    }

    // Undoes what PlaySetUp enabled for the group and gives the 3D views back; the next load
    // creates them again in the size of its own pictures.
    switch (group) {
    case kGroupSurround:
        for (int id : {kSpeed, kLatitude, kLongitude}) {
            ShowItem(id, false);
        }
        if (m_nVideoKind == 2) {
            ShowItem(kNightModeSecond, false);
            EnableItem(kNightModeSecond, false);
        }
        ReleaseViews();
        break;
    case CModelTable::kGroup2000:
    case CModelTable::kGroup3000:
        if (group == CModelTable::kGroup3000) {
            for (int id : {kWideFisheye, kWideFlat, kWideDual, kWideVr, kSeparateWindow}) {
                EnableItem(id, false);
            }
        }
        // A history did not show this night button, so there is nothing to hide.
        if (!history) {
            ShowItem(kNightMode, false);
            EnableItem(kNightMode, false);
        }
        m_mainView.Destroy();
        break;
    default:
        if (m_nVideoKind == 2) {
            ShowItem(kNightModeSecond, false);
            EnableItem(kNightModeSecond, false);
        }
        ReleaseViews();
        break;
    }

    if (!history) {
        for (int id : {kStillConvert, kPrint, kMovieConvert}) {
            EnableItem(id, false);
        }
        m_chkTriggerDisplay.SetSelected(FALSE);
        ShowItem(kTriggerDisplay, false);
        m_geometry.SaveAndReset();
        ShowItem(kPicture, true);
        // PlaySetUp hid the extraction button; it returns under the same conditions as in
        // ShowRecordingList.
        if (kind == CPlayData::kKindNormal && IsWlmSeriesCode(m_dwModelCode)) {
            ShowItem(kExtract, true);
        }
    } else {
        // The search belongs to the history screen, so its thresholds and results do not pass to
        // the next log.
        ResetSpeedSearch();
        EnableItem(kLogConvert, false);
        ShowItem(kSearch, false);
        EnableItem(kSearch, false);
        ShowItem(kPicture, true);
        HideHistoryPanel(false);
        ShowItem(kPositionSlider, true);
        // ShowHistoryTiles may have disabled the tiles of cameras the recording did not have.
        for (int id = kQuadrantUpperLeft; id <= kQuadrantLowerRight; ++id) {
            EnableItem(id, true);
        }
    }
    // Cleared only now, because the switch above reads it to decide whether the second night
    // button has to go.
    m_nVideoKind = 0;
    // The 3D view's picture goes with the recording, also the history screen's small one.
    ShowItem(kSecondPicture, false);
    ShowItem(kSecondCameraPane, false);
    ShowItem(kSurroundPane, false);
    // The picture box shows the blank picture again, not the last frame drawn into it.
    if (CWnd* picture = GetDlgItem(kPicture)) {
        picture->Invalidate(FALSE);
    }
    ShowNoRecordingTexts();
    RedrawSliders();
    Invalidate(TRUE);
}

// Empties the search of the history screen: the chosen checks, the result rows and the thresholds.
void CPexorin_MFCDlg::ResetSpeedSearch() {
    m_nCheckSpeed = 0;
    m_nCheckAccel = {};
    m_nCheckRate = 0;
    m_listSearch.DeleteAllItems();
    for (CSpinButtonCtrl& spin : m_spin) {
        spin.SetPos(0);
    }
    m_nSpeedThreshold = 0;
    for (CString& text : m_strAccelThreshold) {
        text = "0.00";
    }
    // Copies the members into the controls, so it must come last; called earlier, it would leave
    // the old thresholds on screen.
    UpdateData(FALSE);
}
