// The screen modes of the main window's video area: how the area is arranged and which decoder
// step every frame takes (StepKindOf). The layout, tile and projection rules, the window, the
// separate camera windows and the converters compare and set them by these names. No command sets
// 15 or any other value; such a value steps every camera like kScreenJpeg.
#pragma once

#include "platform/core/types.h"

// One picture of a recording whose frames are JPEG pictures (video kind 1), and its 16-split.
constexpr BYTE kScreenJpeg = 1;
constexpr BYTE kScreenJpegSplit16 = 2;
// Continuous playback of a continuous-log set.
constexpr BYTE kScreenContinuousLog = 3;
// Both cameras of a two-camera recording: the front camera large, the other small in a corner.
constexpr BYTE kScreenTwoCameras = 4;
// One camera of a two-camera recording, or the picture of a decoded-video recording of video
// kind 2; and the 16-split of that camera.
constexpr BYTE kScreenOneCamera = 5;
constexpr BYTE kScreenOneCameraSplit16 = 6;
// One picture of a decoded-video recording of video kind 3, and its 16-split.
constexpr BYTE kScreenVideo = 7;
constexpr BYTE kScreenVideoSplit16 = 8;
// Surround separate screens: the front camera in the main picture area, the other in the second
// picture area. 9 + 2 when the front camera is projected + 1 when the other is.
constexpr BYTE kScreenSurroundPlain = 9;
constexpr BYTE kScreenSurroundOtherProjected = 10;
constexpr BYTE kScreenSurroundFrontProjected = 11;
constexpr BYTE kScreenSurroundBothProjected = 12;
// One surround camera alone, plain or projected.
constexpr BYTE kScreenSurroundAlonePlain = 13;
constexpr BYTE kScreenSurroundAloneProjected = 14;
// Separate camera windows.
constexpr BYTE kScreenSeparateWindows = 16;
