// The items of the first card-based family's combos (UTF-8, index 0 first), and how a combo shows
// a list or the placeholder "---" of a setting that does not apply.
#pragma once

#include "platform/core/types.h"
#include "settings/cfg_controls.h"

#include <array>
#include <string>
#include <vector>

namespace cfg_items {

inline const std::vector<std::string> kOnOff = {"ON", "OFF"};
inline const std::vector<std::string> kEnabledDisabled = {"有効", "無効"};
inline const std::vector<std::string> kMethods = {"常時録画", "イベント記録", "常時＋イベント"};
inline const std::vector<std::string> kStarts = {"電源に連動", "録画ボタンに連動"};
inline const std::vector<std::string> kFourQualities = {"4K [Lo]", "16K", "32K", "64K [Hi]"};
inline const std::vector<std::string> kThreeQualities = {"16K [Lo]", "32K", "64K [Hi]"};
inline const std::vector<std::string> kNormalRates = {"30コマ/秒", "15コマ/秒", "10コマ/秒",
                                                      "5コマ/秒",  "1コマ/秒",  "2コマ/分",
                                                      "1コマ/分",  "12コマ/時", "6コマ/時"};
inline const std::vector<std::string> kBrightness = {"標準設定", "屋内重視設定"};
inline const std::vector<std::string> kEventRates = {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒",
                                                     "1コマ/秒"};
inline const std::vector<std::string> kEventTimes = {"10,10 [20秒]", "12,8 [20秒]",  "15,5 [20秒]",
                                                     "18,12 [30秒]", "20,10 [30秒]", "25,5 [30秒]"};
inline const std::vector<std::string> kTriggers = {"マルチトリガ", "シングルトリガ",
                                                   "クロックキャンセルトリガ"};
inline const std::vector<std::string> kExtensions = {"なし", "1分", "10分", "15分"};
inline const std::vector<std::string> kHistoryTimes = {"24時間", "168時間", "480時間"};
inline const std::vector<std::string> kPulses = {"自動検出",     "2パルス/回転",  "4パルス/回転",
                                                 "8パルス/回転", "16パルス/回転", "20パルス/回転",
                                                 "25パルス/回転"};
inline constexpr std::array<BYTE, 7> kPulseCounts = {1, 2, 4, 8, 16, 20, 25};
inline const std::string kPlaceholder = "---";

} // namespace cfg_items

// Shows a list: the kept choice is selected, or the first item where the list is shorter.
void SetCfgComboList(CfgComboState& combo, const std::vector<std::string>& items, bool enabled = true);
// "---" alone, selected and disabled with its label; the choice is kept for when it applies again.
void SetCfgComboPlaceholder(CfgComboState& combo);
