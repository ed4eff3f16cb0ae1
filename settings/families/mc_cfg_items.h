// The item texts of the MC family's settings dialog (UTF-8, index 0 first), and its model groups
// by model-table entry.
#pragma once

#include <string>
#include <vector>

namespace mc_items {

inline const std::vector<std::string> kOnOff = {"ON", "OFF"};
inline const std::vector<std::string> kEnabledDisabled = {"有効", "無効"};
inline const std::vector<std::string> kMethods = {"常時録画", "イベント記録", "常時＋イベント"};
inline const std::vector<std::string> kTwoMethods = {"常時録画", "イベント記録"};
// Main and sub resolutions; the fourth generation's third item is "1536x1080".
inline const std::vector<std::string> kResolutions = {"VGA", "720P", "1440x1080", "1080P(1920x1080)"};
inline const std::vector<std::string> kResolutions1536 = {"VGA", "720P", "1536x1080", "1080P(1920x1080)"};
// The full frame-rate list; the first five are the per-second rates.
inline const std::vector<std::string> kRates = {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒",
                                                "2コマ/分",  "1コマ/分",  "12コマ/時", "6コマ/時"};
inline constexpr int kPerSecondRates = 5;
inline const std::vector<std::string> kHistoryTimes = {"24時間", "168時間", "480時間"};
inline const std::vector<std::string> kHistoryRates = {"1コマ/秒", "2コマ/秒"};
inline const std::vector<std::string> kPulses = {"自動検出",     "2パルス/回転",  "4パルス/回転",
                                                 "8パルス/回転", "16パルス/回転", "20パルス/回転",
                                                 "25パルス/回転"};
inline const std::vector<std::string> kColours = {"カラー", "白黒"};
inline const std::vector<std::string> kTwoCameras = {"広角カメラ", "周囲カメラ"};
inline const std::vector<std::string> kThreeCameras = {"広角カメラ", "周囲カメラ", "IRカメラ"};
inline const std::vector<std::string> kVolumes = {"OFF", "小", "中", "大"};
inline const std::vector<std::string> kExtensions = {"なし", "1分", "3分", "5分"};
inline const std::vector<std::string> kSplits = {"なし", "2分"};
inline const std::vector<std::string> kSpeeds = {"0km/h以上",  "10km/h以上", "20km/h以上",
                                                 "30km/h以上", "40km/h以上", "50km/h以上",
                                                 "60km/h以上", "70km/h以上", "80km/h以上"};
inline const std::vector<std::string> kLevels = {"レベル1", "レベル2", "レベル3", "レベル4"};
inline const std::vector<std::string> kVoltages = {"11.6V", "11.8V", "12.0V", "12.2V",
                                                   "23.6V", "23.8V", "24.0V", "24.2V"};
inline const std::string kPlaceholder = "---";

// The item of a pulse count none of the listed choices gives.
inline std::string PulseCountText(int count) {
    return std::to_string(count) + "パルス/回転";
}
// The frame-rate text of an index; every rate from "1コマ/秒" on records events at one a second.
inline const std::string& EventRateText(int index) {
    return kRates[static_cast<std::size_t>(index < 0 ? 0 : index > 4 ? 4 : index)];
}
// The items of a list from index first to index last of a full list.
inline std::vector<std::string> Slice(const std::vector<std::string>& items, int first, int last) {
    std::vector<std::string> part;
    for (int i = first < 0 ? 0 : first; i <= last && i < static_cast<int>(items.size()); ++i) {
        part.push_back(items[static_cast<std::size_t>(i)]);
    }
    return part;
}

} // namespace mc_items

// The MC models by model-table entry.
namespace mc_models {

inline bool IsFirstGeneration(int entry) {
    return entry >= 4 && entry <= 6;
}
inline bool IsWlm(int entry) {
    return entry == 12 || entry == 19;
}
inline bool IsSecondGeneration(int entry) {
    return entry >= 13 && entry <= 16;
}
inline bool IsThirdGeneration(int entry) {
    return entry >= 25 && entry <= 28;
}
inline bool IsFourthGeneration(int entry) {
    return entry == 31 || entry == 32;
}
inline bool IsMcEntry(int entry) {
    return IsFirstGeneration(entry) || IsWlm(entry) || IsSecondGeneration(entry) ||
           IsThirdGeneration(entry) || IsFourthGeneration(entry);
}
// Every MC model but the first generation.
inline bool IsLaterGeneration(int entry) {
    return IsMcEntry(entry) && !IsFirstGeneration(entry);
}
inline bool IsFourAxis(int entry) {
    return IsThirdGeneration(entry) || IsFourthGeneration(entry);
}
// VT-19, VT-27 and VT-54 record no history.
inline bool IsWithoutHistory(int entry) {
    return entry == 4 || entry == 13 || entry == 25;
}
// VT-21, VT-30, VT-38 and VT-59 take the vehicle's speed pulses.
inline bool HasSpeedPulse(int entry) {
    return entry == 6 || entry == 16 || entry == 28 || entry == 32;
}
// The models whose history frame rate can be chosen.
inline bool HasHistoryRate(int entry) {
    return entry == 12 || entry == 14 || entry == 15 || entry == 16 || entry == 19 || entry == 26 ||
           entry == 27 || entry == 28 || entry == 31 || entry == 32;
}

} // namespace mc_models
