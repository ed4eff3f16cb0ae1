// The play modes of the main window's transport and what each one means for the frame clock: the
// timer period, the timer callback, the speed text, how often a tick repaints, and which decoder
// step a screen mode takes. Pure rules without a window, so that the transport and the callbacks
// read one table.
#pragma once

#include "platform/core/types.h"

namespace playmode {

constexpr BYTE kStopped = 0;
constexpr BYTE kForwardHalf = 1;
constexpr BYTE kForward = 2;
constexpr BYTE kFast2 = 3;
constexpr BYTE kFast4 = 4;
constexpr BYTE kFast8 = 5;
constexpr BYTE kFast16 = 6;
constexpr BYTE kReverseHalf = 16;
constexpr BYTE kReverse = 32;
constexpr BYTE kRewind2 = 48;
constexpr BYTE kRewind4 = 64;
constexpr BYTE kRewind8 = 80;
constexpr BYTE kRewind16 = 96;

} // namespace playmode

// Which of the three frame-timer callbacks drives a play mode.
enum class FrameTimerProc : BYTE {
    None,          // no timer runs
    Forward,       // every silent forward mode
    Reverse,       // reverse play and rewind
    PlayWithSound, // x1 paced by the sound output
};

struct PlayModeInfo {
    BYTE mode;
    // Period in milliseconds of a recording counted per second at one frame a second; a recording
    // counted per minute or hour takes it as it stands.
    UINT basePeriod;
    // Frames per x1 frame: 1 for the normal and half speeds, 2 to 16 for the fast ones.
    BYTE speedFactor;
    bool reverse;
    const char* speedText;
};

// The mode's row; null for a value that is not a play mode (0, stopped, has none).
const PlayModeInfo* FindPlayMode(BYTE mode);
// "x0.5", "x1", ... "x16"; empty for stopped and unknown values.
const char* SpeedTextOf(BYTE mode);
// The callback of a playing mode; x1 plays with sound only when the recording's sound output is
// ready and the screen is not the continuous-log screen (soundPaced).
FrameTimerProc TimerProcOf(BYTE mode, bool soundPaced);

// Timer period in milliseconds: the mode's base period divided by the frame rate for recordings
// counted per second (unit 1), the base period itself for time-lapse recordings (unit 60, 3600).
// A frame rate of 0 counts as 1, and the period is never below 1 ms (a rate above 63 would give 0
// at x16).
UINT FramePeriodMs(BYTE mode, BYTE frameRate, WORD rateUnit);

// Fast forward steps x2, x4, x8, x16 and then x2 again; any other mode starts at x2.
BYTE NextFastForwardMode(BYTE mode);
// Rewind likewise through rewind x2 to x16.
BYTE NextRewindMode(BYTE mode);
// Reverse play toggles reverse x1 into reverse x0.5; any other mode becomes reverse x1.
BYTE NextReverseMode(BYTE mode);

// Every how many frames a silent tick repaints: JPEG recordings (video kind 1) counted per second
// keep about 30 repaints a second at every speed (the speed factor divided by 30 / rate); decoded
// video and continuous logs repaint every frame. Never below 1.
UINT RepaintDivisor(BYTE mode, BYTE frameRate, WORD rateUnit, BYTE videoKind, bool continuousLog);

// The decoder step of a screen mode.
enum class StepKind : BYTE {
    Split16,         // 2, 8: the tile entering the 16-split
    OneCamera,       // 3, 5, 13, 14: the camera row of the single view
    AllCamerasFront, // 4, 9 to 12: every camera, the front camera flag
    Split16Camera,   // 6: the tile of one camera's 16-split
    Separate,        // 16: every camera with camera flag 0, only while a separate window is open
    AllCameras,      // 1, 7 and any other value: every camera with camera flag 0
};
StepKind StepKindOf(BYTE screenMode);
