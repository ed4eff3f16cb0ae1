// The graph panes and what goes with them: the vertical scale of the graphs with their axis
// labels, the jump to the frame under a click on the scrolling pane or on the continuous log's
// overview, the speed search over a continuous log (job 13 of the progress dialog) and the order
// of its results, the speed source (GPS or vehicle pulses), knots, and the map pane's choice.
#include "app/commands/graph_rules.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/progress/com_prog_dlg.h"
#include "app/progress/progress_job.h"
#include "app/record_list_columns.h"
#include "platform/ui/prompt_service.h"
#include "views/screen_modes.h"

#include <QCursor>

using namespace mainwnd;
using graphcmd::ScaleCommand;

namespace {

constexpr BYTE kJobThresholdSearch = 13;
// Where the map opens before a recording shows a position.
constexpr double kDefaultLatitude = 35.640435;
constexpr double kDefaultLongitude = 139.749137;

// The graph panel's search as the progress dialog runs it.
class CThresholdSearchJob : public IProgressJob {
public:
    // Keeps a reference and owns nothing, so the panel must outlive the job; the search handler
    // passes its own m_graph and runs the dialog modally, which keeps to that.
    explicit CThresholdSearchJob(CGraphPanel& graph) : m_graph(graph) {}
    void SetProgressWindow(HWND window) override { m_graph.SetProgressWindow(window); }
    // The two job bytes are ignored: what to look for was already stored in the panel through
    // SetSearchSwitches and SetSearchThresholds, which therefore have to run before the dialog
    // starts.
    int RunJob(BYTE, BYTE) override { return m_graph.SearchThresholds(); }

private:
    CGraphPanel& m_graph;
};

// The cursor's x within a control, as the click handlers take it.
int CursorXIn(const CWnd* control) {
    if (control == nullptr) {
        // A missing control counts as a click at its left edge.
        return 0;
    }
    CRect rect;
    control->GetWindowRect(&rect);
    // The pointer is read now, not taken from the click message, so the result can be negative or
    // beyond the control's width if the pointer has moved on.
    return QCursor::pos().x() - rect.left;
}

} // namespace

// The step is stored in the panel first because both drawings below depend on it. The small pane
// and the axis labels are renewed for every kind of recording, the overview for a log alone.
void CPexorin_MFCDlg::ApplyGraphScale(BYTE step) {
    m_graph.SetScale(step);
    if (CWnd* pane = GetDlgItem(kGraphPane)) {
        m_graph.DrawSmall(pane, m_currentFrame, m_dwModelCode);
        pane->Invalidate(FALSE);
    }
    // The low four bits of m_nListType hold the kind of list and the high four the family, so each
    // is masked out before it is compared.
    const bool log = (m_nListType & 0x0F) == CPlayData::kKindLog;
    SetAxisLabelsForScale(step, log);
    if (log) {
        if (CWnd* pane = GetDlgItem(kLogGraph)) {
            // Asked for before DrawLarge, since a new scale changes the whole overview and not
            // just the part near the current frame.
            m_graph.SetFullRedraw();
            m_graph.DrawLarge(pane, GetDlgItem(kLogGraphOverlay1), GetDlgItem(kLogGraphOverlay2),
                              m_currentFrame, m_dwModelCode);
            pane->Invalidate(FALSE);
        }
    }
}

// The six scale handlers differ in the command they pass: ScaleStepAfter works out the new step
// from that command and the panel's present step, so the window keeps no scale of its own. Without
// an active play list they do nothing.
void CPexorin_MFCDlg::OnBnClickedGScaleUp() {
    if (m_bPlayListActive) {
        ApplyGraphScale(graphcmd::ScaleStepAfter(ScaleCommand::Up, m_graph.GetScale()));
    }
}

void CPexorin_MFCDlg::OnBnClickedGScaleStandard() {
    if (m_bPlayListActive) {
        ApplyGraphScale(graphcmd::ScaleStepAfter(ScaleCommand::Standard, m_graph.GetScale()));
    }
}

void CPexorin_MFCDlg::OnBnClickedGScaleDown() {
    if (m_bPlayListActive) {
        ApplyGraphScale(graphcmd::ScaleStepAfter(ScaleCommand::Down, m_graph.GetScale()));
    }
}

void CPexorin_MFCDlg::OnGScaleEnlarge() {
    if (m_bPlayListActive) {
        ApplyGraphScale(graphcmd::ScaleStepAfter(ScaleCommand::Enlarge, m_graph.GetScale()));
    }
}

void CPexorin_MFCDlg::OnGScaleReduce1() {
    if (m_bPlayListActive) {
        ApplyGraphScale(graphcmd::ScaleStepAfter(ScaleCommand::Reduce1, m_graph.GetScale()));
    }
}

void CPexorin_MFCDlg::OnGScaleReduce2() {
    if (m_bPlayListActive) {
        ApplyGraphScale(graphcmd::ScaleStepAfter(ScaleCommand::Reduce2, m_graph.GetScale()));
    }
}

// Brings playback to rest before a jump. The timer goes first so that it starts no further frame
// step, then the step already running is waited for. On false the caller must not seek; if it was
// the wait that failed, the mode is already stopped and the speed text blank.
bool CPexorin_MFCDlg::StopForSeek(bool withSound) {
    if (!KillFrameTimer()) {
        return false;
    }
    m_playMode = playmode::kStopped;
    SetSpeedText("");
    if (!WaitFrameStepIdle()) {
        return false;
    }
    // With sound, the output is silenced and the replay state primed here, and the caller has to
    // queue a frame and start the audio again after its seek, as the graph pane's handler does.
    if (withSound) {
        m_nReplayState = replay::kPrimedAfterJump;
        PlaybackModel().AudioSilence();
    }
    return true;
}

// Needs bit 0x1 of the model code and at least one frame. The click is turned into a frame by
// GraphClickFrame from the pane's geometry and the current frame, because the pane scrolls and the
// same x means another frame at another time.
void CPexorin_MFCDlg::OnStnClickedGraphPane() {
    if (!m_bPlayListActive || (m_dwModelCode & 0x1) == 0 || m_format.frameCount == 0) {
        return;
    }
    // Where the pointer was, before anything else happens.
    const int x = CursorXIn(GetDlgItem(kGraphPane));
    if (!StopForSeek(true)) {
        return;
    }
    m_audioFrame = m_currentFrame.load();
    graphcmd::ScrollingPane pane;
    pane.step = m_graph.GetScrollingInverse();
    pane.count = m_graph.GetSampleCount();
    pane.window = m_graph.GetWindowLength();
    pane.width = m_graph.GetScrollingWidth();
    const DWORD target = graphcmd::GraphClickFrame(x, pane, m_currentFrame, m_format.frameCount);
    const bool moved = SeekToFrame(target, SeekSource::Graph);
    // Read back from m_currentFrame rather than copied from target, so the audio follows the frame
    // really reached even when the seek failed.
    m_audioFrame = m_currentFrame.load();
    if (m_screenMode == kScreenContinuousLog) {
        FollowSequenceFrameSize();
    }
    IPlaybackModel& model = PlaybackModel();
    // The frame is queued before the start so that the sound resumes from the picture now shown.
    // This also happens after a failed seek; the error message waits until sound and repaint are
    // under way.
    model.AudioQueueFrame(m_currentFrame);
    model.AudioStart();
    model.CheckPositionData(m_nListType);
    Invalidate(FALSE);
    if (!moved) {
        ShowReadFailedMessage();
    }
}

// Unlike the scrolling pane, this jump leaves the audio alone, seeks through SeekFrameOneCamera
// and sets m_currentFrame itself.
void CPexorin_MFCDlg::OnStnClickedLogGraphPane() {
    if (!m_bPlayListActive) {
        return;
    }
    const int x = CursorXIn(GetDlgItem(kLogGraph));
    if (!StopForSeek(false)) {
        return;
    }
    const std::optional<DWORD> frame = graphcmd::LogGraphClickFrame(
        x, m_graph.GetSegmentStarts(), m_graph.GetOverviewWidth(), m_graph.GetSampleCount());
    // A log of one segment has no span to map a click into.
    if (!frame) {
        return;
    }
    // The click is mapped over the panel's samples, whose count may differ from the frame count,
    // so the result is held to the last frame: with 1000 frames, 1000 becomes 999. With no frames
    // the index is 0, which avoids wrapping below zero.
    DWORD index = std::min<DWORD>(*frame, m_format.frameCount != 0 ? m_format.frameCount - 1 : 0);
    // The result is dropped on purpose: this clears a failure left by an earlier read, so that the
    // second call reports on this seek alone.
    PlaybackModel().TakeFrameReadFailure();
    PlaybackModel().SeekFrameOneCamera(index, m_nListType, m_bCurrentCameraRow);
    // A frame the card cannot give leaves the frame shown, and the counter, where they were.
    const bool readFailed = PlaybackModel().TakeFrameReadFailure();
    if (readFailed) {
        m_seekPending = 1;
    } else {
        m_currentFrame = index;
    }
    // Called after the seek, because the size to follow is that of the segment the sequence has
    // just moved to.
    FollowSequenceFrameSize();
    PlaybackModel().CheckPositionData(m_nListType);
    Invalidate(FALSE);
    if (readFailed) {
        ShowReadFailedMessage();
    }
}

void CPexorin_MFCDlg::FollowSequenceFrameSize() {
    // A raw-layout history's recordings may change their picture size from one segment to the
    // next: the main view is made anew for the size the sequence now shows.
    if ((m_nListType & 0xF0) != kFamilyRaw || m_data.SyncSequenceFrameSize(kFamilyRaw)) {
        // A true result from SyncSequenceFrameSize means the view can stay as it is; the costly
        // rebuild below runs on false.
        return;
    }
    const int w = static_cast<int>(m_data.GetFrameWidth());
    const int h = static_cast<int>(m_data.GetFrameHeight());
    // Held to the end of the method, so that code taking the same lock cannot meet the main view
    // half destroyed or without its mesh.
    std::lock_guard lock(m_stepLock);
    m_mainView.ReleaseResources();
    m_mainView.Destroy();
    CreateView(m_mainView, kSecondPicture, w, h);
    // The layout group picks the projection and the view type that belongs with it: 7 for the wide
    // one, 9 for the standard one. The same type must reach ResetView, BuildMesh and ApplyCamera.
    // Other groups keep the newly created view without a projection.
    const DWORD group = CModelTable::LayoutGroup(m_dwModelCode);
    BYTE type = 0;
    if (group == CModelTable::kGroup2000) {
        m_mainView.SetupWideProjection(w, h, 0, static_cast<BYTE>(m_nModelNumber));
        type = 7;
    } else if (group == CModelTable::kGroup3000) {
        m_mainView.SetupStandardProjection(w, h, 0, static_cast<BYTE>(m_nModelNumber));
        type = 9;
    } else {
        return;
    }
    m_mainView.ResetCamera();
    m_mainView.ResetView(type);
    m_mainView.BuildMesh(type);
    m_mainView.ApplyCamera(type);
}

// Runs in fixed stages: read and tidy the thresholds, stop playback, empty the old results, hand
// switches and limits to the panel, search under the progress dialog, then list the hits with
// their times.
void CPexorin_MFCDlg::OnBnClickedSearch() {
    if (!m_bPlayListActive) {
        return;
    }
    // Moves the dialog's contents into the members first; the threshold texts below are read from
    // them.
    UpdateData(TRUE);
    // The thresholds searched are the ones shown: 0.00 to 9.99 G.
    for (int i = 0; i < 3; ++i) {
        const auto axis = static_cast<std::size_t>(i);
        const graphcmd::ThresholdEntry entry = graphcmd::ReadThreshold(m_strAccelThreshold[axis].GetString());
        // Spin 0 holds the speed, 1 to 3 the acceleration axes and 4 the angular rate, hence the
        // offset of one. The position is in hundredths, so 1.25 G is stored as 125.
        m_spin[1 + axis].SetPos32(entry.hundredths);
        if (entry.shown) {
            m_strAccelThreshold[axis] = graphcmd::FormatThreshold(entry.hundredths).c_str();
            SetDlgItemText(kAccelXEdit + i, m_strAccelThreshold[axis]);
            if (CWnd* edit = GetDlgItem(kAccelXEdit + i)) {
                edit->Invalidate();
            }
        }
    }
    if (!KillFrameTimer()) {
        return;
    }
    m_playMode = playmode::kStopped;
    // A replay that was waiting to go on is called off; other replay states are kept.
    if (m_nReplayState == replay::kWaiting) {
        m_nReplayState = replay::kNone;
    }
    SetSpeedText("");
    if (!WaitFrameStepIdle()) {
        return;
    }
    // Emptied before the check below, so a search with nothing ticked leaves an empty list instead
    // of the previous hits.
    m_listSearch.DeleteAllItems();
    // Element 0 of m_nCheckAccel switches the acceleration search as a whole; elements 1 to 3
    // choose X, Y and Z.
    if (m_nCheckSpeed == 0 && m_nCheckAccel[0] == 0 && m_nCheckRate == 0) {
        return;
    }
    m_searchTimes.clear();
    CGraphPanel::SearchSwitches switches;
    switches.speed = m_nCheckSpeed != 0;
    switches.accel = m_nCheckAccel[0] != 0;
    switches.x = m_nCheckAccel[1] != 0;
    switches.y = m_nCheckAccel[2] != 0;
    switches.z = m_nCheckAccel[3] != 0;
    short angular = 0;
    // Models without the angular trace search without it, whatever an earlier search set.
    if ((m_dwModelCode & 0x2) != 0) {
        switches.angular = m_nCheckRate != 0;
        angular = graphcmd::AngularThreshold(m_spin[4].GetPos32());
    }
    m_graph.SetSearchSwitches(switches);
    // The acceleration limits go from hundredths to thousandths of a G: 1.25 G is 125 in the spin
    // and 1250 here. The largest entry, 9.99 G, gives 9990, which fits a short.
    m_graph.SetSearchThresholds(static_cast<WORD>(m_spin[0].GetPos32()),
                                static_cast<short>(m_spin[1].GetPos32() * 10),
                                static_cast<short>(m_spin[2].GetPos32() * 10),
                                static_cast<short>(m_spin[3].GetPos32() * 10), angular);
    m_graph.SetSearchByPulseSpeed(m_bSpeedSource == 1);
    // Declared before the dialog, so it is destroyed after it: the dialog is given a bare pointer
    // to this job.
    CThresholdSearchJob job(m_graph);
    CComProgDLG progress;
    progress.SetJobOwner(&job);
    progress.SetJobType(kJobThresholdSearch);
    progress.m_strTitle = J("履歴検索");
    progress.m_strMessage = J("履歴検索中・・・");
    progress.m_strEndMessage = J("完了しました");
    const INT_PTR result = progress.DoModal();
    // After either of these results no hits are listed, and the list and m_searchTimes both stay
    // empty.
    if (result == 2 || result == 4) {
        return;
    }
    // Keeps the family bits and forces the low four to 4, whatever the list shown: 0x21 becomes
    // 0x24.
    const BYTE logType = static_cast<BYTE>((m_nListType & 0xF4) | 4);
    const std::vector<UINT>& hits = m_graph.GetSearchHits();
    for (std::size_t k = 0; k < hits.size(); ++k) {
        const int row = m_listSearch.InsertItem(static_cast<int>(k), " ");
        m_listSearch.SetItemText(row, 0, CStringFormat("%d", static_cast<int>(k + 1)));
        // The item data is the row index, which is what the sort callback receives. The number in
        // column 0 is one higher and stays with its hit when rows move.
        m_listSearch.SetItemData(row, k);
        m_data.UpdateTimeAndPosition(hits[k], logType);
        const CTime time = m_data.GetFrameTime();
        // Pushed in hit order, so the hit numbered n has its time at element n - 1;
        // CompareSearchListItems depends on this.
        m_searchTimes.push_back(time);
        m_listSearch.SetItemText(row, 1, time.Format("%Y/%m/%d %H:%M:%S"));
    }
    // Reading the times moved the data set over the hits, so it is put back to the frame on
    // screen.
    m_data.UpdateTimeAndPosition(m_currentFrame, logType);
}

void CPexorin_MFCDlg::OnLvnColumnclickSearchList(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    const auto* notice = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    if (notice == nullptr || m_bSourceLoaded == 0 || m_listSearch.GetItemCount() == 0 ||
        notice->iSubItem < 0 || notice->iSubItem > 5) {
        return;
    }
    // Set before the sort, because the static callback reads the column from this member.
    m_nSearchSortColumn = notice->iSubItem;
    m_listSearch.SortItems(&CPexorin_MFCDlg::CompareSearchListItems, reinterpret_cast<DWORD_PTR>(this));
    for (int row = 0; row < m_listSearch.GetItemCount(); ++row) {
        // After sorting, the item data still holds the old row numbers. They are renewed because
        // the callback uses them to fetch row texts, and the next sort would otherwise compare the
        // wrong rows.
        m_listSearch.SetItemData(row, static_cast<DWORD_PTR>(row));
    }
    // The file list and the search list share the direction of each column.
    m_nSortOrders ^= static_cast<BYTE>(1u << m_nSearchSortColumn);
}

// The first two arguments are row indices, not hit numbers. Each row's number is read from column
// 0 and leads to its time, so number 3 uses m_searchTimes[2]; a number outside the list counts as
// time 0.
int CPexorin_MFCDlg::CompareSearchListItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    const auto& self = *reinterpret_cast<const CPexorin_MFCDlg*>(lParamSort);
    const int column = self.m_nSearchSortColumn;
    const bool descending = ((self.m_nSortOrders >> column) & 1) != 0;
    const long number1 = filelist::NumberOfText(self.m_listSearch.GetItemText(static_cast<int>(lParam1), 0));
    const long number2 = filelist::NumberOfText(self.m_listSearch.GetItemText(static_cast<int>(lParam2), 0));
    auto timeOf = [&self](long number) -> std::int64_t {
        return number >= 1 && static_cast<std::size_t>(number) <= self.m_searchTimes.size()
                   ? self.m_searchTimes[static_cast<std::size_t>(number - 1)].GetTime()
                   : 0;
    };
    return graphcmd::CompareSearchRows(column, descending, number1, number2, timeOf(number1),
                                       timeOf(number2));
}

void CPexorin_MFCDlg::OnSpeedSourceGps() {
    if (m_bSpeedSource == 0) {
        return;
    }
    m_bSpeedSource = 0;
    m_bPreferredSpeedSource = 0;
    // Without bit 0x4 in the model code, speed and position are hidden together. Switching to
    // pulses shows the speed again but leaves latitude and longitude as they are.
    const bool values = (m_dwModelCode & 0x4) != 0;
    for (int id : {kSpeed, kLatitude, kLongitude}) {
        ShowItem(id, values);
    }
    UpdateSkinControls();
    Invalidate(TRUE);
}

void CPexorin_MFCDlg::OnSpeedSourcePulse() {
    if (m_bSpeedSource == 1) {
        return;
    }
    m_bSpeedSource = 1;
    m_bPreferredSpeedSource = 1;
    ShowItem(kSpeed, true);
    UpdateSkinControls();
    Invalidate(TRUE);
}

void CPexorin_MFCDlg::OnSpeedUnitKnot() {
    if (m_bSourceLoaded == 0) {
        return;
    }
    m_bKnots = m_bKnots != 0 ? 0 : 1;
    // The data set is given the same unit as the window, so the two have to change together.
    m_data.SetSpeedUnit(m_bKnots);
    Invalidate(TRUE);
}

void CPexorin_MFCDlg::OnMapShow() {
    // Set before the question, so the choice of the map is kept even when the user answers no.
    m_nMapFlags |= 0x1;
    if (m_bInternet != 1) {
        const int answer =
            MessageBox(J("地図表示にはインターネット接続が必要です。\nインターネット接続を確認します。\n"
                         "よろしいですか？"),
                       "Corvane", MB_YESNO);
        if (answer != IDYES) {
            return;
        }
        // Remembered after one yes, so later calls skip the question and go to the short branch at
        // the end.
        m_bInternet = 1;
        // Without the page engine the connection is marked and nothing more.
        if (m_bWebView == 0) {
            return;
        }
        CreateMapIfOffered();
        m_mapHost.ChangeCenterPosition(kDefaultLatitude, kDefaultLongitude);
        m_data.SetPositionChanged(0);
        SetMapShown(true);
        ShowItem(kSidePane, false);
        // Clears bit 0x2 and sets bit 0x1, leaving the rest: 0x02 becomes 0x01.
        m_nPaneState = static_cast<BYTE>((m_nPaneState & 0xFD) | 0x1);
        return;
    }
    // With a recording active the centre is left alone, so choosing the map again does not pull it
    // away to the default place.
    if (!m_bPlayListActive && m_bSourceLoaded != 0 && m_bWebView != 0) {
        m_mapHost.ChangeCenterPosition(kDefaultLatitude, kDefaultLongitude);
        m_data.SetPositionChanged(0);
    }
}

void CPexorin_MFCDlg::OnMapHide() {
    // The map goes with the next paint; the choice is what the command keeps.
    m_nMapFlags = static_cast<BYTE>(m_nMapFlags & ~0x1);
}
