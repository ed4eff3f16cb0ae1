/*
 * Answers the transport's questions about a play mode from one constant table, and about a screen
 * mode from a switch. The timer callback, period, speed text and repaint rate look the mode up
 * through FindPlayMode, so a new speed needs a row there and a place in the stepping functions.
 * Nothing here keeps state; the caller holds the current mode and passes it in.
 */
#include "app/commands/play_modes.h"

#include "views/screen_modes.h"

#include <algorithm>
#include <array>

namespace {

using namespace playmode;

// The base period is 1000 ms divided by the speed, with x16 rounded up from 62.5 to 63. The array
// size is fixed at twelve, so it has to grow with each added row.
constexpr std::array<PlayModeInfo, 12> kModes{{
    {kForwardHalf, 2000, 1, false, "x0.5"},
    {kForward, 1000, 1, false, "x1"},
    {kFast2, 500, 2, false, "x2"},
    {kFast4, 250, 4, false, "x4"},
    {kFast8, 125, 8, false, "x8"},
    {kFast16, 63, 16, false, "x16"},
    {kReverseHalf, 2000, 1, true, "x0.5"},
    {kReverse, 1000, 1, true, "x1"},
    {kRewind2, 500, 2, true, "x2"},
    {kRewind4, 250, 4, true, "x4"},
    {kRewind8, 125, 8, true, "x8"},
    {kRewind16, 63, 16, true, "x16"},
}};

} // namespace

const PlayModeInfo* FindPlayMode(BYTE mode) {
    const auto it =
        std::find_if(kModes.begin(), kModes.end(), [mode](const PlayModeInfo& m) { return m.mode == mode; });
    return it != kModes.end() ? &*it : nullptr;
}

const char* SpeedTextOf(BYTE mode) {
    const PlayModeInfo* info = FindPlayMode(mode);
    return info != nullptr ? info->speedText : "";
}

FrameTimerProc TimerProcOf(BYTE mode, bool soundPaced) {
    const PlayModeInfo* info = FindPlayMode(mode);
    if (info == nullptr) {
        return FrameTimerProc::None;
    }
    if (info->reverse) {
        return FrameTimerProc::Reverse;
    }
    // Half speed and the fast modes run silently even when sound is ready.
    return mode == kForward && soundPaced ? FrameTimerProc::PlayWithSound : FrameTimerProc::Forward;
}

UINT FramePeriodMs(BYTE mode, BYTE frameRate, WORD rateUnit) {
    const PlayModeInfo* info = FindPlayMode(mode);
    if (info == nullptr) {
        return 0;
    }
    if (rateUnit != 1) {
        return info->basePeriod;
    }
    const UINT rate = std::max<UINT>(frameRate, 1);
    // Whole division: x1 at 30 frames a second gives 1000 / 30 = 33 ms, x16 gives 63 / 30 = 2 ms.
    return std::max<UINT>(info->basePeriod / rate, 1);
}

BYTE NextFastForwardMode(BYTE mode) {
    switch (mode) {
    case kFast2:
        return kFast4;
    case kFast4:
        return kFast8;
    case kFast8:
        return kFast16;
    default:
        return kFast2;
    }
}

BYTE NextRewindMode(BYTE mode) {
    switch (mode) {
    case kRewind2:
        return kRewind4;
    case kRewind4:
        return kRewind8;
    case kRewind8:
        return kRewind16;
    default:
        return kRewind2;
    }
}

BYTE NextReverseMode(BYTE mode) {
    return mode == kReverse ? kReverseHalf : kReverse;
}

UINT RepaintDivisor(BYTE mode, BYTE frameRate, WORD rateUnit, BYTE videoKind, bool continuousLog) {
    if (videoKind != 1 || rateUnit != 1 || continuousLog) {
        return 1;
    }
    const UINT rate = std::max<UINT>(frameRate, 1);
    const UINT framesPer30 = std::max<UINT>(30 / rate, 1);
    const PlayModeInfo* info = FindPlayMode(mode);
    // At x8 and 30 frames a second this is 8 / 1 = 8, so every eighth frame repaints; at 10 frames
    // a second it is 8 / 3 = 2. At x2 and 10 frames a second 2 / 3 gives 0, which the line below
    // raises to 1.
    const UINT divisor = info != nullptr ? info->speedFactor / framesPer30 : framesPer30;
    return std::max<UINT>(divisor, 1);
}

StepKind StepKindOf(BYTE screenMode) {
    switch (screenMode) {
    case kScreenJpegSplit16:
    case kScreenVideoSplit16:
        return StepKind::Split16;
    case kScreenContinuousLog:
    case kScreenOneCamera:
    case kScreenSurroundAlonePlain:
    case kScreenSurroundAloneProjected:
        return StepKind::OneCamera;
    case kScreenTwoCameras:
    case kScreenSurroundPlain:
    case kScreenSurroundOtherProjected:
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
        return StepKind::AllCamerasFront;
    case kScreenOneCameraSplit16:
        return StepKind::Split16Camera;
    case kScreenSeparateWindows:
        return StepKind::Separate;
    default:
        return StepKind::AllCameras;
    }
}
