// The item texts of the MC family's settings dialog (UTF-8, index 0 first), and its model groups
// by model-table entry.
#pragma once

#include "cardformat/recorder_models.h"
#include "settings/families/family_cfg_support.h"

#include <string>
#include <vector>

namespace mc_items {

using family_cfg::kEnabledDisabled;
using family_cfg::kMethods;
using family_cfg::kOnOff;
inline const std::vector<std::string> kTwoMethods = {"常時録画", "イベント記録"};
// Main and sub resolutions; the fourth generation's third item is "1536x1080".
inline const std::vector<std::string> kResolutions = {"VGA", "720P", "1440x1080", "1080P(1920x1080)"};
inline const std::vector<std::string> kResolutions1536 = {"VGA", "720P", "1536x1080", "1080P(1920x1080)"};
// The full frame-rate list; the first five are the per-second rates.
inline const std::vector<std::string> kRates = {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒",
                                                "2コマ/分",  "1コマ/分",  "12コマ/時", "6コマ/時"};
inline constexpr int kPerSecondRates = 5;
using family_cfg::kHistoryRates;
using family_cfg::kHistoryTimes;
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
using family_cfg::kVoltages;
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

// The MC models by the settings dialogs' entry: lookups into the model table.
namespace mc_models {

// The row of an MC-family entry; null for any other entry.
inline const RecorderModel* McRow(int entry) {
    const RecorderModel* model = FindRecorderModelByDialogEntry(entry);
    return model != nullptr && model->cfgFamily == CfgFamily::mc ? model : nullptr;
}
inline bool IsGeneration(int entry, BYTE generation) {
    return McGenerationOfDialogEntry(entry) == generation;
}
inline bool IsFirstGeneration(int entry) {
    return IsGeneration(entry, 1);
}
inline bool IsWlm(int entry) {
    const RecorderModel* model = McRow(entry);
    return model != nullptr && model->series == ModelSeries::WLM;
}
inline bool IsSecondGeneration(int entry) {
    return IsGeneration(entry, 2);
}
inline bool IsThirdGeneration(int entry) {
    return IsGeneration(entry, 3);
}
inline bool IsFourthGeneration(int entry) {
    return IsGeneration(entry, 4);
}
inline bool IsMcEntry(int entry) {
    return McRow(entry) != nullptr;
}
// Every MC model but the first generation.
inline bool IsLaterGeneration(int entry) {
    return IsMcEntry(entry) && !IsFirstGeneration(entry);
}
inline bool IsFourAxis(int entry) {
    return IsThirdGeneration(entry) || IsFourthGeneration(entry);
}
// The MC models that record no history (VT-19, VT-27 and VT-54).
inline bool IsWithoutHistory(int entry) {
    const RecorderModel* model = McRow(entry);
    return model != nullptr &&
           (model->backupHistory == BackupHistory::off || model->backupHistory == BackupHistory::offAtFirst);
}
// VT-21, VT-30, VT-38 and VT-59 take the vehicle's speed pulses.
inline bool HasSpeedPulse(int entry) {
    const RecorderModel* model = McRow(entry);
    return model != nullptr && model->mcSpeedPulse;
}
// The models whose history frame rate can be chosen: the later ones that record a history.
inline bool HasHistoryRate(int entry) {
    return IsLaterGeneration(entry) && !IsWithoutHistory(entry);
}

} // namespace mc_models
