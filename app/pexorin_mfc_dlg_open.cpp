// Opening another entry of the play list: what plays stops, the data set opens the chosen
// recording through the progress dialog, and the views, graph, slider, screen mode (carried over
// from the recording before), first frame, map and sound follow it. Within a continuous log the
// selection only jumps to the start of the chosen log. Also the row of layout and surround buttons
// and the tile tooltips that the open and the layouts set.
#include "app/commands/layout_group.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_dlg.h"
#include "loading/card_reader.h"
#include "platform/core/job_codes.h"
#include "platform/core/status.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "views/aw_view_dlg.h"
#include "views/screen_modes.h"

using namespace mainwnd;

namespace {

// The projection tab of a display type: 0 Global, 2 Flat, 3 Pano, 4 Ring, 5 Dome, 6 and 14 VRpn.
int ProjectionTabOf(BYTE type) {
    // Types 6 and 14 share one tab. A type with no case of its own gives 0 instead of a tab's
    // control id.
    switch (type) {
    case 0:
        return kSurroundGlobal;
    case 2:
        return kSurroundFlat;
    case 3:
        return kSurroundPano;
    case 4:
        return kSurroundRing;
    case 5:
        return kSurroundDome;
    case 6:
    case 14:
        return kSurroundVrPano;
    default:
        return 0;
    }
}

// Change::Keep leaves the control as it is, so a decision can name only what differs. An id
// without a control in this window is passed over.
void Apply(CPexorin_MFCDlg& window, int id, Change change) {
    if (change == Change::Keep) {
        return;
    }
    if (CWnd* item = window.GetDlgItem(id)) {
        item->ShowWindow(change == Change::On ? SW_SHOW : SW_HIDE);
    }
}

} // namespace

// Works in three stages: playback is stopped, then either the open log is repositioned or the old
// recording is torn down and the new one read, and last the window is fitted to what was read. The
// early returns before CloseRecording leave the open recording in place; after it, a failed read
// can only end in the closed state.
void CPexorin_MFCDlg::OnLbnSelchangePlayList() {
    IPlaybackModel& model = PlaybackModel();
    // Whatever plays stops first.
    if (!KillFrameTimer()) {
        return;
    }
    model.AudioFinish();
    m_playMode = playmode::kStopped;
    if (m_nReplayState == replay::kWaiting) {
        m_nReplayState = replay::kNone;
    }
    SetSpeedText("");
    // The data set and pictures are shared with the frame step, so nothing below may run while a
    // step is still under way.
    if (!WaitFrameStepIdle()) {
        return;
    }
    // TRUE moves the controls' contents into the members, so this comes before the selection index
    // is tested and used.
    UpdateData(TRUE);
    // Taken now because the layout switch below may rewrite m_screenMode. The carry-over needs the
    // mode as it stood before the open.
    BYTE previousMode = m_screenMode;
    const BYTE type = m_nListType;
    const BYTE kind = static_cast<BYTE>(type & 0x0F);
    // An empty selection gives a negative index. It is tested first, since the cast to size_t
    // would turn it into a huge positive number.
    if (m_nPlaySel < 0 || static_cast<std::size_t>(m_nPlaySel) >= m_playListRecords.size()) {
        return;
    }

    // Within a continuous log the selection jumps to the start of its log.
    if (kind == CPlayData::kKindLog && m_data.GetLogCount() > 1) {
        // The row gives a segment and the segment its first frame. The recording stays open, so
        // views, geometry, screen mode and sound setup are left as they are and the rest of the
        // method is skipped.
        DWORD index = m_data.GetSegmentStartFrame(SegmentOfPlayListRow(m_nPlaySel), type);
        model.StepFrameOneCamera(index, type, m_bCurrentCameraRow);
        m_currentFrame = index;
        FollowSequenceFrameSize();
        Invalidate(FALSE);
        return;
    }

    if (!WaitFrameStepIdle()) {
        return;
    }
    // What belongs to the old recording is let go before the read job fills the data set again.
    // The views are built anew below with the new picture sizes.
    model.CloseRecording();
    m_graph.FreeSamples();
    m_sliderPosition.Reset();
    ReleaseViews();
    const BYTE job = kind == CPlayData::kKindLog ? CPlayData::kJobContinuousRead : CPlayData::kJobDataRead;
    // The count is noted before the read so that a difference afterwards can be put down to this
    // read. With 3 before and 3 after there is no message; with 4 after there may be one.
    const std::uint64_t errors = SourceReadErrors();
    const int read = RunDataReadJob(m_playListRecords[static_cast<std::size_t>(m_nPlaySel)], job);
    if (read != kResultDone) {
        // The former recording is already closed, so there is nothing to go back to and the window
        // takes the same path as its close command.
        OnBnClickedClose();
        // A history the card could not give is told of as the load tells it.
        const CCardReader* reader = m_data.GetRawCard().GetReader();
        // The reader may be absent, which counts as not lost. A lost source, an aborted read or a
        // recording that is no log gets no message here.
        const bool lost = reader != nullptr && reader->GetState() == kReaderStateSourceLost;
        if (kind == CPlayData::kKindLog && read != kResultAborted && !lost && SourceReadErrors() != errors) {
            MessageBox(J("記録を読み込めませんでした。\n") + CString::FromUtf8(StatusText(SysStatus::Other)),
                       J("ファイルの読み込み"), MB_OK | MB_ICONWARNING);
        }
        return;
    }
    // The format is copied before the layout switch, which decides on the display mode button from
    // the video kind.
    m_format = model.Format();
    m_nVideoKind = m_format.videoKind;
    CarryNightView();

    // Views for the new recording.
    const DWORD group = CModelTable::LayoutGroup(m_dwModelCode);
    const int w = static_cast<int>(m_data.GetFrameWidth());
    const int h = static_cast<int>(m_data.GetFrameHeight());
    const int sw = static_cast<int>(m_data.GetSubFrameWidth(0));
    const int sh = static_cast<int>(m_data.GetSubFrameHeight(0));
    const BYTE channels = m_data.GetChannelCount();
    const bool surround = m_data.GetChannelModeBits(type) != 0;
    const bool history = kind == CPlayData::kKindLog;
    switch (group) {
    case kGroupSurround:
        EnableItem(kDisplayMode, m_nVideoKind == 2 && m_screenMode != kScreenSeparateWindows);
        // The projected surround modes keep their buttons and mode as they are. The plain
        // one-camera surround mode is let in by name, wherever it lies in the range.
        if (m_screenMode < kScreenSurroundOtherProjected || m_screenMode > kScreenSurroundAloneProjected ||
            m_screenMode == kScreenSurroundAlonePlain) {
            if (surround && m_screenMode != kScreenTwoCameras && m_screenMode != kScreenOneCamera) {
                ShowSurroundModeButtons(true);
            } else if (!surround) {
                // A recording without surround channels cannot stay in a surround mode, so each
                // plain one falls back to its ordinary counterpart: surround to two cameras,
                // surround alone to one camera.
                ShowSurroundModeButtons(false);
                if (m_screenMode == kScreenSurroundPlain) {
                    m_screenMode = kScreenTwoCameras;
                } else if (m_screenMode == kScreenSurroundAlonePlain) {
                    m_screenMode = kScreenOneCamera;
                }
            }
        }
        // Has to follow the calls above, because ShowSurroundModeButtons(false) shows these two
        // buttons again.
        if (history) {
            ShowItem(kSingle, false);
            ShowItem(kSplit16, false);
        }
        CreateView(m_mainView, kSecondPicture, w, h);
        if (channels != 0) {
            CreateView(m_secondView, kSecondCameraPane, sw, sh);
        }
        break;
    case CModelTable::kGroup2000:
    case CModelTable::kGroup3000: {
        // The mirror and upside-down settings are read before the view is created anew and put
        // back after its projection is set up, so the orientation chosen for the last recording
        // carries over.
        const BYTE mirrored = m_mainView.IsMirrored();
        const BYTE upsideDown = m_mainView.IsUpsideDown();
        if (group == CModelTable::kGroup2000) {
            ShowItem(kSingle, false);
            ShowItem(kSplit16, false);
        }
        CreateView(m_mainView, kSecondPicture, w, h);
        if (group == CModelTable::kGroup2000) {
            m_mainView.SetupWideProjection(w, h, 1, static_cast<BYTE>(m_nModelNumber));
        } else {
            m_mainView.SetupStandardProjection(w, h, 1, static_cast<BYTE>(m_nModelNumber));
        }
        m_mainView.SetFlipState(mirrored, upsideDown);
        break;
    }
    default:
        if (surround) {
            if (m_nVideoKind == 2 && m_screenMode != kScreenSeparateWindows) {
                EnableItem(kDisplayMode, true);
            }
            // Mode 6 is the 16-split of one camera. Showing the surround buttons would hide the
            // split button and the right-hand tiles, so that mode keeps its row.
            if (previousMode != 6) {
                ShowSurroundModeButtons(true);
                SetCameraShowTooltipsCrossed();
            }
            // After ShowSurroundModeButtons(true) these two are hidden already; the step matters
            // when mode 6 skipped that call.
            if (channels == 0) {
                ShowItem(kQuadrantUpperRight, false);
                ShowItem(kQuadrantLowerRight, false);
            }
            // The reverse of the fallback in the surround group: two cameras become plain surround
            // and one camera becomes surround alone.
            if (m_screenMode == kScreenTwoCameras) {
                m_screenMode = kScreenSurroundPlain;
            } else if (m_screenMode == kScreenOneCamera) {
                m_screenMode = kScreenSurroundAlonePlain;
            }
            CreateView(m_mainView, kSecondPicture, w, h);
            if (channels != 0) {
                CreateView(m_secondView, kSecondCameraPane, sw, sh);
            }
        }
        break;
    }

    SetUpGraphAndSlider();
    // With a separate window open, the mode to carry over is the one that window shows, not the
    // main window's own.
    if (IsSeparateWindowOpen()) {
        previousMode = SeparateWindowFormat();
    }

    // The screen mode carried over to the new recording's cameras.
    CarryOverInput in;
    // DecideCarryOver sees only what is gathered here, and ApplyCarryOver puts its answer into
    // effect. A new condition for the choice therefore needs a field in this input. previousMode
    // is the mode before the open, while separateWindows looks at the mode as the switch above
    // left it.
    in.previousMode = previousMode;
    in.separateWindows = m_screenMode == kScreenSeparateWindows;
    in.channelCount = channels;
    in.channelMask = m_data.GetChannelMask();
    in.group = group;
    in.surroundChannels = surround;
    in.videoKind = m_nVideoKind;
    in.continuousLog = history;
    in.frontCamera = m_bPictureSwap;
    in.singleCamera2 = m_bCurrentCameraRow;
    in.cameraTypes = m_nCameraTypes;
    in.subPictureCorner = m_nSubPictureCorner;
    const CarryOverDecision decision = DecideCarryOver(in);
    ApplyCarryOver(decision);

    // Follows ApplyCarryOver because SetupMainCamera takes m_bPictureSwap, which the decision may
    // just have changed.
    if (!decision.skipCameraGeometry) {
        m_geometry.SaveAndReset();
        m_geometry.SetupMainCamera(w, h, m_bPictureSwap);
        if (m_format.rateUnit != 1) {
            const BYTE mask = m_data.GetChannelMask();
            // The single button stays only with a second channel and a mask of 0 or 3. One channel
            // with mask 3 keeps it; the same channel with mask 2 hides it. The 16-split button
            // goes in either case.
            if (channels == 0 || (mask != 0 && mask != 3)) {
                ShowItem(kSingle, false);
            }
            ShowItem(kSplit16, false);
        }
        ShowItem(kTriggerDisplay, true);
        EnableItem(kTriggerDisplay, m_data.GetRecordCount() != 0);
    }

    // Bit 0x40 goes together with the mouse capture, so both are given up at once and the other
    // bits stay: 0x43 becomes 0x03.
    if ((m_nMouseMode & 0x40) != 0) {
        ReleaseCapture();
        m_nMouseMode = static_cast<BYTE>(m_nMouseMode & ~0x40);
    }
    // DecodeFirstFrame starts from m_currentFrame, so the position is set back before it is
    // called.
    m_currentFrame = 0;
    m_audioFrame = 0;
    DecodeFirstFrame(previousMode);
    SetUpMapPosition(true);
    OpenAudioOutput();

    // OnPaint composes the video area and fills in the values only while this is set, so it is
    // raised after the views exist and the first frame is decoded.
    m_bPlayListActive = 1;
    Invalidate(TRUE);
    Invalidate(FALSE);
    TellUnreadHistory("ファイルの読み込み");
    TellSoundFormatLost("ファイルの読み込み");
}

void CPexorin_MFCDlg::ApplyCarryOver(const CarryOverDecision& d) {
    // Taken from the decision, not from m_nCameraTypes, which is assigned only further down. The
    // low half is the main view's type and the high half the second view's: 0x52 gives 2 and 5.
    const BYTE low = static_cast<BYTE>(d.cameraTypes & 0x0F);
    const BYTE high = static_cast<BYTE>(d.cameraTypes >> 4);
    if (d.resetSpeedSearch) {
        ResetSpeedSearch();
    }
    if (d.buildMainMesh) {
        m_mainView.BuildMesh(low);
    }
    if (d.deselectSplit16) {
        m_tabSplit16.SetSelected(FALSE);
        m_tabSplit16.DrawCurrentImage();
    }
    if (d.decodeSplit16) {
        // The 16-split of one camera stays: playback stops and its tiles are decoded at once.
        if (!KillFrameTimer()) {
            return;
        }
        PlaybackModel().AudioSilence();
        m_playMode = playmode::kStopped;
        if (m_nReplayState == replay::kWaiting) {
            m_nReplayState = replay::kNone;
        }
        SetSpeedText("");
        if (!WaitFrameStepIdle()) {
            return;
        }
        // The order counts: the geometry goes to its tile view first, the mask is then asked of
        // it, and the tiles are decoded with that mask set. m_bCurrentCameraRow still holds the
        // value from before the decision here.
        m_geometry.SwitchMainTileViewReset(1);
        m_data.SetScaleMask(static_cast<BYTE>(m_geometry.GetUnzoomedCameraMask()));
        PlaybackModel().DecodeSplit16Frames(m_currentFrame, m_nTilePosition, m_nListType,
                                            m_bCurrentCameraRow);
        PlaybackModel().RotateTileSlots(m_currentFrame, m_nTilePosition);
    }
    if (d.swapImageShapes) {
        m_mainView.SwapImageShape(&m_secondView);
    }
    // These members are stored before the steps below because those read them: the projection tabs
    // use the camera types, and the move tooltips and the single-camera decode use the camera row.
    m_screenMode = d.screenMode;
    m_bCurrentCameraRow = d.singleCamera2;
    m_bPictureSwap = d.frontCamera;
    m_nCameraTypes = d.cameraTypes;

    if (d.selectSingle == Change::On) {
        m_tabSingle.SetSelected(TRUE);
        m_tabSingle.DrawCurrentImage();
    }
    if (d.selectSplit16 == Change::On) {
        m_tabSplit16.SetSelected(TRUE);
        m_tabSplit16.DrawCurrentImage();
    }
    SetTiles(d.tileEnableOn, d.tileEnableOff, d.tileSelectOn, d.tileSelectOff);
    if (d.surroundSwitch != Change::Keep) {
        EnableItem(kSurroundSwitch, d.surroundSwitch == Change::On);
    }
    if (d.surroundButtons != Change::Keep) {
        ShowSurroundModeButtons(d.surroundButtons == Change::On);
    }
    if (d.tabs == CarryOverDecision::Tabs::GlobalOnly) {
        SelectProjectionTabs(true);
    } else if (d.tabs == CarryOverDecision::Tabs::FirstCameraType) {
        SelectProjectionTabs(false);
    }
    Apply(*this, kPicture, d.flatPicture);
    Apply(*this, kSecondPicture, d.mainView);
    Apply(*this, kSidePane, d.placeholder);
    Apply(*this, kSecondCameraPane, d.secondView);
    Apply(*this, kSurroundPane, d.secondFrame);
    // The two low bits hold the pane's state, and painting takes the value 2 as the second
    // camera's picture being in the side pane. From 0x05, SecondPicture gives 0x06 and Cleared
    // gives 0x04.
    if (d.pane == CarryOverDecision::Pane::SecondPicture) {
        m_nPaneState = static_cast<BYTE>((m_nPaneState & ~0x1) | 0x2);
    } else if (d.pane == CarryOverDecision::Pane::Cleared) {
        m_nPaneState = static_cast<BYTE>(m_nPaneState & ~0x3);
    }
    // Both are hidden, since OnPaint sets the map's visibility from that of its pane and would
    // bring it back if the pane stayed.
    if (d.hideMap) {
        m_mapHost.SetVisible(false);
        ShowItem(kMapHostPane, false);
    }
    // A second view that already has a device or a rendered size was made earlier in the open and
    // is not created twice.
    if (d.createSecondIfUnused && m_secondView.GetRenderedWidth() == 0 && !m_secondView.HasDevice()) {
        CreateView(m_secondView, kSecondCameraPane, static_cast<int>(m_data.GetSubFrameWidth(0)),
                   static_cast<int>(m_data.GetSubFrameHeight(0)));
    }
    if (d.reapplyMain) {
        Reapply360(m_mainView, low, m_geometry.GetMainMode());
    }
    if (d.reapplySecond) {
        Reapply360(m_secondView, high, m_geometry.GetCameraMode(0));
    }
    switch (d.tips) {
    case CarryOverDecision::Tips::Move:
        SetCameraMoveTooltips();
        break;
    case CarryOverDecision::Tips::Show:
        SetCameraShowTooltips();
        break;
    case CarryOverDecision::Tips::ShowCrossed:
        SetCameraShowTooltipsCrossed();
        break;
    case CarryOverDecision::Tips::Keep:
        break;
    }
    if (d.singleTipMulti) {
        SetTooltip(kSingle, "複数カメラ表示");
    }
    if (d.switchTipSingle) {
        SetTooltip(kSurroundSwitch, "1画面表示");
    }
    // The mask comes from the geometry after its reset and is set before the decode. A frame is
    // decoded here only while playback is stopped.
    if (d.resetSingleCamera) {
        m_geometry.ResetMainView();
        m_data.SetScaleMask(static_cast<BYTE>(m_geometry.GetPlainCameraMask()));
        if (m_playMode == playmode::kStopped) {
            PlaybackModel().DecodeCameraFrame(m_currentFrame, m_nListType, m_bCurrentCameraRow);
        }
    }
    // Comes after ShowSurroundModeButtons, which also shows and hides the right-hand tiles, so the
    // choice made here is the one that stands. If both flags are set, hiding wins.
    if (d.placeTiles || d.hideAllTiles) {
        for (CImageTab& tile : m_tabQuadrant) {
            tile.DrawCurrentImage();
            tile.Invalidate(FALSE);
        }
        if (d.hideAllTiles) {
            ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, false);
        } else {
            // The surround screens keep only the left column of tiles; the other screens show all
            // four.
            const bool surroundScreen =
                d.screenMode >= kScreenSurroundPlain && d.screenMode <= kScreenSurroundAloneProjected;
            ShowItem(kQuadrantUpperLeft, true);
            ShowItem(kQuadrantLowerLeft, true);
            ShowItem(kQuadrantUpperRight, !surroundScreen);
            ShowItem(kQuadrantLowerRight, !surroundScreen);
        }
    }
    m_data.SetDecoderOwner(m_hWnd);
    if (d.fastButtons != Change::Keep) {
        for (int id : {kFastForward, kFastReverse, kReverse}) {
            EnableItem(id, d.fastButtons == Change::On);
        }
    }
}

void CPexorin_MFCDlg::DecodeFirstFrame(BYTE previousMode) {
    IPlaybackModel& model = PlaybackModel();
    const BYTE type = m_nListType;
    // Separate windows keep the mode they were prepared with for the first decode.
    const BYTE mode = m_screenMode == kScreenSeparateWindows ? previousMode : m_screenMode;
    const BYTE channels = m_data.GetChannelCount();
    const int sw = static_cast<int>(m_data.GetSubFrameWidth(0));
    const int sh = static_cast<int>(m_data.GetSubFrameHeight(0));
    const BYTE low = static_cast<BYTE>(m_nCameraTypes & 0x0F);
    const BYTE high = static_cast<BYTE>(m_nCameraTypes >> 4);
    // Sets up the second camera's geometry and then the scale mask drawn from it. A bit cleared in
    // keep takes that camera out of the mask.
    auto subCameras = [&](BYTE full, int keep) {
        m_geometry.SetupSubCameras(channels, sw, sh, m_bPictureSwap, full);
        m_data.SetScaleMask(static_cast<BYTE>(m_geometry.GetPlainCameraMask() & keep));
    };
    DWORD index = m_currentFrame;
    switch (mode) {
    case 2:
    case 8:
        model.LoadSplit16FrameData(index, m_nTilePosition, type);
        model.RotateTileSlots(index, m_nTilePosition);
        model.UpdateSensorValues(index, type);
        break;
    case 3:
        // The seek comes first because the start time shown below is read from the frame it has
        // loaded.
        model.SeekFrameAllCameras(index, type, 0);
        m_strRecord[0] = J("記録開始時刻　:　") + m_data.GetFrameTime().Format("%Y.%m.%d %H:%M:%S");
        SetDlgItemText(kRecordStart, m_strRecord[0]);
        break;
    case 4:
    case 9:
        // Modes 4 and 9 differ only in the last argument of the geometry setup: 1 for mode 4, 0
        // for mode 9.
        subCameras(mode == 4 ? 1 : 0, 0xFF);
        model.SeekFrameAllCameras(index, type, m_bPictureSwap);
        // When the seek leaves no frame data, the frame is decoded directly so that the screen has
        // a first picture.
        if (model.GetFrameDataSize() == 0) {
            model.DecodeFrame(index, type, m_bPictureSwap);
        }
        break;
    case 5:
    case 13:
        subCameras(0, 0xFF);
        model.SeekFrameOneCamera(index, type, m_bCurrentCameraRow);
        break;
    case 6:
        subCameras(0, 0xFF);
        model.DecodeSplit16Frames(index, m_nTilePosition, type, m_bCurrentCameraRow);
        model.RotateTileSlots(index, m_nTilePosition);
        model.UpdateSensorValues(index, type);
        break;
    case 10:
    case 11:
    case 12:
        // A camera shown by a 3D view is taken out of the scale mask. From a plain mask of 3, mode
        // 10 leaves 1 (second camera in 3D), mode 11 leaves 2 (main camera in 3D) and mode 12
        // leaves 0 (both). The conditions below set the camera of just those views.
        subCameras(0, mode == 10 ? 0xFD : mode == 11 ? 0xFE : 0xFC);
        model.SeekFrameAllCameras(index, type, m_bPictureSwap);
        if (mode != 11) {
            m_secondView.ApplyCamera(high);
        }
        if (mode != 10) {
            m_mainView.ApplyCamera(low);
        }
        break;
    case 14:
        m_data.SetScaleMask(static_cast<BYTE>(m_geometry.GetPlainCameraMask() & 0xFE));
        model.SeekFrameOneCamera(index, type, m_bCurrentCameraRow);
        if (m_bCurrentCameraRow == 1) {
            m_secondView.ApplyCamera(high);
        } else {
            m_mainView.ApplyCamera(low);
        }
        break;
    default:
        model.SeekFrameAllCameras(index, type, 0);
        break;
    }
    // Picture and sound positions are set from the same index, so both start at the same frame.
    m_currentFrame = index;
    m_audioFrame = index;
    if (IsSeparateWindowOpen()) {
        // The separate windows get a frame decoded with an empty scale mask, in place of the one
        // prepared for the main window's layout.
        m_data.SetScaleMask(0);
        model.DecodeFrame(index, type, m_bPictureSwap);
        for (CAWViewDLG* window : {m_pMainCameraWnd, m_pSubCameraWnd}) {
            if (window == nullptr) {
                continue;
            }
            // The windows take over the main window's mode as their format. This has to be done
            // for both before m_screenMode is overwritten after the loop; a mode that already says
            // separate windows is not handed on.
            if (m_screenMode != kScreenSeparateWindows) {
                window->SetFormatCode(m_screenMode);
            }
            window->ResetViewForCamera();
        }
        m_screenMode = kScreenSeparateWindows;
    }
}

// Brings a view back to its starting state for a type and lays the orientation of the flat
// geometry over it. The mesh is built last, after flip and mirror are set.
void CPexorin_MFCDlg::Reapply360(CD3DView& view, BYTE type, BYTE mode) {
    view.ResetCamera();
    view.ResetView(type);
    // Only bits 1 and 2 count, and they are a code, not two separate switches: 2 is flip and
    // mirror, 4 mirror alone, 6 flip alone, 0 neither. Mode 7 thus gives 6 and is only flipped.
    switch (mode & 6) {
    case 2:
        view.ApplyFlip(type, mode);
        view.ApplyMirror(type, mode);
        break;
    case 4:
        view.ApplyMirror(type, mode);
        break;
    case 6:
        view.ApplyFlip(type, mode);
        break;
    default:
        break;
    }
    view.BuildMesh(type);
}

// Bit i of each mask stands for tile i, counted upper left, upper right, lower left, lower right.
// On wins over off, and a bit in neither mask leaves the tile alone: enableOn 0x5 with enableOff
// 0x2 enables the left column, disables the upper right and does not touch the lower right.
void CPexorin_MFCDlg::SetTiles(BYTE enableOn, BYTE enableOff, BYTE selectOn, BYTE selectOff) {
    for (int i = 0; i < 4; ++i) {
        const BYTE bit = static_cast<BYTE>(1u << i);
        if ((enableOn & bit) != 0) {
            EnableItem(kQuadrantUpperLeft + i, true);
        } else if ((enableOff & bit) != 0) {
            EnableItem(kQuadrantUpperLeft + i, false);
        }
        if ((selectOn & bit) != 0) {
            m_tabQuadrant[static_cast<std::size_t>(i)].SetSelected(TRUE);
        } else if ((selectOff & bit) != 0) {
            m_tabQuadrant[static_cast<std::size_t>(i)].SetSelected(FALSE);
        }
    }
}

void CPexorin_MFCDlg::SelectProjectionTabs(bool globalOnly) {
    // Only the low half of the camera types is looked at, so the tabs follow the first camera's
    // type even when the second has another.
    const int chosen =
        globalOnly ? kSurroundGlobal : ProjectionTabOf(static_cast<BYTE>(m_nCameraTypes & 0x0F));
    // Relies on the five ids from kSurroundGlobal on being consecutive and in the order of
    // m_tabSurround. The VRpn tab lies outside that run and is set on its own below.
    for (int i = 0; i < 5; ++i) {
        m_tabSurround[static_cast<std::size_t>(i)].SetSelected(kSurroundGlobal + i == chosen);
        m_tabSurround[static_cast<std::size_t>(i)].DrawCurrentImage();
    }
    m_tabSurroundVrPano.SetSelected(chosen == kSurroundVrPano);
    m_tabSurroundVrPano.DrawCurrentImage();
}

// The two sets of buttons take turns: showing the surround set hides the single and split buttons
// and the right-hand tiles, and the other way round. The left-hand tiles are not touched, so
// callers that want other visibility must set it afterwards.
bool CPexorin_MFCDlg::ShowSurroundModeButtons(bool show) {
    for (int id : {kSurroundGlobal, kSurroundFlat, kSurroundPano, kSurroundSwitch, kSurroundRing,
                   kSurroundDome, kSurroundVrPano}) {
        ShowItem(id, show);
    }
    for (int id : {kSingle, kSplit16, kQuadrantUpperRight, kQuadrantLowerRight}) {
        ShowItem(id, !show);
    }
    return true;
}

void CPexorin_MFCDlg::SetTooltip(int id, const char* text) {
    if (CWnd* item = GetDlgItem(id)) {
        // The control's old entry is removed before the new one is added, so repeated calls
        // replace the text instead of piling up entries.
        m_tooltip.DelTool(item);
        m_tooltip.AddTool(item, J(text));
    }
}

void CPexorin_MFCDlg::SetTileTooltips(const char* const texts[4]) {
    for (int i = 0; i < 4; ++i) {
        SetTooltip(kQuadrantUpperLeft + i, texts[i]);
    }
}

bool CPexorin_MFCDlg::SetCameraMoveTooltips() {
    // The texts name the camera of the small picture.
    static const char* const kCamera1[4] = {"カメラ1移動(左上)", "カメラ1移動(右上)", "カメラ1移動(左下)",
                                            "カメラ1移動(右下)"};
    static const char* const kCamera2[4] = {"カメラ2移動(左上)", "カメラ2移動(右上)", "カメラ2移動(左下)",
                                            "カメラ2移動(右下)"};
    SetTileTooltips(m_bCurrentCameraRow != 0 ? kCamera1 : kCamera2);
    // Set after the four move texts, since it replaces one of them: the tile of the corner where
    // the small picture already sits offers the swap instead. Corner 3 is the lower right, and the
    // mask keeps the id within the four tiles.
    SetTooltip(kQuadrantUpperLeft + (m_nSubPictureCorner & 3), "カメラ1⇔2表示切替");
    return true;
}

bool CPexorin_MFCDlg::SetCameraShowTooltips() {
    static const char* const kTexts[4] = {"カメラ1表示", "カメラ2表示", "カメラ3表示", "カメラ4表示"};
    SetTileTooltips(kTexts);
    return true;
}

bool CPexorin_MFCDlg::SetCameraShowTooltipsCrossed() {
    // Cameras 2 and 3 change places against SetCameraShowTooltips, so the left column reads camera
    // 1 and camera 2. Those are the two tiles left when the surround buttons hide the right
    // column.
    static const char* const kTexts[4] = {"カメラ1表示", "カメラ3表示", "カメラ2表示", "カメラ4表示"};
    SetTileTooltips(kTexts);
    return true;
}
