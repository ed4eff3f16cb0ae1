// The frame clock's three callbacks. They run on the frame timer's thread, one tick at a time, each
// under the step lock for its whole tick: they move the open recording by one frame with the
// decoder step of the screen mode, keep the sound output fed or follow it, and stop the clock at
// either end, or at the last frame read when a read of the card fails. They never touch a window:
// repaints, the speed text, the focus and the failed read's message are posted.
#include "app/pexorin_mfc_dlg.h"
#include "platform/core/window_registry.h"
#include "views/screen_modes.h"

#include <algorithm>
#include <chrono>

namespace {

// frameStepBusy is 1 for the whole tick and 0 on every way out.
class StepBusy {
public:
    explicit StepBusy(std::atomic<BYTE>& flag) : flag_(flag) { flag_ = 1; }
    ~StepBusy() { flag_ = 0; }
    StepBusy(const StepBusy&) = delete;
    StepBusy& operator=(const StepBusy&) = delete;

private:
    std::atomic<BYTE>& flag_;
};

bool IsAllCamerasFront(BYTE mode) {
    return mode == 4 || (mode >= 9 && mode <= 12);
}

} // namespace

UINT CPexorin_MFCDlg::RepaintDivisorNow() const {
    return RepaintDivisor(m_playMode, m_format.frameRate, m_format.rateUnit, m_format.videoKind,
                          (m_nListType & 0x0F) == CPlayData::kKindLog);
}

void CPexorin_MFCDlg::PostFrameStepped(bool separateWindows) {
    // One repaint waiting in the queue is enough, however fast the clock runs.
    if (separateWindows || !m_repaintPosted.exchange(true)) {
        ::PostMessage(m_hWnd, kMsgFrameStepped, separateWindows ? 1 : 0, 0);
    }
}

CPexorin_MFCDlg::StepResult CPexorin_MFCDlg::TimerDecodeStep(DWORD& index, bool forward) {
    IPlaybackModel& model = PlaybackModel();
    const BYTE type = m_nListType;
    const BYTE p = m_nTilePosition;
    const BYTE direction = forward ? 1 : 0;
    // Going back, the one-camera and all-camera kinds always seek; going forward, they seek only
    // while a seek is pending.
    const bool seek = !forward || m_seekPending != 0;
    bool done = true;
    model.TakeFrameReadFailure();
    switch (StepKindOf(m_screenMode)) {
    case StepKind::Split16:
        if (forward && m_seekPending.exchange(0) != 0) {
            model.SeekFrameSplit16(index, p, type, direction);
        } else {
            model.StepFrameSplit16(index, p, type, direction);
        }
        // A frame the card could not give leaves the tiles where they were.
        if (model.TakeFrameReadFailure()) {
            return StepResult::ReadFailed;
        }
        model.RotateTileSlots(index, p);
        return StepResult::Moved;
    case StepKind::Split16Camera:
        if (forward && m_seekPending.exchange(0) != 0) {
            model.SeekFrameSplit16Camera(index, p, type, direction, m_bCurrentCameraRow);
        } else {
            model.StepFrameSplit16Camera(index, p, type, direction, m_bCurrentCameraRow);
        }
        if (model.TakeFrameReadFailure()) {
            return StepResult::ReadFailed;
        }
        model.RotateTileSlots(index, p);
        return StepResult::Moved;
    case StepKind::OneCamera:
        done = seek ? model.SeekFrameOneCamera(index, type, m_bCurrentCameraRow)
                    : model.StepFrameOneCamera(index, type, m_bCurrentCameraRow);
        break;
    case StepKind::AllCamerasFront:
        done = seek ? model.SeekFrameAllCameras(index, type, m_bPictureSwap)
                    : model.StepFrameAllCameras(index, type, m_bPictureSwap);
        break;
    case StepKind::Separate:
        if (!IsSeparateWindowOpen()) {
            return StepResult::Moved;
        }
        [[fallthrough]];
    case StepKind::AllCameras:
        done = seek ? model.SeekFrameAllCameras(index, type, 0) : model.StepFrameAllCameras(index, type, 0);
        break;
    }
    if (model.TakeFrameReadFailure()) {
        return StepResult::ReadFailed;
    }
    // A reverse step leaves a pending seek for the next forward step.
    if (done && forward && seek) {
        m_seekPending = 0;
    }
    return done ? StepResult::Moved : StepResult::Retry;
}

void CPexorin_MFCDlg::EndPlaybackAtReadFailure(bool silence, int direction) {
    // What the decoder went through before it failed is no picture to go on from.
    m_seekPending = 1;
    m_needsRedecode = 0;
    // Told before the window hears of the stop: a press that follows goes on past the frames.
    NoteToldUnreadable(m_pictureFrame, direction);
    EndPlaybackFromTimer(m_pictureFrame, silence, true);
}

void CPexorin_MFCDlg::EndPlaybackFromTimer(DWORD index, bool silence, bool readFailed) {
    IPlaybackModel& model = PlaybackModel();
    m_currentFrame = index;
    // From inside its own callback the kill returns at once; a command that kills the timer now
    // waits until this tick has returned.
    m_frameTimer.Kill();
    m_frameTimerId = 0;
    if (silence) {
        model.AudioSilence();
    }
    model.AudioQueueFrame(index);
    m_audioFrame = index;
    // Stopped is told last: whoever sees it sees the frame and the sound where playback ended.
    m_playMode = playmode::kStopped;
    ::PostMessage(m_hWnd, kMsgPlaybackEnded, readFailed ? 1 : 0, 0);
}

UINT CPexorin_MFCDlg::FramePeriodsDue() {
    const auto period = std::chrono::milliseconds(std::max<UINT>(m_nTimerPeriod, 1));
    const auto elapsed = std::chrono::steady_clock::now() - m_frameClockStart;
    const std::uint64_t passed = static_cast<std::uint64_t>(elapsed / period);
    // A stall longer than the limit lets its frames go instead of racing through them.
    const std::uint64_t limit = std::max<std::uint64_t>(250 / period.count(), 1);
    // The clock's deadlines lie a period apart from just after the start, so each regular tick
    // finds one more period passed; the extra tick that follows an overrun finds none.
    const std::uint64_t due = passed > m_framePeriodsStepped ? passed - m_framePeriodsStepped : 0;
    m_framePeriodsStepped = passed;
    return static_cast<UINT>(std::min(due, limit));
}

void CPexorin_MFCDlg::FrameTimerForwardProc() {
    std::lock_guard lock(m_stepLock);
    StepBusy busy(m_frameStepBusy);
    // A command that stops the clock waits for this tick: it ends at the frame it is on.
    for (UINT due = FramePeriodsDue(); due > 0 && m_frameTimer.IsActive(); --due) {
        if (!ForwardOneFrame()) {
            return;
        }
    }
}

bool CPexorin_MFCDlg::ForwardOneFrame() {
    IPlaybackModel& model = PlaybackModel();
    const DWORD count = m_format.frameCount;
    if (count == 0) {
        EndPlaybackFromTimer(0, false);
        return false;
    }
    const DWORD last = count - 1;
    DWORD index = m_currentFrame + 1;
    if (index >= last) {
        index = last;
        model.AudioQueueFrame(index);
    }
    const BYTE mode = m_playMode;
    bool decode = true;
    // Fast play of decoded video decodes key frames only.
    if (m_format.videoKind != 1 && m_screenMode != kScreenContinuousLog &&
        (mode == playmode::kFast4 || mode == playmode::kFast8 || mode == playmode::kFast16)) {
        model.TakeFrameReadFailure();
        const int size = model.PrepareFastPlayFrame(index, m_nListType);
        // A frame the card cannot give is not skipped over as if it were there.
        if (model.TakeFrameReadFailure()) {
            EndPlaybackAtReadFailure(false, 1);
            return false;
        }
        if (size == 0) {
            m_currentFrame = index;
            if (m_format.rateUnit != 1) {
                PostFrameStepped(false);
            }
            if (index < last) {
                return true;
            }
            decode = false;
        } else if (size < 0) {
            m_seekPending = 1;
        }
    }
    if (decode) {
        const StepResult step = TimerDecodeStep(index, true);
        if (step == StepResult::ReadFailed) {
            // A card that failed to give this frame will not give it at the next tick either.
            EndPlaybackAtReadFailure(false, 1);
            return false;
        }
        if (step == StepResult::Retry) {
            // The same frame is tried again on the next tick.
            return false;
        }
        m_currentFrame = index;
        m_pictureFrame = index;
    }
    if (index >= last) {
        EndPlaybackFromTimer(last, false);
        return false;
    }
    model.AudioQueueFrame(index);
    if (index % RepaintDivisorNow() == 0) {
        PostFrameStepped(m_screenMode == kScreenSeparateWindows);
    }
    return true;
}

void CPexorin_MFCDlg::FrameTimerReverseProc() {
    std::lock_guard lock(m_stepLock);
    StepBusy busy(m_frameStepBusy);
    for (UINT due = FramePeriodsDue(); due > 0 && m_frameTimer.IsActive(); --due) {
        if (!ReverseOneFrame()) {
            return;
        }
    }
}

bool CPexorin_MFCDlg::ReverseOneFrame() {
    IPlaybackModel& model = PlaybackModel();
    const DWORD shown = m_currentFrame;
    DWORD index = shown;
    if (index == 0) {
        model.AudioQueueFrame(0);
    } else {
        --index;
    }
    m_currentFrame = index;
    bool decode = true;
    if (m_format.videoKind != 1 && m_screenMode != kScreenContinuousLog) {
        model.TakeFrameReadFailure();
        const int size = model.PrepareFastPlayFrame(index, m_nListType);
        m_seekPending = 1;
        // A frame the card cannot give is not skipped over as if it were there: the clock stops at
        // the picture it shows.
        if (model.TakeFrameReadFailure()) {
            EndPlaybackAtReadFailure(true, -1);
            return false;
        }
        if (size == 0 && index != 0) {
            // A frame between key frames: skipped, and the stop shows it decoded.
            if (m_format.rateUnit != 1) {
                PostFrameStepped(false);
            }
            m_needsRedecode = 1;
            return true;
        }
        if (size <= 0 && index == 0) {
            // Frame 0 itself between key frames, or without a key frame before it: nothing to decode.
            m_needsRedecode = 1;
            decode = false;
        } else if (size > 0 && static_cast<DWORD>(size) == model.GetFrameDataSize() && index != 0) {
            // The key frame on screen already.
            return true;
        }
        // A frame whose place the index does not hold yet is sought: passing it undecoded would
        // show the picture before for it, and never ask the card whether it can give it.
    }
    if (decode) {
        const StepResult step = TimerDecodeStep(index, false);
        if (step == StepResult::ReadFailed) {
            EndPlaybackAtReadFailure(true, -1);
            return false;
        }
        if (step == StepResult::Retry) {
            return false;
        }
        m_currentFrame = index;
        m_pictureFrame = index;
        model.AudioQueueFrame(index);
    }
    if (index == 0) {
        EndPlaybackFromTimer(0, true);
        return false;
    }
    if (index % RepaintDivisorNow() == 0) {
        PostFrameStepped(m_screenMode == kScreenSeparateWindows);
    }
    return true;
}

void CPexorin_MFCDlg::FrameTimerPlayWithSoundProc() {
    std::lock_guard lock(m_stepLock);
    StepBusy busy(m_frameStepBusy);
    IPlaybackModel& model = PlaybackModel();
    const DWORD count = m_format.frameCount;
    if (count == 0) {
        EndPlaybackFromTimer(0, true);
        return;
    }
    const DWORD last = count - 1;
    const DWORD next = m_currentFrame + 1;
    // The picture follows the sound: nothing moves until the output has got to the next frame.
    if (model.AudioNextFrame() < next) {
        return;
    }
    DWORD index = std::min(next, last);
    const BYTE type = m_nListType;
    const BYTE screen = m_screenMode;
    const bool catchUp = m_audioFrame > index + 3;
    bool done = true;
    bool readFailed = false;
    model.TakeFrameReadFailure();
    if (m_seekPending != 0 || screen == kScreenContinuousLog || StepKindOf(screen) == StepKind::Split16 ||
        StepKindOf(screen) == StepKind::Split16Camera) {
        const StepResult step = TimerDecodeStep(index, true);
        done = step == StepResult::Moved;
        readFailed = step == StepResult::ReadFailed;
        // What the seek decoded shows in the separate windows too.
        if (screen == kScreenSeparateWindows && IsSeparateWindowOpen()) {
            PostFrameStepped(true);
        }
    } else if (IsAllCamerasFront(screen) || screen == kScreenOneCamera ||
               screen == kScreenSurroundAlonePlain || screen == kScreenSurroundAloneProjected) {
        // The catch-up decodes every camera: a screen that shows one camera of several steps that
        // camera alone, whose picture is the only one the frame may fail on.
        const bool oneOfSeveral = !IsAllCamerasFront(screen) && m_data.GetChannelCount() != 0;
        if (catchUp && !oneOfSeveral) {
            m_needsRedecode = 1;
            done =
                model.DecodeFrameParallel(index, type,
                                          screen == kScreenOneCamera || screen == kScreenSurroundAlonePlain ||
                                                  screen == kScreenSurroundAloneProjected
                                              ? m_bCurrentCameraRow
                                              : m_bPictureSwap);
        } else {
            m_needsRedecode = 0;
            const StepResult step = TimerDecodeStep(index, true);
            done = step == StepResult::Moved;
            readFailed = step == StepResult::ReadFailed;
        }
    } else if (screen == kScreenSeparateWindows) {
        if (IsSeparateWindowOpen()) {
            if (SeparateWindowFormat() == 1 || !catchUp) {
                done = model.StepFrameAllCameras(index, type, 0);
            } else {
                m_needsRedecode = 1;
                done = model.DecodeFrameParallel(index, type, 0);
            }
            PostFrameStepped(true);
        }
    } else {
        done = model.StepFrameAllCameras(index, type, 0);
    }
    if (readFailed || model.TakeFrameReadFailure()) {
        m_pictureFrame = m_currentFrame;
        EndPlaybackAtReadFailure(true, 1);
        return;
    }
    if (!done) {
        model.AudioSilence();
        return;
    }
    m_currentFrame = index;
    if (index >= last) {
        m_needsRedecode = 0;
        EndPlaybackFromTimer(last, true);
        return;
    }
    PostFrameStepped(false);
}
