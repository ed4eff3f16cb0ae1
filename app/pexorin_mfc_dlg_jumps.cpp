// Around playback: the jumps to a trigger, to a search hit and to the slider's position, the
// graph samples that the decoder's workers deliver, the volume, the threshold texts of the speed
// search, the trigger list and the play list's orders, the file and play menus, and the keys.
#include "app/commands/play_list_order.h"
#include "app/commands/value_texts.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/record_list_columns.h"
#include "cardformat/recorder_models.h"
#include "platform/ui/menu.h"
#include "views/aw_view_dlg.h"
#include "views/screen_modes.h"

#include <QGuiApplication>
#include <algorithm>
#include <vector>

using namespace mainwnd;

namespace {

// Turns list selections, slider moves, notices, button clicks and keys into calls on the playback
// model, the graph and the lists. The list and slider jumps stop the frame timer and wait for the
// frame step to go idle before they seek; if either fails, they leave the frame counter untouched.
// SeekToFrame moves m_currentFrame only when the model reports no read failure, and the sound is
// queued from that counter afterwards. The graph handlers copy columns from m_data into m_graph.
// Key presses are swallowed, sent on as WM_COMMAND or left to CDialog.
constexpr UINT kFileMenuResource = 200;
constexpr UINT kPlayMenuResource = 202;
constexpr UINT kVkF4 = 0x73;

// A column read up to first + count, of which only the slice [first, first + count) is filled: the
// graph takes slices of whole columns.
template <class T> std::vector<T> Slice(const CSampleView<T>& view, std::size_t first, std::size_t count) {
    // The buffer keeps the column's own indices. With first 990 and count 10 it has 1000 elements:
    // 0 to 989 stay zero, 990 to 999 are copied.
    std::vector<T> values(first + count);
    view.CopyTo(first, std::span<T>(values).subspan(first));
    return values;
}

bool IsRawRecordingType(BYTE type) {
    return type == CPlayData::kTypeRawExtract || type == CPlayData::kTypeRawNormal ||
           type == CPlayData::kTypeRawEvent;
}

// Accelerator table 20: keys with their modifiers and the command each gives.
enum Modifier : BYTE { kNone = 0, kShift = 1, kCtrl = 2, kAlt = 4 };
struct Accelerator {
    UINT key;
    BYTE modifiers;
    UINT command;
};
// A letter stands for itself because its virtual-key code is its uppercase ASCII code. Each pair
// of key and modifiers occurs once, so the order of the rows does not matter.
constexpr Accelerator kAccelerators[] = {
    {'F', kAlt, 7000},       {'V', kAlt, 7001},        {'P', kAlt, 7002},     {'T', kAlt, 7003},
    {'I', kAlt, 7004},       {'O', kCtrl, 300},        {'W', kCtrl, 1071},    {'A', kCtrl, 1110},
    {'L', kCtrl, 1070},      {'E', kCtrl, 516},        {'Q', kCtrl, 306},     {kVkF4, kAlt, 306},
    {VK_RIGHT, kNone, 352},  {VK_LEFT, kNone, 354},    {VK_UP, kShift, 1180}, {VK_DOWN, kShift, 1181},
    {VK_LEFT, kShift, 1182}, {VK_RIGHT, kShift, 1183},
};

// Asks Qt for the modifiers held now, since the key message's wParam carries only the key. Ctrl
// and Shift together give 3, which equals no row of the table, so Ctrl+Shift+O gives no command.
BYTE CurrentModifiers() {
    const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
    BYTE modifiers = kNone;
    if (held & Qt::ShiftModifier) {
        modifiers |= kShift;
    }
    if (held & Qt::ControlModifier) {
        modifiers |= kCtrl;
    }
    if (held & Qt::AltModifier) {
        modifiers |= kAlt;
    }
    return modifiers;
}

} // namespace

// Decodes the frame in the way the screen mode needs and returns whether the card gave it. The
// jump handlers stop the timer and clamp index beforehand; neither is checked here.
// restoreOnFailure false lets a caller try many frames and refill the grid once at the end.
bool CPexorin_MFCDlg::SeekToFrame(DWORD index, SeekSource source, bool restoreOnFailure) {
    const bool fromSlider = source == SeekSource::Slider;
    const bool tileValues = source == SeekSource::Trigger;
    IPlaybackModel& model = PlaybackModel();
    const BYTE type = m_nListType;
    const BYTE p = m_nTilePosition;
    const DWORD before = m_currentFrame;
    DWORD at = index;
    // Drops a failure left by an earlier read; without this the check after the switch would blame
    // it on this seek.
    model.TakeFrameReadFailure();
    switch (m_screenMode) {
    case kScreenJpegSplit16:
    case kScreenVideoSplit16:
        model.LoadSplit16FrameData(at, p, type);
        model.RotateTileSlots(at, p);
        if (tileValues) {
            model.UpdateSensorValuesForTiles(at, type);
        } else {
            model.UpdateSensorValues(at, type);
        }
        break;
    case kScreenContinuousLog:
        if (fromSlider) {
            model.SeekFrameAllCameras(at, type, 0);
        } else {
            model.SeekFrameOneCamera(at, type, m_bCurrentCameraRow);
        }
        break;
    case kScreenOneCamera:
    case kScreenSurroundAlonePlain:
    case kScreenSurroundAloneProjected:
        model.SeekFrameOneCamera(at, type, m_bCurrentCameraRow);
        break;
    case kScreenTwoCameras:
    case kScreenSurroundPlain:
    case kScreenSurroundOtherProjected:
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
        if (fromSlider) {
            // The mask keeps the corner within 0 to 3, matching quadrant controls whose ids follow
            // one another: corner 2 enables kQuadrantUpperLeft + 2.
            EnableItem(kQuadrantUpperLeft + (m_nSubPictureCorner & 3), true);
        }
        model.SeekFrameAllCameras(at, type, m_bPictureSwap);
        break;
    case kScreenOneCameraSplit16:
        model.DecodeSplit16Frames(at, p, type, m_bCurrentCameraRow);
        model.RotateTileSlots(at, p);
        if (tileValues) {
            model.UpdateSensorValuesForTiles(at, type);
        } else {
            model.UpdateSensorValues(at, type);
        }
        break;
    case kScreenSeparateWindows:
        if (IsSeparateWindowOpen()) {
            model.SeekFrameAllCameras(at, type, 0);
            InvalidateSeparateWindows();
        }
        break;
    default:
        model.SeekFrameAllCameras(at, type, 0);
        break;
    }
    if (!model.TakeFrameReadFailure()) {
        m_currentFrame = at;
        return true;
    }
    // The card could not give the frame: the counter stays on the frame shown, and the next step
    // from it decodes from its key frame.
    m_currentFrame = before;
    m_audioFrame = before;
    m_seekPending = 1;
    if (restoreOnFailure) {
        RefillAfterFailedSeek(before);
    }
    model.TakeFrameReadFailure();
    return false;
}

// Only the split screens need a refill, as their tiles were loaded for the frame sought; in other
// modes this merely clears the failure flag. The steps keep the order of SeekToFrame: load,
// rotate, then values.
void CPexorin_MFCDlg::RefillAfterFailedSeek(DWORD shown) {
    IPlaybackModel& model = PlaybackModel();
    const BYTE type = m_nListType;
    const BYTE p = m_nTilePosition;
    if (m_screenMode == kScreenJpegSplit16 || m_screenMode == kScreenVideoSplit16) {
        // The grid was filled for the frame jumped to: it is filled again around the frame shown.
        model.LoadSplit16FrameData(shown, p, type);
        model.RotateTileSlots(shown, p);
        model.UpdateSensorValues(shown, type);
    } else if (m_screenMode == kScreenOneCameraSplit16) {
        model.DecodeSplit16Frames(shown, p, type, m_bCurrentCameraRow);
        model.RotateTileSlots(shown, p);
        model.UpdateSensorValues(shown, type);
    }
    model.TakeFrameReadFailure();
}

void CPexorin_MFCDlg::NoteToldUnreadable(DWORD frame, int direction) {
    m_toldUnreadableFrame = frame;
    m_toldUnreadableDirection = direction;
}

// Looks for the nearest frame that can be shown in the given direction, which is also the step: 1
// walks towards the end, -1 towards the start. Returns true with m_currentFrame on the frame
// found.
bool CPexorin_MFCDlg::PassToldUnreadable(int direction) {
    const DWORD shown = m_currentFrame;
    const DWORD count = m_format.frameCount;
    const BYTE type = m_nListType;
    const bool oneCamera = m_screenMode == kScreenOneCamera || m_screenMode == kScreenSurroundAlonePlain ||
                           m_screenMode == kScreenSurroundAloneProjected ||
                           m_screenMode == kScreenOneCameraSplit16;
    // The key distance is asked for by camera: a one-camera screen uses the camera of the current
    // row, the others judge by camera 0.
    const int camera = oneCamera ? m_bCurrentCameraRow : 0;
    // Each frame that way is sought as a jump would: a frame the card could not give before is
    // answered from what the decoder remembers without a read. Going forward in decoded video, the
    // first picture after a lost one is a key frame's (every other builds on the lost one), so only
    // key frames, and frames whose kind the index does not know yet, are sought. A card that fails
    // frame after frame is not asked for more than a few of them.
    constexpr int kMostFailingSeeks = 16;
    int failingSeeks = 0;
    // Unsigned arithmetic lets the one test f < count end both walks. From frame 5 a step of -1
    // adds 4294967295 and wraps to 4; from frame 0 it gives 4294967295, which is not below the
    // count.
    for (DWORD f = shown + static_cast<DWORD>(direction); f < count && failingSeeks < kMostFailingSeeks;
         f += static_cast<DWORD>(direction)) {
        if (direction > 0) {
            // With stored distances 3, 4 and 0 for the next three frames, the first two are
            // skipped and the third is sought.
            const WORD distance = m_data.GetStoredKeyDistance(f, type, camera);
            if (distance != 0 && distance != CFrameDecoder::kNoKeyDistance) {
                continue;
            }
        }
        // Compared after the seek to tell a new read error from a frame refused without reading.
        // Only the former uses up one of the 16 tries, so a long stretch already known as
        // unreadable can be crossed in one call.
        const std::uint64_t errors = SourceReadErrors();
        // Passing false spares a grid refill after each failure; the single one after the loop
        // covers them all.
        if (SeekToFrame(f, SeekSource::Slider, false)) {
            m_audioFrame = m_currentFrame.load();
            return true;
        }
        if (SourceReadErrors() != errors) {
            ++failingSeeks;
        }
    }
    // Nothing that way can be shown: the frame shown stays, with the grid around it.
    m_currentFrame = shown;
    m_audioFrame = shown;
    RefillAfterFailedSeek(shown);
    return false;
}

// The row number serves as the record number, as RefillTriggerList adds the records in order.
// Sound restarts from m_currentFrame whether the seek worked or not, so after a failure it is
// queued for the frame still shown.
void CPexorin_MFCDlg::OnLbnSelchangeTriggerList() {
    if (!m_bPlayListActive) {
        return;
    }
    IPlaybackModel& model = PlaybackModel();
    // The timer goes first so that it starts no new step; WaitFrameStepIdle then waits for one
    // under way, which could otherwise move the counter during the seek.
    if (!KillFrameTimer()) {
        return;
    }
    model.AudioSilence();
    m_nReplayState = replay::kPrimedAfterJump;
    m_playMode = playmode::kStopped;
    SetSpeedText("");
    if (!WaitFrameStepIdle()) {
        return;
    }
    UpdateData(TRUE);
    // A row that names no record of the open recording (the notice row) jumps nowhere.
    const std::span<const DWORD> positions = m_data.GetRecordPositions();
    if (m_nTriggerSel < 0 || m_nTriggerSel >= m_data.GetRecordCount() ||
        static_cast<std::size_t>(m_nTriggerSel) >= positions.size()) {
        return;
    }
    DWORD index = positions[static_cast<std::size_t>(m_nTriggerSel)];
    if (m_format.frameCount != 0) {
        // A position past the end lands on the last frame: 120 in a recording of 100 frames
        // becomes 99. With a count of 0 the subtraction would wrap, hence the test before it.
        index = std::min(index, m_format.frameCount - 1);
    }
    const bool moved = SeekToFrame(index, SeekSource::Trigger);
    m_audioFrame = m_currentFrame.load();
    model.AudioQueueFrame(m_currentFrame);
    model.AudioStart();
    Invalidate(FALSE);
    if (!moved) {
        ShowReadFailedMessage();
    }
}

// Seeks the current row's camera directly, whatever the screen mode. As it does not go through
// SeekToFrame, it has to handle the failure flag, the counter and m_seekPending itself.
void CPexorin_MFCDlg::OnLvnItemchangedSearchList(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    const auto* notice = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    // A list view also reports a row that loses its selection; only a state change that carries
    // the selected bit starts a jump.
    if (notice == nullptr || (notice->uChanged & LVIF_STATE) == 0 ||
        (notice->uNewState & LVIS_SELECTED) == 0 || !m_bPlayListActive) {
        return;
    }
    if (!KillFrameTimer()) {
        return;
    }
    PlaybackModel().AudioSilence();
    m_playMode = playmode::kStopped;
    SetSpeedText("");
    if (!WaitFrameStepIdle()) {
        return;
    }
    // The number comes from the row's first column and not from its index, so the rows may stand
    // in any order. It counts from 1: number 3 means hits[2], and 0 or less is turned away before
    // number - 1 is used.
    const long number = filelist::NumberOfText(m_listSearch.GetItemText(notice->iItem, 0));
    const std::vector<UINT>& hits = m_graph.GetSearchHits();
    // A row whose number is not a hit's leaves the frame where it is.
    if (number < 1 || static_cast<std::size_t>(number) > hits.size()) {
        return;
    }
    DWORD index = hits[static_cast<std::size_t>(number - 1)];
    if (m_format.frameCount != 0) {
        index = std::min<DWORD>(index, m_format.frameCount - 1);
    }
    PlaybackModel().TakeFrameReadFailure();
    PlaybackModel().SeekFrameOneCamera(index, m_nListType, m_bCurrentCameraRow);
    // A frame the card cannot give leaves the frame shown, and the counter, where they were.
    const bool readFailed = PlaybackModel().TakeFrameReadFailure();
    if (readFailed) {
        m_seekPending = 1;
    } else {
        m_currentFrame = index;
    }
    Invalidate(FALSE);
    if (readFailed) {
        ShowReadFailedMessage();
    }
}

// wParam is the column on the slider. An lParam of 1 stops playback and silences the sound without
// moving the frame. Returns -1 without an active play list and 0 otherwise, a failed seek
// included.
LRESULT CPexorin_MFCDlg::OnSliderSeek(WPARAM wParam, LPARAM lParam) {
    if (!m_bPlayListActive) {
        return -1;
    }
    IPlaybackModel& model = PlaybackModel();
    if (!KillFrameTimer()) {
        return 0;
    }
    m_playMode = playmode::kStopped;
    SetSpeedText("");
    if (!WaitFrameStepIdle()) {
        return 0;
    }
    m_nReplayState = replay::kPrimedAfterJump;
    model.AudioSilence();
    if (lParam == 1 || m_format.frameCount == 0) {
        return 0;
    }
    const unsigned long long column = wParam;
    // The scale is frames per column in steps of 1/1024: column 100 with a scale of 2560 gives
    // 256000 >> 10 = 250. The product is formed in 64 bits so that it is not cut to 32 before the
    // shift, and a result past the end becomes the last frame.
    const DWORD target = static_cast<DWORD>(
        std::min<unsigned long long>((column * m_sliderPosition.GetScale()) >> 10, m_format.frameCount - 1));
    const bool moved = SeekToFrame(target, SeekSource::Slider);
    m_audioFrame = m_currentFrame.load();
    m_graph.MarkSamplesLoaded();
    model.AudioQueueFrame(m_currentFrame);
    model.AudioStart();
    model.CheckPositionData(m_nListType);
    Invalidate(FALSE);
    if (!moved) {
        ShowReadFailedMessage();
    }
    return 0;
}

LRESULT CPexorin_MFCDlg::OnSliderAtEnd(WPARAM, LPARAM) {
    const DWORD current = m_currentFrame;
    // Every repaint at either end says so: a button held meanwhile keeps the focus and its press.
    if (m_bPlayListActive && (current == 0 || IsAtLastFrame(current, m_format.frameCount)) &&
        !IsButtonHeld()) {
        if (CWnd* list = GetDlgItem(kPlayList)) {
            list->SetFocus();
        }
    }
    return 0;
}

LRESULT CPexorin_MFCDlg::OnGraphSamplesLoaded(WPARAM wParam, LPARAM lParam) {
    const BYTE type = m_nListType;
    // A notice of a recording closed since, or of another kind than the decoder's, is dropped; so
    // is one that comes while a job rewrites the data set (the open that follows takes every
    // sample there is).
    if (!m_bPlayListActive || !IsRawRecordingType(type) || m_bDataSetLent) {
        return 0;
    }
    m_data.RebuildRecordTexts(type);
    const std::size_t samples = m_graph.GetSampleCount();
    const std::size_t first = static_cast<std::size_t>(wParam);
    if (first >= samples) {
        return 0;
    }
    // Cuts the slice at the graph's sample count: first 990 and lParam 32 with 1000 samples leave
    // 10. The test above guarantees first < samples, so the subtraction cannot wrap.
    const std::size_t count = std::min(static_cast<std::size_t>(lParam), samples - first);
    // The times first: a frame's time is stored after its values, so a frame with a time has them.
    const std::vector<std::int64_t> times = Slice(m_data.GetFrameTimes(type), first, count);
    const std::vector<short> x = Slice(m_data.GetAccelXSamples(type), first, count);
    const std::vector<short> y = Slice(m_data.GetAccelYSamples(type), first, count);
    const std::vector<short> z = Slice(m_data.GetAccelZSamples(type), first, count);
    m_graph.SetSampleRange(x.data(), y.data(), z.data(), times.data(), static_cast<UINT>(first),
                           static_cast<UINT>(count));
    if ((m_dwModelCode & 0x2) != 0 && m_graph.HasFourthTrace()) {
        const std::vector<short> aux = Slice(m_data.GetAuxSamples(type), first, count);
        m_graph.SetFourthTraceRange(aux.data(), static_cast<UINT>(first), static_cast<UINT>(count));
    }
    if (CWnd* pane = GetDlgItem(kGraphPane)) {
        m_graph.DrawSmall(pane, m_currentFrame, m_dwModelCode);
        pane->Invalidate(FALSE);
    }
    return 0;
}

// Hands over the whole range from sample 0, so samples whose own notice was dropped are filled in
// as well.
LRESULT CPexorin_MFCDlg::OnGraphSamplesComplete(WPARAM, LPARAM) {
    const BYTE type = m_nListType;
    if (m_bDataSetLent) {
        // Taken once the data set is back.
        m_bGraphCompleteDeferred = true;
        return 0;
    }
    if (!m_bPlayListActive || !IsRawRecordingType(type)) {
        return 0;
    }
    m_data.RebuildRecordTexts(type);
    const std::size_t samples = m_graph.GetSampleCount();
    // The times first, as above: a worker may still be storing frames.
    const std::vector<std::int64_t> times = Slice(m_data.GetFrameTimes(type), 0, samples);
    const std::vector<short> x = Slice(m_data.GetAccelXSamples(type), 0, samples);
    const std::vector<short> y = Slice(m_data.GetAccelYSamples(type), 0, samples);
    const std::vector<short> z = Slice(m_data.GetAccelZSamples(type), 0, samples);
    m_graph.SetSamples(x.data(), y.data(), z.data(), times.data());
    m_data.CheckPositionData(type);
    if ((m_dwModelCode & 0x2) != 0 && m_graph.HasFourthTrace()) {
        const std::vector<short> aux = Slice(m_data.GetAuxSamples(type), 0, samples);
        m_graph.SetFourthTrace(aux.data());
    }
    if (CWnd* pane = GetDlgItem(kGraphPane)) {
        m_graph.DrawSmall(pane, m_currentFrame, m_dwModelCode);
        pane->Invalidate(FALSE);
    }
    return 0;
}

// The position is stored even while muted and only the sound output is left alone; OnBnClickedMute
// turns it into a level when the mute ends. The slider is drawn from 0, so kVolumeMin is
// subtracted.
LRESULT CPexorin_MFCDlg::OnVolumeChanged(WPARAM wParam, LPARAM) {
    m_nVolume = ClampVolumePosition(static_cast<int>(wParam));
    if (m_bMute == 0) {
        PlaybackModel().AudioSetVolume(VolumeLevelOfPosition(m_nVolume));
    }
    m_sliderVolume.DrawAt(m_nVolume - kVolumeMin);
    return 0;
}

void CPexorin_MFCDlg::OnVolumeDown() {
    m_nVolume = VolumeDown(m_nVolume);
    if (m_bMute == 0) {
        PlaybackModel().AudioSetVolume(VolumeLevelOfPosition(m_nVolume));
    }
    m_sliderVolume.DrawAt(m_nVolume - kVolumeMin);
}

void CPexorin_MFCDlg::OnVolumeUp() {
    m_nVolume = VolumeUp(m_nVolume);
    if (m_bMute == 0) {
        PlaybackModel().AudioSetVolume(VolumeLevelOfPosition(m_nVolume));
    }
    m_sliderVolume.DrawAt(m_nVolume - kVolumeMin);
}

void CPexorin_MFCDlg::OnBnClickedMute() {
    m_bMute = m_chkMute.ToggleCheck() ? 1 : 0;
    m_chkMute.Invalidate();
    PlaybackModel().AudioSetVolume(m_bMute != 0 ? 0 : VolumeLevelOfPosition(m_nVolume));
    Invalidate(FALSE);
}

// Spins 1 to 3 belong to the X, Y and Z thresholds and spin 4 to the rate. An up-down control
// reports a new position as SB_THUMBPOSITION. Member and edit get the same text, so a later
// exchange of data in either direction keeps it.
void CPexorin_MFCDlg::OnVScroll(UINT nSBCode, UINT, CWnd* pScrollBar) {
    if (nSBCode != SB_THUMBPOSITION || pScrollBar == nullptr) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (pScrollBar->m_hWnd == m_spin[static_cast<std::size_t>(1 + i)].m_hWnd) {
            m_strAccelThreshold[static_cast<std::size_t>(i)] =
                FormatAccelThreshold(m_spin[static_cast<std::size_t>(1 + i)].GetPos32());
            SetDlgItemText(kAccelXEdit + i, m_strAccelThreshold[static_cast<std::size_t>(i)]);
            return;
        }
    }
    if (pScrollBar->m_hWnd == m_spin[4].m_hWnd) {
        m_strRateThreshold = FormatRateThreshold(m_spin[4].GetPos32());
        SetDlgItemText(kRateEdit, m_strRateThreshold);
    }
}

// Keeps row and record numbers equal, which OnLbnSelchangeTriggerList depends on: nothing may be
// inserted ahead of the records. With no records the notice is row 0, which that handler's count
// test turns away.
void CPexorin_MFCDlg::RefillTriggerList() {
    m_listTrigger.ResetContent();
    const WORD records = m_data.GetRecordCount();
    for (WORD i = 0; i < records; ++i) {
        m_listTrigger.AddString(m_data.GetRecordText(i));
    }
    if (records == 0) {
        m_listTrigger.AddString(J("トリガーデータがありません"));
    }
    m_listTrigger.Invalidate();
}

// When tested, m_bTriggerDisplay still holds the state before the click. The trigger list is
// filled afresh at each opening. Sorting acts on the play list, so its button is disabled while
// the triggers show.
void CPexorin_MFCDlg::OnBnClickedTriggerDisplay() {
    m_chkTriggerDisplay.ToggleCheck();
    m_chkTriggerDisplay.Invalidate(FALSE);
    const bool eventList22 =
        HasNumberedTriggers(m_nModelNumber) && (m_nListType & 0x0F) == CPlayData::kKindEvent;
    if (m_bTriggerDisplay != 0) {
        ShowItem(kPlayList, true);
        ShowItem(kTriggerList, false);
        if (eventList22) {
            EnableItem(kSort, true);
        }
        m_bTriggerDisplay = 0;
        return;
    }
    if (HasNumberedTriggers(m_nModelNumber)) {
        EnableItem(kSort, false);
    }
    ShowItem(kPlayList, false);
    ShowItem(kTriggerList, true);
    RefillTriggerList();
    m_bTriggerDisplay = 1;
}

// Captions and records are taken out and put back together, because row i of the list box must
// stay the row of m_playListRecords[i]. The selection is found again by record number, as row
// numbers change.
void CPexorin_MFCDlg::OnBnClickedSort() {
    const int selected = m_listPlay.GetCurSel();
    if (!m_bPlayListActive || selected < 0 ||
        static_cast<std::size_t>(selected) >= m_playListRecords.size()) {
        return;
    }
    const WORD kept = m_playListRecords[static_cast<std::size_t>(selected)];
    std::vector<PlayListEntry> entries;
    for (std::size_t i = 0; i < m_playListRecords.size(); ++i) {
        CString caption;
        m_listPlay.GetText(static_cast<int>(i), caption);
        entries.push_back({caption, m_playListRecords[i]});
    }
    const BYTE type = m_nListType;
    const BYTE order = static_cast<BYTE>(m_nSortOrders >> 6);
    const auto key = [this, type](WORD record) {
        return PlayListKey(m_data.GetEntryText(type, record, CPlayData::kColumnLength));
    };
    const auto caption = [this](WORD record) { return m_data.GetEventEntryCaption(record); };
    entries = OrderPlayList(entries, order, m_data.GetEventCount(), key, caption);
    // The top two bits hold the order and the low six are carried over. With 0x45 the order is 1;
    // if NextPlayListOrder answers 2, the result is 0x05 | 0x80 = 0x85.
    m_nSortOrders = static_cast<BYTE>((m_nSortOrders & 0x3F) | (NextPlayListOrder(order) << 6));
    m_listPlay.ResetContent();
    m_playListRecords.clear();
    int reselect = 0;
    for (const PlayListEntry& entry : entries) {
        if (entry.record == kept) {
            reselect = static_cast<int>(m_playListRecords.size());
        }
        m_listPlay.AddString(entry.caption);
        m_playListRecords.push_back(entry.record);
    }
    m_listPlay.SetCurSel(reselect);
    m_nPlaySel = reselect;
    m_listPlay.Invalidate();
}

// 301, 302 and 303 need an open folder, no loaded recording and a count above 0 for their kind;
// 304 needs a loaded recording and 307 an open folder.
void CPexorin_MFCDlg::OnBnClickedFileMenu() {
    PopUpTabMenu(kFileMenuResource, kFileMenu, [this](CMenu& popup) {
        const bool folderOpen = m_bSourceLoaded != 0;
        const bool loaded = m_bPlayListActive != 0;
        if (folderOpen && !loaded) {
            if (m_data.GetEventCount() == 0) {
                popup.EnableMenuItem(301, MF_BYCOMMAND | MF_GRAYED);
            }
            if (m_data.GetNormalCount() == 0) {
                popup.EnableMenuItem(302, MF_BYCOMMAND | MF_GRAYED);
            }
            if (m_data.GetLogCount() == 0) {
                popup.EnableMenuItem(303, MF_BYCOMMAND | MF_GRAYED);
            }
        } else {
            popup.EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);
        }
        if (!loaded || (m_nListType & 0x0F) == CPlayData::kKindLog ||
            (loaded && m_screenMode == kScreenSeparateWindows) || !HasCommandHandler(305)) {
            popup.EnableMenuItem(305, MF_BYCOMMAND | MF_GRAYED);
        }
        if (!loaded) {
            popup.EnableMenuItem(304, MF_BYCOMMAND | MF_GRAYED);
        }
        if (!folderOpen) {
            popup.EnableMenuItem(307, MF_BYCOMMAND | MF_GRAYED);
        }
    });
}

// The rules only grey and never enable, so they may overlap: on the kScreenJpegSplit16 screen with
// nothing loaded, 351 and 355 are greyed twice to the same effect.
void CPexorin_MFCDlg::OnBnClickedPlayMenu() {
    PopUpTabMenu(kPlayMenuResource, kPlayMenu, [this](CMenu& popup) {
        auto grey = [&popup](std::initializer_list<UINT> ids) {
            for (UINT id : ids) {
                popup.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
            }
        };
        const bool loaded = m_bPlayListActive != 0;
        if (m_screenMode == kScreenJpegSplit16) {
            grey({351, 355});
        }
        if (!loaded) {
            grey({350, 352, 353, 354, 356, 351, 355});
        }
        if ((m_screenMode == kScreenOneCameraSplit16 && m_nVideoKind != 1) ||
            m_screenMode == kScreenVideoSplit16) {
            grey({351, 355, 353});
        }
        if ((m_bSourceLoaded != 0 && (m_dwModelCode & 0x40) == 0) || (loaded && !m_format.hasAudio)) {
            grey({361, 360, 362});
        }
    });
}

// Sees a key press before the focused control does. TRUE swallows the key; a press that matches
// nothing here goes on to CDialog.
BOOL CPexorin_MFCDlg::PreTranslateMessage(MSG* pMsg) {
    if (pMsg == nullptr || pMsg->message != WM_KEYDOWN) {
        return CDialog::PreTranslateMessage(pMsg);
    }
    const UINT key = static_cast<UINT>(pMsg->wParam);
    // Enter never presses a button of the main window, and Escape never closes it.
    if (key == VK_RETURN) {
        return TRUE;
    }
    if (key == VK_ESCAPE) {
        // While either bit of 0x60 is set, Escape gives up the band and the mouse capture. Both
        // bits are cleared and the rest stay: 0x61 becomes 0x01.
        if ((m_nMouseMode & 0x60) != 0) {
            m_rcBand.SetRectEmpty();
            ReleaseCapture();
            m_nMouseMode = static_cast<BYTE>(m_nMouseMode & ~0x60);
            Invalidate(FALSE);
        }
        return TRUE;
    }
    const BYTE modifiers = CurrentModifiers();
    // Without an active play list, plain Up and Down move the focus between the load button and
    // the selection buttons; with other controls focused the key goes on.
    if (!m_bPlayListActive && modifiers == kNone && (key == VK_UP || key == VK_DOWN)) {
        CWnd* focus = GetFocus();
        const int focused = focus != nullptr ? focus->GetDlgCtrlID() : 0;
        if (key == VK_UP && focused == kLoad) {
            CWnd* deselect = GetDlgItem(kDeselectAll);
            CWnd* target =
                deselect != nullptr && deselect->IsWindowVisible() ? deselect : GetDlgItem(kSelectAll);
            if (target != nullptr) {
                target->SetFocus();
            }
            return TRUE;
        }
        if (key == VK_DOWN && (focused == kDeselectAll || focused == kSelectAll)) {
            if (CWnd* load = GetDlgItem(kLoad)) {
                load->SetFocus();
            }
            return TRUE;
        }
    }
    for (const Accelerator& a : kAccelerators) {
        if (a.key == key && a.modifiers == modifiers) {
            // A high word and lParam of 0 give the message the form of a menu choice.
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(a.command), 0), 0);
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}
