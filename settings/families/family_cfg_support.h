// What the NS, JX, SC and RK settings dialogs share beside the frame: the frame codes of a stored
// frame rate, the seconds of an event's frame counts, list helpers on the panel, the exchange of
// a list whose stored value it may not be able to show, and the clearing of the extra recording
// area that the NS and RK cards keep below their log area.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/families/cfg_panel.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class CFormatBlock;
class ILoadedSource;

namespace family_cfg {

inline const std::string kDash = "---";
inline const std::vector<std::string> kOnOff = {"ON", "OFF"};
inline const std::vector<std::string> kEnabledDisabled = {"有効", "無効"};
inline const std::vector<std::string> kMethods = {"常時録画", "イベント記録", "常時＋イベント"};
inline const std::vector<std::string> kHistoryTimes = {"24時間", "168時間", "480時間"};
inline const std::vector<std::string> kHistoryRates = {"1コマ/秒", "2コマ/秒"};
inline const std::vector<std::string> kVoltages = {"11.6V", "11.8V", "12.0V", "12.2V",
                                                   "23.6V", "23.8V", "24.0V", "24.2V"};
// The event times of the JX and RK lists: the seconds before and after an event [in all].
inline const std::vector<std::string> kEventTimes = {
    "10,10 [20秒]", "12,8 [20秒]",  "15,5 [20秒]",  "18,12 [30秒]", "20,10 [30秒]", "20,20 [40秒]",
    "25,15 [40秒]", "30,10 [40秒]", "30,20 [50秒]", "25,25 [50秒]", "30,30 [60秒]"};
// The frame-code texts, code 0 to 8.
inline const std::vector<std::string> kFrameCodeTexts = {"30コマ/秒", "15コマ/秒", "10コマ/秒",
                                                         "5コマ/秒",  "1コマ/秒",  "2コマ/分",
                                                         "1コマ/分",  "12コマ/時", "6コマ/時"};
// The detection voltages in hundredths of a volt, in the order of kVoltages.
inline constexpr WORD kVoltageHundredths[8] = {1160, 1180, 1200, 1220, 2360, 2380, 2400, 2420};

// The recording word's angle-detection bit (JX and MC); it decides no area of the card.
inline constexpr DWORD kAngleDetectBit = 1u << 28;

inline CString J(const std::string& utf8) {
    return CString::FromUtf8(utf8);
}

// The frame code of a stored rate: per second 0 (30 or more) to 4 (below 5), per minute 5 or 6,
// per hour 7 or 8; a unit other than 2 and 3 counts per second.
int FrameCode(BYTE unit, WORD count);
// Seconds of a frame count at a rate; the count itself when the rate is 0.
int SecondsOf(WORD count, WORD rate);
// The index of a detection voltage in kVoltages; 0 for a voltage the list does not hold.
int VoltageIndex(WORD hundredths);
// A sensitivity level the single rows cannot show (above 9) stands as the middle one, 5.
int CappedSensitivity(int level);

// A list that applies, enabled with its labels, or the single item "---" disabled with them.
void FillOn(CCfgPanel& panel, int combo, const std::vector<std::string>& items,
            std::initializer_list<int> labels);
void Dash(CCfgPanel& panel, int combo, std::initializer_list<int> labels);
void EnableAll(CCfgPanel& panel, std::initializer_list<int> ids, bool on);
void ShowAll(CCfgPanel& panel, std::initializer_list<int> ids, bool on);

// Data exchange of a list that may not show its member's value: a list reduced to "---" or one
// whose member lies outside its items shows no choice of the member's, and reading it back keeps
// the member as it was, so that a stored value the list cannot show is written back unchanged.
void ExchangeKept(CCfgPanel& panel, bool save, int combo, int& member);

// The controls' enabled states, so that a handler that may only disable controls can put back
// any that its rebuild enabled.
class CEnabledStates {
public:
    CEnabledStates(const CCfgPanel& panel, std::initializer_list<int> ids);
    // Disables every control that was disabled when the states were taken.
    void NoneEnabledSince(CCfgPanel& panel) const;

private:
    std::vector<std::pair<int, bool>> m_states;
};

// The extra recording area of an NS or RK card given up with its recordings: the sectors first to
// last (the values of the settings before the save, else of the applied ones) are zeroed through
// the progress dialog's zero-fill job, with the card's drive behind data's source path. A range
// that does not lie inside the recorder's partition between its block sets is refused with a
// message and nothing zeroed, and so is a write-protected card. ask shows a message. False when the
// save must stop: a refused range or card, a cancelled or failed job (a failure is told).
using AskFn = std::function<int(const char* text, const char* title, UINT type)>;
bool ClearExtraRecordingArea(ILoadedSource& data, const SystemRoots& roots, const CFormatBlock& before,
                             const CFormatBlock& applied, HWND owner, const AskFn& ask);
// The range check alone: the extra area's sectors (both 0: none) on a card whose block sets start
// at first and end at last, N sub-blocks and M further sets each.
enum class ExtraAreaRange { none, valid, invalid };
ExtraAreaRange CheckExtraArea(DWORD start, DWORD end, DWORD first, DWORD last, BYTE subBlocks, BYTE extraSets,
                              std::uint64_t diskSectors);

} // namespace family_cfg

