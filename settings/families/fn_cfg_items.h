// The items of the FN settings dialog's lists (UTF-8, index 0 first) and the value tables its load
// and its setting words share. Its message boxes say what every settings dialog says
// (settings/ql_cfg_dlg_texts.h), and one message of its own.
#pragma once

#include "platform/core/types.h"

#include <array>

namespace fn_items {

inline constexpr std::array<const char*, 9> kRates = {"30コマ/秒", "15コマ/秒", "10コマ/秒",
                                                      "5コマ/秒",  "1コマ/秒",  "2コマ/分",
                                                      "1コマ/分",  "12コマ/時", "6コマ/時"};
inline constexpr int kPerSecondRates = 5;
inline constexpr std::array<const char*, 15> kEventTimes = {
    "10,10 [20秒]", "12,8 [20秒]",  "15,5 [20秒]",  "18,12 [30秒]", "20,10 [30秒]",
    "25,5 [30秒]",  "20,20 [40秒]", "25,15 [40秒]", "30,10 [40秒]", "30,20 [50秒]",
    "25,25 [50秒]", "40,10 [50秒]", "30,30 [60秒]", "40,20 [60秒]", "50,10 [60秒]"};
inline constexpr std::array<const char*, 3> kMethods = {"常時録画", "イベント記録", "常時＋イベント"};
inline constexpr std::array<const char*, 4> kResolutions = {"VGA", "720P", "1536x1080", "1080P(1920x1080)"};
// The resolution code of the setting words by resolution item.
inline constexpr std::array<DWORD, 4> kResolutionCodes = {0, 1, 5, 3};
inline constexpr std::array<const char*, 5> kCameraTypes = {
    "広角カメラ", "周囲カメラ", "IRカメラ", "ヒーター付き広角カメラ", "ヒーター付き周囲カメラ"};
// The lens code by camera-type item; items 3 and 4 have a heater.
inline constexpr std::array<DWORD, 5> kLensCodes = {0, 2, 4, 0, 2};
inline constexpr std::array<const char*, 3> kHistoryTimes = {"24時間", "168時間", "480時間"};
inline constexpr std::array<const char*, 2> kHistoryRates = {"1コマ/秒", "2コマ/秒"};
inline constexpr std::array<const char*, 2> kOnOff = {"ON", "OFF"};
inline constexpr std::array<const char*, 2> kEnabled = {"有効", "無効"};
inline constexpr std::array<const char*, 2> kSplits = {"なし", "2分"};
inline constexpr std::array<const char*, 4> kUnits = {"なし", "Wivo-1", "Wivo-2", "Telvo-1"};
inline constexpr int kUnitTelvo = 3;
inline constexpr std::array<const char*, 8> kKinds = {"なし",           "常時録画",          "イベント記録",
                                                      "常時＋イベント", "履歴記録",          "常時+履歴",
                                                      "イベント+履歴",  "常時+イベント+履歴"};
// Whether a transmission kind sends pictures: every kind but "なし" and "履歴記録".
inline constexpr bool SendsVideo(int kind) {
    return kind != 0 && kind != 4;
}
inline constexpr std::array<const char*, 2> kResponses = {"応答あり", "応答なし"};
inline constexpr std::array<const char*, 2> kRoutes = {"1st", "2nd"};
inline constexpr std::array<const char*, 3> kSendCameraItems = {"メインカメラ", "サブカメラ", "メイン+サブ"};
inline constexpr std::array<const char*, 3> kSendLimits = {"送信なし", "時間指定", "無制限"};
inline constexpr std::array<const char*, 4> kVolumes = {"OFF", "小", "中", "大"};
inline constexpr std::array<const char*, 5> kOutputs = {"OFF", "ON", "ON(左右反転)", "ON(上下反転)",
                                                        "ON(上下左右反転)"};
inline constexpr std::array<const char*, 4> kExtensions = {"なし", "1分", "3分", "5分"};
inline constexpr std::array<const char*, 8> kVoltages = {"11.6V", "11.8V", "12.0V", "12.2V",
                                                         "23.6V", "23.8V", "24.0V", "24.2V"};
// The detection voltage in units of 10 mV by voltage item.
inline constexpr std::array<WORD, 8> kVoltageValues = {1160, 1180, 1200, 1220, 2360, 2380, 2400, 2420};
inline constexpr const char* kPlaceholder = "---";

// The option words A..F that keep the choices of emptied controls, in the layout of the setting
// words w1..w6.
inline constexpr int kA = 0;
inline constexpr int kB = 1;
inline constexpr int kC = 2;
inline constexpr int kD = 3;
inline constexpr int kE = 4;
inline constexpr int kF = 5;

// The message of a save, format or delete that a red (forbidden) choice refuses.
inline constexpr const char* kRestricted = "制限により設定できない項目があります。設定を確認してください。";

} // namespace fn_items
