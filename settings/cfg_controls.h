// The controls of the first card-based family's recording-settings dialog as plain values: what
// each combo holds and shows, the sensitivity sliders, the checks and the edits, loaded from a
// settings image and packed back into the setting words that the image's apply operation takes.
// The dialog draws these values into its window and reads the user's choices back into them.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <array>
#include <string>
#include <vector>

class CFormatBlock;

// The combos of the dialog (the model combo is the dialog's own), with their control ids.
enum class CfgCombo {
    method,      // 20800 録画方法
    start,       // 20801 常時録画開始方法
    quality,     // 20802 画質設定
    power,       // 20816 電源ボタン
    gSensor,     // 20818 Gセンサ記録
    normalRate,  // 20804 常時録画コマ数
    brightness,  // 20803 カメラ明るさ設定
    eventRate,   // 20806 イベント記録コマ数
    eventTime,   // 20807 イベント記録時間
    trigger,     // 20808 外部トリガ設定
    extension,   // 20809 録画延長時間
    audio,       // 20810 音声記録
    owNormal,    // 20812 常時録画 overwrite
    owEvent,     // 20813 イベント記録 overwrite
    owHistory,   // 20814 履歴記録 overwrite
    historyTime, // 20805 履歴記録時間
    beep,        // 20815 ビープ音
    pulse,       // 20859 車速パルス設定
};
constexpr int kCfgComboCount = 18;

// The control id of a combo; its label's id is 500 lower.
int CfgComboControlId(CfgCombo combo);
constexpr int kCfgLabelOffset = 500;

// One combo: its items (UTF-8), the shown selection, and the choice kept while the combo stands
// for a setting that does not apply (then it holds only "---", selected and disabled).
struct CfgComboState {
    std::vector<std::string> items;
    int sel = 0;
    int choice = 0;
    bool enabled = true;
    bool labelEnabled = true;
    bool shown = true;
    bool placeholder = false;
};

// Sensitivity modes.
constexpr BYTE kSensitivityNone = 0;
constexpr BYTE kSensitivityIndividual = 1;
constexpr BYTE kSensitivityEasy = 2;

// Slider indexes: overall (20780), shock (20781), start and braking (20782), steering (20783).
constexpr int kSliderOverall = 0;

struct CfgControls {
    std::array<CfgComboState, kCfgComboCount> combos;
    // Positions 1..9 of the four sliders and whether each is enabled.
    std::array<int, 4> sensitivity{5, 5, 5, 5};
    std::array<bool, 4> sliderEnabled{};
    BYTE sensitivityMode = kSensitivityNone;
    bool easyMode = false;
    bool easyModeEnabled = true;
    bool angleDetection = false;
    bool angleDetectionEnabled = true;
    bool aux = false;
    bool auxShown = false;
    bool dateTimeEnabled = true;
    bool editsEnabled = true;
    CString cardId;
    CString password;
    // The stored pulse count when it is none of the listed choices, else 0.
    BYTE customPulseCount = 0;

    CfgComboState& operator[](CfgCombo c) { return combos[static_cast<int>(c)]; }
    const CfgComboState& operator[](CfgCombo c) const { return combos[static_cast<int>(c)]; }
    // The index a combo contributes to the packed words: 0 while it shows "---".
    int Index(CfgCombo c) const { return (*this)[c].sel; }
};

// Fills every control from the image for the model number (the dialog's, or the image's when the
// dialog has none): the values, which controls the model offers, the recording lists of the
// recording method and the sensitivity part. Models outside the family get their controls
// disabled. Side files are the dialog's.
void LoadCfgControls(const CFormatBlock& image, int modelNumber, CfgControls& controls);

// The recording lists that follow the recording method (normal start and rate, event rate and
// time, the two overwrites), with their kept choices, and the event time items that follow the
// quality.
void FillRecordingLists(CfgControls& controls, int modelNumber);
// Enables the sliders by G-sensor recording and easy mode, and sets the sensitivity mode.
void UpdateSensitivityPart(CfgControls& controls, int modelNumber);

// Setting word 1 and word 2 of the controls for a model entry; defaultWord stands in for the
// fields the model does not show. False, with the words untouched, for an entry outside the family.
bool PackCfgSettingWords(const CfgControls& controls, int modelEntry, DWORD defaultWord, DWORD& word1,
                         DWORD& word2);
// The sensitivity word (mode in bits 0-3, the three values above it); 0 without G-sensor
// recording or for a model without sensitivity settings.
WORD PackCfgSensitivityWord(const CfgControls& controls, int modelEntry);

// The factory settings of a model entry: every combo's choice from the entry's default word
// (returned in defaultWord), sliders at 5, angle detection and AUX off, easy mode on exactly with
// G-sensor recording; then the dependent lists and the sensitivity part as after a change. False,
// with nothing changed, for an entry outside the family.
bool ApplyCfgDefaults(CfgControls& controls, int modelEntry, int modelNumber, DWORD& defaultWord);

// Whether a model number belongs to this dialog's family.
bool IsCfgFamilyModel(int modelNumber);
