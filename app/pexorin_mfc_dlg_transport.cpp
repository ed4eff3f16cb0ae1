// The main window's transport: the seven commands with their play modes, the pause and stop steps
// that every change of data or view begins with, the wait for a running frame step, the sound
// output's ready notice, and the frame timer that the commands start and stop.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/core/app_messages.h"
#include "platform/core/status.h"
#include "platform/ui/prompt_service.h"
#include "views/aw_view_dlg.h"

#include <QAbstractButton>
#include <QApplication>

using namespace mainwnd;

void CPexorin_MFCDlg::OnBnClickedPlay() {
    RunTransport(TransportCommand::Play);
}

void CPexorin_MFCDlg::OnBnClickedFastForward() {
    RunTransport(TransportCommand::FastForward);
}

void CPexorin_MFCDlg::OnBnClickedNextFrame() {
    RunTransport(TransportCommand::NextFrame);
}

void CPexorin_MFCDlg::OnBnClickedReversePlay() {
    RunTransport(TransportCommand::ReversePlay);
}

void CPexorin_MFCDlg::OnBnClickedPrevFrame() {
    RunTransport(TransportCommand::PrevFrame);
}

void CPexorin_MFCDlg::OnBnClickedRewind() {
    RunTransport(TransportCommand::Rewind);
}

void CPexorin_MFCDlg::OnBnClickedStop() {
    RunTransport(TransportCommand::Stop);
}

TransportInput CPexorin_MFCDlg::TransportSnapshot() {
    TransportInput in;
    in.playMode = m_playMode;
    in.replayState = m_nReplayState;
    in.soundReady = m_format.hasAudio && PlaybackModel().AudioEnabled();
    in.continuousLogScreen = m_screenMode == 3;
    in.currentFrame = m_currentFrame;
    in.frameCount = m_format.frameCount;
    return in;
}

void CPexorin_MFCDlg::RunTransport(TransportCommand command) {
    if (!m_bPlayListActive) {
        return;
    }
    IPlaybackModel& model = PlaybackModel();
    TransportDecision d = DecideTransport(command, TransportSnapshot());
    if (d.holds) {
        return;
    }
    if (d.stopsTimer) {
        // Whatever the clock did before it stopped (it may have ended the recording itself) is
        // what the command decides on.
        if (!KillFrameTimer() || !WaitFrameStepIdle()) {
            return;
        }
        d = DecideTransport(command, TransportSnapshot());
    }
    if ((d.audio & audiostep::kStart) != 0 && !model.AudioStart()) {
        // An output that cannot start would never post its ready notice: play without sound.
        TransportInput silent = TransportSnapshot();
        silent.soundReady = false;
        if (!KillFrameTimer()) {
            return;
        }
        d = DecideTransport(command, silent);
    }
    if (!d.stopsTimer) {
        m_nReplayState = d.replayState;
        if (d.speedText != nullptr) {
            SetSpeedText(d.speedText);
        }
        return;
    }

    if ((d.audio & audiostep::kSilence) != 0) {
        model.AudioSilence();
    }
    // A press the way a play or step went when it stopped at frames the card could not give, from
    // where it stopped: the user was told of them, and they are passed to the first frame after
    // them that can be shown. When none can, the press ends there and says so again: nothing else
    // would answer it.
    const int direction = d.frameStep != 0                     ? d.frameStep
                          : d.timer == FrameTimerProc::Reverse ? -1
                          : d.timer != FrameTimerProc::None    ? 1
                                                               : 0;
    const bool passTold =
        direction != 0 && direction == m_toldUnreadableDirection && m_currentFrame == m_toldUnreadableFrame;
    if (direction != 0) {
        m_toldUnreadableDirection = 0;
    }
    bool passed = false;
    bool readFailed = false;
    if (passTold) {
        m_playMode = playmode::kStopped;
        passed = PassToldUnreadable(direction);
        model.AudioQueueFrame(m_currentFrame);
        if (!passed) {
            // Still at the frame the user was told the card cannot go on from.
            NoteToldUnreadable(m_currentFrame, direction);
            m_seekPending = 1;
            readFailed = true;
            d.timer = FrameTimerProc::None;
            d.playMode = playmode::kStopped;
            d.audio &= static_cast<BYTE>(~audiostep::kResume);
            d.speedText = "";
        }
    }
    if (d.frameStep != 0) {
        m_playMode = playmode::kStopped;
        SetSpeedText("");
        const DWORD shown = m_currentFrame;
        DWORD index = shown;
        model.TakeFrameReadFailure();
        // The frame shown stays when the card could not give the next one. A pass over frames told
        // unreadable is the step itself.
        if (!passTold) {
            readFailed = !(d.frameStep > 0 ? StepToNextFrame(index) : StepToPreviousFrame(index));
        }
        m_currentFrame = readFailed ? shown : index;
        if (readFailed && !passTold) {
            m_seekPending = 1;
            NoteToldUnreadable(shown, d.frameStep);
        }
    }
    if ((d.audio & audiostep::kRestartAtFrame) != 0) {
        model.AudioSilence();
        model.AudioQueueFrame(m_currentFrame);
        model.AudioStart();
    }
    if (d.soundFrameToCurrent) {
        m_audioFrame = m_currentFrame.load();
    }
    m_playMode = d.playMode;
    m_nReplayState = d.replayState;
    const char* text = d.speedText;
    if (d.timer != FrameTimerProc::None && !StartFrameTimer(d.timer)) {
        // A clock that does not run does not play: nothing may say it does.
        m_playMode = playmode::kStopped;
        text = "";
    } else if ((d.audio & audiostep::kResume) != 0) {
        model.AudioResume();
    }
    if (text != nullptr) {
        SetSpeedText(text);
    }
    if (d.showFullQuality) {
        ShowFullQuality();
    }
    if (d.frameStep != 0 || passTold) {
        Invalidate(FALSE);
    }
    if (readFailed) {
        ShowReadFailedMessage();
    }
}

bool CPexorin_MFCDlg::StepToNextFrame(DWORD& index) {
    IPlaybackModel& model = PlaybackModel();
    const BYTE type = m_nListType;
    const BYTE p = m_nTilePosition;
    ++index;
    switch (m_screenMode) {
    case 2:
    case 8:
        if (m_seekPending.exchange(0) != 0) {
            model.SeekFrameSplit16(index, p, type, 1);
        } else {
            model.StepFrameSplit16(index, p, type, 1);
        }
        // The tiles stay where they were when the card could not give the entering frame.
        if (model.TakeFrameReadFailure()) {
            return false;
        }
        model.RotateTileSlots(index, p);
        break;
    case 3:
    case 5:
    case 13:
    case 14:
        model.StepFrameOneCamera(index, type, m_bCurrentCameraRow);
        break;
    case 4:
    case 9:
    case 10:
    case 11:
    case 12:
        model.StepFrameAllCameras(index, type, m_bPictureSwap);
        break;
    case 6:
        if (m_seekPending.exchange(0) != 0) {
            model.SeekFrameSplit16Camera(index, p, type, 1, m_bCurrentCameraRow);
        } else {
            model.StepFrameSplit16Camera(index, p, type, 1, m_bCurrentCameraRow);
        }
        if (model.TakeFrameReadFailure()) {
            return false;
        }
        model.RotateTileSlots(index, p);
        break;
    case 16:
        if (IsSeparateWindowOpen()) {
            if (SeparateWindowFormat() == 1) {
                model.SeekFrameAllCameras(index, type, 0);
            } else {
                model.StepFrameAllCameras(index, type, 0);
            }
            InvalidateSeparateWindows();
        }
        break;
    default:
        if (m_seekPending.exchange(0) != 0) {
            model.SeekFrameAllCameras(index, type, 0);
        } else {
            model.StepFrameAllCameras(index, type, 0);
        }
        break;
    }
    return !model.TakeFrameReadFailure();
}

bool CPexorin_MFCDlg::StepToPreviousFrame(DWORD& index) {
    IPlaybackModel& model = PlaybackModel();
    const BYTE type = m_nListType;
    const BYTE p = m_nTilePosition;
    --index;
    switch (m_screenMode) {
    case 2:
    case 8:
        model.StepFrameSplit16(index, p, type, 0);
        m_seekPending = 1;
        // The tiles stay where they were when the card could not give the entering frame.
        if (model.TakeFrameReadFailure()) {
            return false;
        }
        model.RotateTileSlots(index, p);
        break;
    case 3:
    case 5:
    case 13:
    case 14:
        model.SeekFrameOneCamera(index, type, m_bCurrentCameraRow);
        break;
    case 4:
    case 9:
    case 10:
    case 11:
    case 12:
        model.SeekFrameAllCameras(index, type, m_bPictureSwap);
        break;
    case 6:
        model.SeekFrameSplit16Camera(index, p, type, 0, m_bCurrentCameraRow);
        m_seekPending = 1;
        if (model.TakeFrameReadFailure()) {
            return false;
        }
        model.RotateTileSlots(index, p);
        break;
    case 7:
        model.SeekFrameAllCameras(index, type, 0);
        m_seekPending = 1;
        break;
    case 16:
        if (IsSeparateWindowOpen()) {
            model.SeekFrameAllCameras(index, type, 0);
            InvalidateSeparateWindows();
        }
        break;
    default:
        model.SeekFrameAllCameras(index, type, 0);
        break;
    }
    return !model.TakeFrameReadFailure();
}

void CPexorin_MFCDlg::ShowFullQuality() {
    IPlaybackModel& model = PlaybackModel();
    const BYTE type = m_nListType;
    const bool timeLapse = m_format.rateUnit != 1 || m_format.subRateUnit != 1;
    DWORD index = m_currentFrame;
    switch (m_screenMode) {
    case 4:
    case 9:
    case 10:
    case 11:
    case 12:
        if (m_needsRedecode != 0 || timeLapse) {
            model.SeekFrameAllCameras(index, type, m_bPictureSwap);
            m_needsRedecode = 0;
        }
        break;
    case 5:
    case 13:
    case 14:
        if (m_needsRedecode != 0 || timeLapse) {
            model.SeekFrameOneCamera(index, type, m_bCurrentCameraRow);
            m_needsRedecode = 0;
        }
        break;
    case 6:
        if (m_needsRedecode != 0) {
            model.DecodeSplit16Frames(index, m_nTilePosition, type, m_bCurrentCameraRow);
            model.RotateTileSlots(index, m_nTilePosition);
            model.UpdateSensorValues(index, type);
            m_needsRedecode = 0;
        }
        break;
    case 16:
        InvalidateSeparateWindows();
        break;
    default:
        break;
    }
    Invalidate(FALSE);
}

bool CPexorin_MFCDlg::PausePlayback() {
    if (!m_bPlayListActive) {
        return true;
    }
    SetSpeedText("");
    // A press of play that waits for the sound output must not start playback behind the dialog or
    // window that paused it.
    const bool waiting = m_nReplayState == replay::kWaiting;
    if (m_playMode == playmode::kStopped && !waiting && m_frameTimerId == 0) {
        return true;
    }
    if (!KillFrameTimer()) {
        return false;
    }
    IPlaybackModel& model = PlaybackModel();
    model.AudioSilence();
    model.AudioQueueFrame(m_currentFrame);
    model.AudioStart();
    m_audioFrame = m_currentFrame.load();
    m_playMode = playmode::kStopped;
    if (waiting) {
        m_nReplayState = replay::kNone;
    }
    return WaitFrameStepIdle();
}

bool CPexorin_MFCDlg::StopStep(bool focus, bool withSoundFrame) {
    const bool playing = m_playMode != playmode::kStopped;
    if (!KillFrameTimer()) {
        return false;
    }
    IPlaybackModel& model = PlaybackModel();
    model.AudioSilence();
    model.AudioQueueFrame(m_currentFrame);
    model.AudioStart();
    if (focus && playing) {
        FocusTransportButton(356);
    }
    if (withSoundFrame) {
        m_audioFrame = m_currentFrame.load();
    }
    m_playMode = playmode::kStopped;
    if (m_nReplayState == replay::kWaiting) {
        m_nReplayState = replay::kNone;
    }
    SetSpeedText("");
    return WaitFrameStepIdle();
}

bool CPexorin_MFCDlg::WaitFrameStepIdle() {
    // A step holds the step lock for its whole tick and never waits for this thread, so taking the
    // lock returns as soon as a running step has ended. A step held up by a stalled card or share
    // is waited for only so long: the command then gives up rather than touch what the step reads.
    std::unique_lock lock(m_stepLock, std::defer_lock);
    if (!lock.try_lock_for(m_stepWaitBound)) {
        ReportStalledStep();
        return false;
    }
    return true;
}

std::unique_lock<std::recursive_timed_mutex> CPexorin_MFCDlg::LockStepWhilePlaying() {
    // A command that lets playback go on changes what the next step reads between two steps. A
    // step held up by a stalled card or share is waited for only as long as a stopping command
    // would wait; the command then says so and changes nothing, and playback goes on once the
    // read returns.
    std::unique_lock lock(m_stepLock, std::defer_lock);
    if (!lock.try_lock_for(m_stepWaitBound)) {
        ShowStalledStepMessage();
    }
    return lock;
}

void CPexorin_MFCDlg::ReportStalledStep() {
    // The clock is stopped already; nothing may say that it plays.
    m_playMode = playmode::kStopped;
    SetSpeedText("");
    ShowStalledStepMessage();
}

void CPexorin_MFCDlg::ShowStalledStepMessage() {
    MessageBox(CString::FromUtf8("データの読み込みが応答しないため、操作を中止しました。\n"
                                 "SDカードやネットワークの接続を確認してから、もう一度操作してください。"),
               CString::FromUtf8("エラー"), MB_OK | MB_ICONWARNING);
}

void CPexorin_MFCDlg::FocusTransportButton(UINT command) {
    // The detached windows' commands 570 to 576 in the order of the play menu's 350 to 356, and
    // the play menu's own.
    int button = kPause;
    switch (command >= 570 && command <= 576 ? command - 570 + 350 : command) {
    case 350:
        button = kPlay;
        break;
    case 351:
        button = kFastForward;
        break;
    case 352:
        button = kNextFrame;
        break;
    case 353:
        button = kReverse;
        break;
    case 354:
        button = kPreviousFrame;
        break;
    case 355:
        button = kFastReverse;
        break;
    case 356:
    default:
        break;
    }
    if (CWnd* item = GetDlgItem(button)) {
        item->SetFocus();
    }
}

void CPexorin_MFCDlg::SetSpeedText(const char* text) {
    m_strSpeedRate = text;
    SetDlgItemText(kSpeedRateText, m_strSpeedRate);
}

bool CPexorin_MFCDlg::StartFrameTimer(FrameTimerProc proc) {
    std::function<void()> tick;
    switch (proc) {
    case FrameTimerProc::Forward:
        tick = [this] { FrameTimerForwardProc(); };
        break;
    case FrameTimerProc::Reverse:
        tick = [this] { FrameTimerReverseProc(); };
        break;
    case FrameTimerProc::PlayWithSound:
        tick = [this] { FrameTimerPlayWithSoundProc(); };
        break;
    case FrameTimerProc::None:
        return false;
    }
    if (!KillFrameTimer()) {
        return false;
    }
    // A failed read that a jump met before is no reason for the first tick to stop.
    PlaybackModel().TakeFrameReadFailure();
    const UINT period = FramePeriodMs(m_playMode, m_format.frameRate, m_format.rateUnit);
    if (++m_nTimerSerial == 0) {
        ++m_nTimerSerial;
    }
    // Set before the first tick, which may end playback and clear it.
    m_frameTimerId = m_nTimerSerial;
    m_pictureFrame = m_currentFrame;
    m_nTimerPeriod = period;
    m_frameClockStart = std::chrono::steady_clock::now();
    m_framePeriodsStepped = 0;
    if (period == 0 || !m_frameTimer.Start(period, std::move(tick), TIME_PERIODIC)) {
        m_frameTimerId = 0;
        return false;
    }
    // The period is not written again here: the timer's thread reads it from its first tick.
    m_timerProc = proc;
    return true;
}

INT_PTR CPexorin_MFCDlg::RunWithDataSetLent(CDialog& dialog) {
    // Given back also when a command fault leaves the dialog by an exception.
    struct Lent {
        CPexorin_MFCDlg& window;
        ~Lent() {
            window.m_bDataSetLent = false;
            window.Invalidate(FALSE);
            // The decoder finished indexing while the data set was lent: the graph takes it now.
            if (window.m_bGraphCompleteDeferred) {
                window.m_bGraphCompleteDeferred = false;
                ::PostMessage(window.m_hWnd, kMsgGraphSamplesComplete, 0, 0);
            }
        }
    } lent{*this};
    m_bDataSetLent = true;
    return dialog.DoModal();
}

bool CPexorin_MFCDlg::KillFrameTimer() {
    // Also a timer whose callback has stopped it: the kill returns once that callback has ended,
    // so nothing it still does can meet what the command does next; a callback that has not ended
    // within the step-wait bound is left to end by itself, and the command gives up.
    const bool ended = m_frameTimer.Kill(m_stepWaitBound);
    m_frameTimerId = 0;
    if (!ended) {
        ReportStalledStep();
    }
    return ended;
}

LRESULT CPexorin_MFCDlg::OnAudioStreamEnd(WPARAM, LPARAM) {
    // A notice of an output that has been closed since belongs to no recording.
    if (!m_bPlayListActive) {
        return 0;
    }
    m_audioFrame = m_audioFrame + 1;
    switch (m_nReplayState) {
    case replay::kPrimedAfterOpen:
    case replay::kPrimedAfterJump:
        m_nReplayState = replay::kNone;
        break;
    case replay::kWaiting:
        m_nReplayState = replay::kNone;
        if (m_playMode == playmode::kStopped || m_playMode == playmode::kForward) {
            OnBnClickedPlay();
        }
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CPexorin_MFCDlg::OnFrameStepped(WPARAM wParam, LPARAM) {
    m_repaintPosted = false;
    if (!m_bPlayListActive) {
        return 0;
    }
    if (wParam != 0) {
        InvalidateSeparateWindows();
    }
    InvalidateStepAreas();
    return 0;
}

LRESULT CPexorin_MFCDlg::OnPlaybackEnded(WPARAM readFailed, LPARAM) {
    if (!m_bPlayListActive) {
        return 0;
    }
    // A command may have started playback again since the clock stopped.
    if (m_playMode == playmode::kStopped && m_frameTimerId == 0) {
        SetSpeedText("");
        if (!IsButtonHeld()) {
            FocusTransportButton(356);
        }
    }
    Invalidate(FALSE);
    if (readFailed != 0) {
        ShowReadFailedMessage();
    }
    return 0;
}

void CPexorin_MFCDlg::ShowReadFailedMessage() {
    ShowErrorBox(CString::FromUtf8(StatusText(SysStatus::Other)), MB_ICONWARNING);
}

bool CPexorin_MFCDlg::IsButtonHeld() const {
    // A button that loses the focus while it is held lets the press go: its click never comes. The
    // user's press on a transport button while playback ends must start what the button says.
    const auto* button = qobject_cast<const QAbstractButton*>(QApplication::focusWidget());
    return (button != nullptr && button->isDown()) || QGuiApplication::mouseButtons() != Qt::NoButton;
}

bool CPexorin_MFCDlg::IsSeparateWindowOpen() const {
    return m_pMainCameraWnd != nullptr || m_pSubCameraWnd != nullptr;
}

BYTE CPexorin_MFCDlg::SeparateWindowFormat() const {
    if (m_pMainCameraWnd != nullptr) {
        return m_pMainCameraWnd->GetFormatCode();
    }
    return m_pSubCameraWnd != nullptr ? m_pSubCameraWnd->GetFormatCode() : 0;
}

void CPexorin_MFCDlg::InvalidateSeparateWindows() {
    for (CAWViewDLG* window : {m_pMainCameraWnd, m_pSubCameraWnd}) {
        if (window != nullptr) {
            window->Repaint();
        }
    }
}
