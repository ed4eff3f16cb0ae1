// Ids of the main window's controls that the view commands' plans name (the same numbers as the
// window's template), with the groups the rules show, hide and select together.
#pragma once

#include <array>

namespace viewcmd::ids {

constexpr int kPicture = 1010;     // the flat picture
constexpr int kMainView = 1011;    // the main 3D view
constexpr int kSidePane = 1062;    // the side pane's placeholder
constexpr int kSecondView = 1063;  // the second 3D view / second picture
constexpr int kSecondFrame = 1064; // its frame
constexpr int kNightMode = 1185;
constexpr int kNightModeSecond = 1189;
constexpr int kSingle = 3000;
constexpr int kSplit16 = 3001;
constexpr int kTile0 = 3010;
constexpr int kTile1 = 3011;
constexpr int kTile2 = 3012;
constexpr int kTile3 = 3013;
constexpr int kGlobal = 3020;
constexpr int kFlat = 3021;
constexpr int kPano = 3022;
constexpr int kRing = 3023;
constexpr int kDome = 3024;
constexpr int kSwitch = 3025;
constexpr int kWideFisheye = 3030;
constexpr int kWideFlat = 3031;
constexpr int kWideDual = 3032;
constexpr int kWideVr = 3033;
constexpr int kVrPano = 3034;
constexpr int kFastReverse = 4010;
constexpr int kReverse = 4012;
constexpr int kFastForward = 4016;
constexpr int kDisplayMode = 8001;
constexpr int kStillConvert = 8002;
constexpr int kPrint = 8003;
constexpr int kMovieConvert = 8004;
constexpr int kBackup = 8005;
constexpr int kReport = 8007;
constexpr int kSeparateWindow = 8016;
constexpr int kFileList = 1080;
constexpr int kPlayList = 1090;
constexpr int kTriggerList = 1100;

constexpr std::array<int, 4> kTiles{kTile0, kTile1, kTile2, kTile3};
// The surround row without the single/multi switch, in the order the window shows them.
constexpr std::array<int, 6> kSurroundRow{kGlobal, kFlat, kPano, kRing, kDome, kVrPano};
constexpr std::array<int, 3> kFastButtons{kFastForward, kFastReverse, kReverse};

} // namespace viewcmd::ids
