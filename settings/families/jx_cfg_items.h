// The item lists and control groups of the JX family's settings dialog, shared by its loading,
// handlers and model change.
#pragma once

#include "platform/core/types.h"
#include "settings/families/family_cfg_support.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace jx_items {

// A value into bits first.. of a packed word, and back.
inline void PutBits(DWORD& word, int first, int bits, int value) {
    const DWORD mask = ((1u << bits) - 1u) << first;
    word = (word & ~mask) | ((static_cast<DWORD>(value) << first) & mask);
}
inline int Bits(DWORD word, int first, int bits) {
    return static_cast<int>((word >> first) & ((1u << bits) - 1u));
}

inline const std::vector<std::string> kJX45Resolutions = {"低(1280x640)", "中(2048x1024)", "高(2560x1280)"};
inline const std::vector<std::string> kWideResolutions = {"低(1792x756)", "高(2560x1080)"};
using family_cfg::kEventTimes;
inline const std::vector<std::string> kConnections = {"接続する", "接続しない"};
inline const std::vector<std::string> kOffTimers = {"使用しない", "0.5時間", "1時間", "2時間",
                                                    "3時間",      "4時間",   "6時間", "12時間"};
inline const std::vector<std::string> kSettingSources = {"Corvane設定", "ディップスイッチ設定"};

// The easy mode's one level, and the single levels with their labels and value texts.
constexpr std::initializer_list<int> kEasyRow = {20404, 20410, 20780};
constexpr std::initializer_list<int> kSingleRows = {20405, 20406, 20407, 20409, 20411, 20412,
                                                    20413, 20415, 20781, 20782, 20783, 20785};
// The sudden-braking row, which JX-35 does not have.
constexpr std::initializer_list<int> kBrakeRow = {20409, 20415, 20785};
// Everything of the sensitivity group that G-sensor recording switches (the angle check stays).
constexpr std::initializer_list<int> kSensitivityGroup = {20200, 20402, 20403, 20404, 20405, 20406,
                                                          20407, 20409, 20410, 20411, 20412, 20413,
                                                          20415, 20780, 20781, 20782, 20783, 20785};

} // namespace jx_items
