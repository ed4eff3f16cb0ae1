// The older model group's settings dialog (CDRCfgDLG) as numbers and texts: its six models, the
// combo lists and how a frame rate or an event time moves from one list to another, the setting
// and sensitivity words that CSetIni::ApplyDialogFlags decodes, and the bytes of the config
// folder's sdid.ini. Kept apart from the window so that the tables are tested on their own.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Model entries of the dialog: 0 VT-05, 1 VT-06, 2 VT-07, 3 VT-08 (the old models), 4 VT-13,
// 5 VT-14 (the new models); 80 a card without set.ini and sound folders (VT-06 or VT-07); 37 none.
constexpr int kDrEntryVT05 = 0;
constexpr int kDrEntryVT06 = 1;
constexpr int kDrEntryVT07 = 2;
constexpr int kDrEntryVT08 = 3;
constexpr int kDrEntryVT13 = 4;
constexpr int kDrEntryVT14 = 5;
constexpr int kDrEntryCombined = 80;
constexpr int kDrEntryNone = 37;

struct DrModelRow {
    int entry;
    int modelNumber;
    const char* name;
    DWORD maskBit;
};

// The six models in the order the model combo offers them (a view of the model table).
std::span<const DrModelRow> DrModelRows();
// The name of an entry's model (80: "VT-06/07"); null for any other entry.
const char* DrModelName(int entry);
int DrModelNumberOfEntry(int entry);
// The entry of a set.ini model code (CODEID): 0..5, 80 for the combined code, -1 for another.
int DrEntryOfModelCode(std::int32_t code);
inline bool IsDrOldEntry(int entry) {
    return entry >= kDrEntryVT05 && entry <= kDrEntryVT08;
}
inline bool IsDrNewEntry(int entry) {
    return entry == kDrEntryVT13 || entry == kDrEntryVT14;
}

// Recording methods (items of 20800).
constexpr int kDrMethodContinuous = 0;
constexpr int kDrMethodEvent = 1;
constexpr int kDrMethodBoth = 2;

// The combo texts (UTF-8).
namespace dr_items {
inline const std::vector<std::string> kMethodsOld = {"常時録画", "イベント記録", "常時＋イベント"};
inline const std::vector<std::string> kMethodsNew = {"常時録画", "イベント記録"};
inline const std::vector<std::string> kSizesOld = {"320x240", "640x480"};
inline const std::vector<std::string> kSizesNew = {"640x480", "1280x960"};
inline const std::vector<std::string> kQualities = {"低画質", "高画質"};
inline const std::vector<std::string> kOverwrite = {"ON", "OFF"};
inline const std::vector<std::string> kHistoryTimes = {"約24時間", "約168時間", "約480時間"};
inline const std::vector<std::string> kParkingRates = {"1コマ/秒", "2コマ/秒",  "3コマ/秒",
                                                       "5コマ/秒", "10コマ/秒", "15コマ/秒"};
inline const std::vector<std::string> kPulses = {"自動検出",     "2パルス/回転",  "4パルス/回転",
                                                 "8パルス/回転", "16パルス/回転", "20パルス/回転",
                                                 "25パルス/回転"};
inline const std::string kPlaceholder = "---";
inline const std::string kNotSet = "未設定";
} // namespace dr_items

// The frame rates a model group offers for a recording method and image-size item, a subsequence
// of the full list 1, 5, 10, 15, 30 frames per second.
std::vector<std::string> DrFrameRateItems(bool newModel, int method, int sizeItem);
// The index in the full list of a frame-rate item of a method's list.
inline int DrFullFrameRate(int item, int method) {
    return item + (method == kDrMethodContinuous ? 0 : 2);
}
// The item that stands for a full-list index in the list of DrFrameRateItems: the nearest rate
// the list offers (above 15 frames per second where 30 is missing, 10 below it).
int DrFitFrameRate(int fullIndex, bool newModel, int method, int sizeItem);

// The event times: the three of 20 seconds, or all five with the two of 30 seconds.
std::vector<std::string> DrEventTimeItems(bool withLongTimes);
// The item of a stored pre- and post-event time pair; -1 for a pair none of the five.
int DrEventTimeItem(int before, int after);

// The full-list index of a stored PRERECINT1 (1, 5, 10, 15, 30); -1 for another rate.
int DrFrameRateOfInterval(int interval);
// The parking item of PARKFPS (1, 2, 3, 5, 10, 15); -1 for another rate.
int DrParkingItemOfRate(int rate);
// The pulse item of a pulse count per wheel turn (2, 4, 8, 16, 20, 25 give 1..6; anything else
// "自動検出", 0).
int DrPulseItemOfCount(int pulses);

// The setting word of the dialog, field by field (items of the combos, checks as "off" bits).
struct DrSettingWord {
    int method = 0;    // bits 0-1
    int size = 0;      // bits 2-3
    int frameRate = 0; // bits 4-6: index in the full list
    int quality = 0;   // bit 7
    int overwrite = 0; // bit 8
    int eventTime = 0; // bits 9-11
    bool noAudio = false;
    bool noBeep = false;
    bool noParking = false;
    int parkingRate = 0; // bits 15-17
    bool noAngle = false;
    int history = 0; // bits 19-20
    bool noCardFormat = false;
    int pulses = 0; // bits 22-24: VT-08 pulse item + 1

    DWORD Pack() const;
};
// Field values of a packed word.
DWORD DrWordField(DWORD word, int firstBit, int bits);
DWORD DrWithField(DWORD word, int firstBit, int bits, DWORD value);

// The sensitivity word: bits 0-3 the overall position - 1, then X, Y, Z.
WORD DrSensitivityWord(int overall, int x, int y, int z);

// The number of characters of a code-page-932 text, a double-byte character counting as one.
int DrCharacterCount(const CString& text);
// sdid.ini as the save writes it: a UTF-8 byte-order mark, "sdid=" and the ID in UTF-8, no line
// end.
std::string DrSdidIniBytes(const CString& cardId);
// The ID of the last "sdid=" line of an sdid.ini, with or without the byte-order mark, converted to
// the program's code page; nothing when no line names one.
std::optional<CString> DrCardIdOfSdidIni(std::string_view bytes);
