/*
 * Works out what a transport command does to playback, as a pure function of TransportInput.
 * DecideTransport measures the position against both ends of the recording and builds the decision
 * for the command; Play has its own function because the replay handshake and the sound output
 * steer it. Most other commands start from Common, which silences the sound and kills the timer,
 * and then add a mode, a timer or a frame step.
 */
#include "app/commands/transport_rules.h"

namespace {

using namespace playmode;

// Keeps mode and handshake and leaves the timer alone. Play also uses it as a base for the two
// primed states, clearing holds but keeping stopsTimer false.
TransportDecision Holding(const TransportInput& in) {
    TransportDecision d;
    d.holds = true;
    d.stopsTimer = false;
    d.playMode = in.playMode;
    d.replayState = in.replayState;
    return d;
}

// The handshake comes first, even before the check for the last frame, but only while sound is
// ready. After that, repeated presses alternate between x1 and half speed.
TransportDecision Play(const TransportInput& in) {
    TransportDecision d;
    d.playMode = in.playMode;
    d.replayState = in.replayState;
    if (in.soundReady) {
        switch (in.replayState) {
        case replay::kPrimedAfterOpen:
            d = Holding(in);
            d.holds = false;
            d.audio = audiostep::kStart;
            d.replayState = replay::kWaiting;
            return d;
        case replay::kWaiting:
            return Holding(in);
        case replay::kPrimedAfterJump:
            d = Holding(in);
            d.holds = false;
            d.replayState = replay::kWaiting;
            return d;
        default:
            break;
        }
    }
    if (IsAtLastFrame(in.currentFrame, in.frameCount)) {
        d.playMode = kStopped;
        d.speedText = "";
        return d;
    }
    // Has to precede the sound restart below, which would otherwise catch kForward too and half
    // speed would not be reached.
    if (in.playMode == kForward) {
        d.playMode = kForwardHalf;
        d.timer = FrameTimerProc::Forward;
        d.audio = audiostep::kSilence;
        d.speedText = SpeedTextOf(kForwardHalf);
        return d;
    }
    // From any other running mode x1 is not entered directly: the mode is kStopped and the
    // handshake waits, so another Play meanwhile gets Holding. Without sound the code below starts
    // x1 at once.
    if (in.playMode != kStopped && in.soundReady) {
        // The output restarts at the current frame; x1 begins with its ready notice.
        d.audio = audiostep::kRestartAtFrame;
        d.soundFrameToCurrent = true;
        d.playMode = kStopped;
        d.replayState = replay::kWaiting;
        return d;
    }
    d.playMode = kForward;
    const bool paced = in.soundReady && !in.continuousLogScreen;
    d.timer = TimerProcOf(kForward, paced);
    d.audio = paced ? audiostep::kResume : audiostep::kSilence;
    d.speedText = SpeedTextOf(kForward);
    return d;
}

// stopsTimer keeps its default of true, so a command that returns this unchanged still kills the
// timer and silences the sound.
TransportDecision Common(const TransportInput& in) {
    TransportDecision d;
    d.playMode = in.playMode;
    d.replayState = in.replayState;
    d.audio = audiostep::kSilence;
    return d;
}

} // namespace

bool IsAtLastFrame(DWORD currentFrame, DWORD frameCount) {
    // Zero is tested first because frameCount - 1 would wrap around in the unsigned type. With 100
    // frames, 99 and anything beyond count as last.
    return frameCount == 0 || currentFrame >= frameCount - 1;
}

TransportDecision DecideTransport(TransportCommand command, const TransportInput& in) {
    const bool atLast = IsAtLastFrame(in.currentFrame, in.frameCount);
    const bool atFirst = in.frameCount == 0 || in.currentFrame == 0;
    switch (command) {
    case TransportCommand::Play:
        return Play(in);
    case TransportCommand::FastForward: {
        TransportDecision d = Common(in);
        if (atLast) {
            return d;
        }
        d.soundFrameToCurrent = true;
        d.playMode = NextFastForwardMode(in.playMode);
        d.timer = FrameTimerProc::Forward;
        d.speedText = SpeedTextOf(d.playMode);
        return d;
    }
    case TransportCommand::Rewind: {
        TransportDecision d = Common(in);
        if (atFirst) {
            return d;
        }
        d.playMode = NextRewindMode(in.playMode);
        d.timer = FrameTimerProc::Reverse;
        d.speedText = SpeedTextOf(d.playMode);
        return d;
    }
    case TransportCommand::ReversePlay: {
        TransportDecision d = Common(in);
        // At the first frame this ends in kStopped, whereas Rewind leaves the play mode as it was.
        if (atFirst) {
            d.playMode = kStopped;
            d.speedText = "";
            return d;
        }
        d.playMode = NextReverseMode(in.playMode);
        d.timer = FrameTimerProc::Reverse;
        d.speedText = SpeedTextOf(d.playMode);
        return d;
    }
    case TransportCommand::NextFrame:
    case TransportCommand::PrevFrame: {
        TransportDecision d = Common(in);
        d.playMode = kStopped;
        d.speedText = "";
        const bool next = command == TransportCommand::NextFrame;
        // At either end the command still stops playback, but no step is made and the sound is not
        // queued again.
        if (next ? atLast : atFirst) {
            return d;
        }
        d.frameStep = next ? 1 : -1;
        // Added to the silence from Common, giving 0x05.
        d.audio |= audiostep::kRestartAtFrame;
        d.soundFrameToCurrent = true;
        return d;
    }
    case TransportCommand::Stop: {
        TransportDecision d;
        d.playMode = in.playMode;
        d.replayState = in.replayState;
        d.speedText = "";
        // When already stopped, the timer, sound and picture are left alone and only the speed
        // text is set.
        if (in.playMode == kStopped) {
            d.stopsTimer = false;
            return d;
        }
        d.playMode = kStopped;
        d.audio = audiostep::kRestartAtFrame;
        d.soundFrameToCurrent = true;
        d.showFullQuality = true;
        return d;
    }
    }
    return Common(in);
}
