#include "app/commands/play_modes.h"

#include <gtest/gtest.h>
#include <string>

namespace play_modes_test {

using namespace playmode;

constexpr BYTE kForwardModes[] = {kForwardHalf, kForward, kFast2, kFast4, kFast8, kFast16};
constexpr BYTE kReverseModes[] = {kReverseHalf, kReverse, kRewind2, kRewind4, kRewind8, kRewind16};

// Periods in ms at 10, 15, 30 and 60 frames a second, by speed (x0.5, x1, x2, x4, x8, x16).
struct PeriodRow {
    BYTE forward;
    BYTE reverse;
    UINT at10, at15, at30, at60;
    UINT timeLapse;
};

constexpr PeriodRow kPeriods[] = {
    {kForwardHalf, kReverseHalf, 200, 133, 66, 33, 2000},
    {kForward, kReverse, 100, 66, 33, 16, 1000},
    {kFast2, kRewind2, 50, 33, 16, 8, 500},
    {kFast4, kRewind4, 25, 16, 8, 4, 250},
    {kFast8, kRewind8, 12, 8, 4, 2, 125},
    // 63, not 62.5: x16 at 30 frames a second is 2 ms.
    {kFast16, kRewind16, 6, 4, 2, 1, 63},
};

TEST(PlayModes, PeriodsByModeRateAndUnit) {
    for (const PeriodRow& row : kPeriods) {
        for (BYTE mode : {row.forward, row.reverse}) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(mode));
            EXPECT_EQ(FramePeriodMs(mode, 10, 1), row.at10);
            EXPECT_EQ(FramePeriodMs(mode, 15, 1), row.at15);
            EXPECT_EQ(FramePeriodMs(mode, 30, 1), row.at30);
            EXPECT_EQ(FramePeriodMs(mode, 60, 1), row.at60);
            // Time-lapse recordings take the plain period whatever their rate.
            for (WORD unit : {WORD{60}, WORD{3600}}) {
                for (BYTE rate : {BYTE{1}, BYTE{10}, BYTE{30}}) {
                    EXPECT_EQ(FramePeriodMs(mode, rate, unit), row.timeLapse);
                }
            }
        }
    }
}

TEST(PlayModes, PeriodsNeverDivideByZeroNorFallToZero) {
    // A rate of 0 counts as one frame a second.
    EXPECT_EQ(FramePeriodMs(kForward, 0, 1), 1000u);
    EXPECT_EQ(FramePeriodMs(kFast16, 0, 1), 63u);
    // Above 63 frames a second x16 would be 0 ms.
    EXPECT_EQ(FramePeriodMs(kFast16, 64, 1), 1u);
    EXPECT_EQ(FramePeriodMs(kRewind16, 255, 1), 1u);
    EXPECT_EQ(FramePeriodMs(kForward, 255, 1), 3u);
    // Stopped has no period.
    EXPECT_EQ(FramePeriodMs(kStopped, 30, 1), 0u);
}

// Repaint divisors of JPEG recordings counted per second, at 10, 15, 30, 60 and 0 frames a second.
struct DivisorRow {
    BYTE forward;
    BYTE reverse;
    UINT at10, at15, at30, at60, at0;
};

constexpr DivisorRow kDivisors[] = {
    {kForwardHalf, kReverseHalf, 1, 1, 1, 1, 1},
    {kForward, kReverse, 1, 1, 1, 1, 1},
    // x2 at 10 frames a second: 2 / 3 = 0, so every frame.
    {kFast2, kRewind2, 1, 1, 2, 2, 1},
    {kFast4, kRewind4, 1, 2, 4, 4, 1},
    {kFast8, kRewind8, 2, 4, 8, 8, 1},
    // x16: every 16th frame at 30 frames a second, every 5th at 10 (16 / 3).
    {kFast16, kRewind16, 5, 8, 16, 16, 1},
};

TEST(PlayModes, RepaintDivisorKeepsJpegRecordingsNearThirtyRepaintsASecond) {
    for (const DivisorRow& row : kDivisors) {
        for (BYTE mode : {row.forward, row.reverse}) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(mode));
            EXPECT_EQ(RepaintDivisor(mode, 10, 1, 1, false), row.at10);
            EXPECT_EQ(RepaintDivisor(mode, 15, 1, 1, false), row.at15);
            EXPECT_EQ(RepaintDivisor(mode, 30, 1, 1, false), row.at30);
            EXPECT_EQ(RepaintDivisor(mode, 60, 1, 1, false), row.at60);
            EXPECT_EQ(RepaintDivisor(mode, 0, 1, 1, false), row.at0);
            // Decoded video, time-lapse recordings and continuous logs repaint every frame.
            EXPECT_EQ(RepaintDivisor(mode, 30, 1, 2, false), 1u);
            EXPECT_EQ(RepaintDivisor(mode, 10, 1, 3, false), 1u);
            EXPECT_EQ(RepaintDivisor(mode, 30, 60, 1, false), 1u);
            EXPECT_EQ(RepaintDivisor(mode, 30, 1, 1, true), 1u);
        }
    }
}

TEST(PlayModes, TextsCallbacksAndSteps) {
    for (BYTE mode : kForwardModes) {
        EXPECT_EQ(TimerProcOf(mode, false), FrameTimerProc::Forward) << int(mode);
    }
    for (BYTE mode : kReverseModes) {
        EXPECT_EQ(TimerProcOf(mode, true), FrameTimerProc::Reverse) << int(mode);
    }
    // Only x1 forward follows the sound.
    EXPECT_EQ(TimerProcOf(kForward, true), FrameTimerProc::PlayWithSound);
    EXPECT_EQ(TimerProcOf(kForwardHalf, true), FrameTimerProc::Forward);
    EXPECT_EQ(TimerProcOf(kStopped, true), FrameTimerProc::None);
    EXPECT_EQ(TimerProcOf(7, false), FrameTimerProc::None);

    EXPECT_STREQ(SpeedTextOf(kReverseHalf), "x0.5");
    EXPECT_STREQ(SpeedTextOf(kRewind16), "x16");
    EXPECT_STREQ(SpeedTextOf(kStopped), "");

    // Five presses of fast forward from x1: x2, x4, x8, x16, x2.
    BYTE mode = kForward;
    std::string seen;
    for (int i = 0; i < 5; ++i) {
        mode = NextFastForwardMode(mode);
        seen += std::string(SpeedTextOf(mode)) + " ";
    }
    EXPECT_EQ(seen, "x2 x4 x8 x16 x2 ");
    EXPECT_EQ(NextFastForwardMode(kRewind8), kFast2);
    EXPECT_EQ(NextRewindMode(kRewind16), kRewind2);
    EXPECT_EQ(NextRewindMode(kFast4), kRewind2);
    EXPECT_EQ(NextReverseMode(kReverse), kReverseHalf);
    EXPECT_EQ(NextReverseMode(kReverseHalf), kReverse);
    EXPECT_EQ(NextReverseMode(kFast16), kReverse);
}

TEST(PlayModes, StepKindByScreenMode) {
    const struct {
        BYTE mode;
        StepKind kind;
    } rows[] = {
        {1, StepKind::AllCameras},       {2, StepKind::Split16},    {3, StepKind::OneCamera},
        {4, StepKind::AllCamerasFront},  {5, StepKind::OneCamera},  {6, StepKind::Split16Camera},
        {7, StepKind::AllCameras},       {8, StepKind::Split16},    {9, StepKind::AllCamerasFront},
        {12, StepKind::AllCamerasFront}, {13, StepKind::OneCamera}, {14, StepKind::OneCamera},
        {15, StepKind::AllCameras},      {16, StepKind::Separate},  {0, StepKind::AllCameras},
        {200, StepKind::AllCameras},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(StepKindOf(row.mode), row.kind) << int(row.mode);
    }
}

} // namespace play_modes_test
