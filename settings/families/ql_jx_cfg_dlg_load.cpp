// CQLJXCfgDLG: loading the controls from the working copy of the card's settings image for the
// dialog's model, the lists that follow from them, the lamp-display file and the memory words.
#include "cardformat/format_block.h"
#include "loading/card_config_files.h"
#include "loading/raw_card_data.h"
#include "playback/loaded_source.h"
#include "records/rec_settings.h"
#include "settings/families/family_cfg_support.h"
#include "settings/families/jx_cfg_items.h"
#include "settings/families/ql_jx_cfg_dlg.h"

#include <array>
#include <cstdlib>
#include <sstream>

using namespace family_cfg;
using namespace jx_items;
using R = CRecSettings;
using F = FormatField;

namespace {

constexpr std::array<int, 17> kJxCombos = {20850, 20851, 20852, 20807, 20810, 20805, 20811, 20812, 20813,
                                           20814, 20815, 20948, 20817, 20818, 20860, 20861, 20862};

// The event time of the seconds before and after an event; 0 for a pair the list does not hold.
int EventTimeIndex(int before, int after) {
    // The position in the table plus one is the index in the event-time list, so the order must
    // not change. For example, 20 seconds before and 20 after is the fifth pair and gives 5, which
    // EventCode later packs as code 6.
    struct Pair {
        int before;
        int after;
    };
    static constexpr std::array<Pair, 10> kPairs = {
        {{12, 8}, {15, 5}, {18, 12}, {20, 10}, {20, 20}, {25, 15}, {30, 10}, {30, 20}, {25, 25}, {30, 30}}};
    for (std::size_t i = 0; i < kPairs.size(); ++i) {
        if (kPairs[i].before == before && kPairs[i].after == after) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

} // namespace

// The order matters: LoadFields and LoadBatteryGroup set the members, LoadModelLayout then
// overrides some of them for the model, and LoadSensitivities works from the resulting
// m_nGSensorRec. The rate and event lists need m_nRecMode, and LoadLampFile needs the lamp group
// already laid out.
BOOL CQLJXCfgDLG::LoadControls() {
    for (int id : kJxCombos) {
        m_panel.Fill(id, {});
    }
    FillModelList();
    const int model = ControlModelNumber();
    LoadFields(model);
    LoadBatteryGroup();
    LoadModelLayout(model);
    LoadSensitivities(model);

    m_panel.Fill(kIdcRecMode, kMethods);
    m_panel.Fill(kIdcMultiBattery, kConnections);
    m_panel.Fill(kIdcAudioRec, kOnOff);
    m_panel.Fill(kIdcBeep, kOnOff);
    m_panel.Fill(kIdcGSensorRec, kEnabledDisabled);
    FillRateList();
    FillOn(m_panel, kIdcOverwriteHistory, kOnOff, {20312});
    FillOn(m_panel, kIdcHistoryRecTime, kHistoryTimes, {20304});
    FillOn(m_panel, kIdcHistoryFrameRate, kHistoryRates, {20309});
    FillEventTimes();
    // The shock trackbar is missing here because its range depends on the model and is set by
    // ThreeRowLayout or FourRowLayout.
    for (int id : {kIdcTrackbarAll, kIdcTrackbarStart, kIdcTrackbarHandle, kIdcTrackbarBrake}) {
        m_panel.SetRange(id, 1, 9);
    }
    SetTrackbarTexts();

    LoadCardModelText();
    LoadDateTime();
    LoadLampFile();
    FinishLoad();

    // The memory words: the recording and camera words once in the dialog's life, the others at
    // every loading. The recording-method handler reads bits 14-17 back as the event-time list's
    // index, so they hold the index the card's event time showed as, not its code.
    if (m_dwMemRecording == 0) {
        // For 20 seconds before and after, the packed word holds code 6 in bits 14-17. The mask
        // clears it and index 5 goes in, as the handler expects.
        m_dwMemRecording =
            (m_words.recording & ~(0xFu << 14)) | (static_cast<DWORD>(m_nEventRecTime & 0xF) << 14);
    }
    // Zero works as the mark for "not taken yet" in both words, because PackRecordWords sets bits
    // 22 and 27 of the recording word and bit 0 of the camera word in each word it packs.
    if (m_dwMemCamera == 0) {
        m_dwMemCamera = m_words.camera;
    }
    m_dwMemGSensor = m_words.gSensor;
    m_byMemBattery = m_words.battery;
    // Same layout as ParkLampGroup, so ConvertWithinFamily can unpack either one.
    if (model == 64) {
        m_byMemLamp = static_cast<BYTE>((m_bLampSetting != 0 ? 1 : 0) | (m_nLampDisplay << 1));
    }
    if (m_pData != nullptr && m_pData->GetRawCard().HasNewerRecordings() == 0) {
        m_panel.Enable(kIdcBackup, false);
    }
    return TRUE;
}

// Turns the stored fields into list indexes. In several two-item lists index 0 is the "on" or
// "enabled" side, so those tests look reversed: a set option bit 0x100 gives m_nGSensorRec 0,
// which is recording enabled.
void CQLJXCfgDLG::LoadFields(int model) {
    const CRecSettings& rec = m_image.GetRecSettings();
    const BYTE kinds = rec.GetByte(R::kRecordingKinds);
    m_nRecMode = kinds == 1 ? 0 : kinds == 2 ? 1 : 2;
    const BYTE size = rec.GetByte(R::kContinuousSize);
    // These sizes share one resolution whose place depends on the model: the sole one for JX-35,
    // the third item for JX-45 and the second for the others. ResolutionCode maps the index back
    // by model, to 4, 15 and 4.
    if (size == 10 || size == 11 || size == 16) {
        m_nResolution = model == 35 ? 0 : model == 45 ? 2 : 1;
    } else {
        // Size 21 gives index 2 even for a wide model whose list has two items. ResolutionCode
        // then writes 15, so the stored size is kept.
        m_nResolution = size == 20 ? 1 : size == 21 ? 2 : 0;
    }
    m_nFrameRate = FrameCode(rec.GetByte(R::kContinuousRateUnit), rec.GetWord(R::kContinuousFrameRate));
    const int before = SecondsOf(rec.GetWord(R::kPreEventFrameCount), rec.GetWord(R::kEventFrameRate));
    const int after = SecondsOf(rec.GetWord(R::kPostEventFrameCount), rec.GetWord(R::kPostEventFrameRate));
    // Ten seconds before the event gives index 0 whatever follows it, and so does a pair missing
    // from the table.
    m_nEventRecTime = before == 10 ? 0 : EventTimeIndex(before, after);
    m_nAudioRec = rec.GetByte(R::kAudio) == 1 ? 0 : 1;
    const BYTE period = m_image.GetRecordablePeriodClass();
    m_nHistoryRecTime = period == 1 || period == 5 ? 1 : period == 2 || period == 6 ? 2 : 0;
    m_nHistoryFrameRate =
        m_image.GetValue(F::logRateUnit) == 0 && m_image.GetValue(F::logRateCount) == 1 ? 1 : 0;
    // The low two bits alone decide, and the value 2 is index 0; the higher bits are ignored in
    // all three overwrite fields.
    m_nOverwriteNormal = (rec.GetByte(R::kContinuousOverwrite) & 3) == 2 ? 0 : 1;
    m_nOverwriteEvent = (rec.GetByte(R::kEventOverwrite) & 3) == 2 ? 0 : 1;
    m_nOverwriteHistory = (rec.GetByte(R::kHistoryOverwrite) & 3) == 2 ? 0 : 1;
    m_nBeep = rec.GetByte(R::kBeep) == 0 ? 1 : 0;
    m_nGSensorRec = (rec.GetWord(R::kOptionBits) & 0x100) != 0 ? 0 : 1;
    m_strSdCardId = m_image.GetText101();
    m_strPassword = m_image.GetValue(F::passwordFlag) != 0 ? m_image.GetPasswordText() : CString();
}

// Bit 0 of the byte says whether the connection is used. If it is clear, the stored timer and
// source are not looked at and both lists are dashed.
void CQLJXCfgDLG::LoadBatteryGroup() {
    if ((m_image.GetRecSettings().GetByte(R::kByte52) & 0x01) != 0) {
        m_nMultiBattery = 0;
        // Seven stored values map to indexes 1 to 7 and any other to 0, so the index fits the
        // three bits PackBatteryByte gives it.
        switch (m_image.GetValue(F::option152)) {
        case 30:
            m_nOffTimer = 1;
            break;
        case 60:
            m_nOffTimer = 2;
            break;
        case 120:
            m_nOffTimer = 3;
            break;
        case 180:
            m_nOffTimer = 4;
            break;
        case 240:
            m_nOffTimer = 5;
            break;
        case 360:
            m_nOffTimer = 6;
            break;
        case 720:
            m_nOffTimer = 7;
            break;
        default:
            m_nOffTimer = 0;
            break;
        }
        m_nSettingInUse = m_image.GetValue(F::option154) != 0 ? 1 : 0;
        FillBatteryLists();
        return;
    }
    m_nMultiBattery = 1;
    m_nOffTimer = 0;
    m_nSettingInUse = 0;
    Dash(m_panel, kIdcOffTimer, {20645});
    Dash(m_panel, kIdcSettingInUse, {20646});
}

void CQLJXCfgDLG::FillBatteryLists() {
    FillOn(m_panel, kIdcOffTimer, kOffTimers, {20645});
    FillOn(m_panel, kIdcSettingInUse, kSettingSources, {20646});
}

// Starts from the state without a lamp display, which JX-64 then undoes. It runs after the fields
// and the battery group because it overrides m_nGSensorRec and tests m_nMultiBattery.
void CQLJXCfgDLG::LoadModelLayout(int model) {
    m_strBeepLabel = J("ビープ音");
    EnableAll(m_panel, {kIdcLampGroup, kIdcLampSetting, kIdcLampDisplay}, false);
    m_panel.Fill(kIdcLampDisplay, {kDash, "ON", "OFF"});
    switch (model) {
    case 35:
        ThreeRowLayout();
        ShowAll(m_panel, {20508, kIdcResolution}, false);
        break;
    case 45:
        FourRowLayout();
        FillResolutionList(kEntryJX45);
        break;
    case 49:
        FourRowLayout();
        FillResolutionList(kEntryJX49);
        break;
    case 60:
        FourRowLayout();
        FillResolutionList(kEntryGNT60);
        // GNT-60 records no G-sensor events and has no multi-battery connection.
        m_nGSensorRec = 1;
        EnableAll(m_panel,
                  {kIdcGSensorRec, 20400, kIdcMultiBattery, 20644, kIdcBatteryGroup, kIdcOffTimer, 20645,
                   kIdcSettingInUse, 20646},
                  false);
        break;
    case 64:
        FourRowLayout();
        FillResolutionList(kEntryJX64);
        m_strBeepLabel = J("報知音");
        EnableAll(m_panel, {kIdcLampGroup, kIdcLampSetting}, true);
        // When the dialog shows JX-64 but the image belongs to another model, G-sensor recording
        // starts disabled, whatever LoadFields read.
        if (m_image.GetModelNumber() != 64) {
            m_nGSensorRec = 1;
        }
        if (m_nMultiBattery != 0) {
            EnableAll(m_panel, {20644, kIdcBatteryGroup, kIdcMultiBattery}, false);
        }
        break;
    default:
        break;
    }
}

// Without a brake row the start row stands for both, which its label says. The shock range shrinks
// to 9 but m_nSensShock is not touched, so callers cap it themselves, as LoadSensitivities and
// ConvertWithinFamily do.
void CQLJXCfgDLG::ThreeRowLayout() {
    ShowAll(m_panel, kBrakeRow, false);
    m_panel.SetRange(kIdcTrackbarShock, 1, 9);
    m_strSensLow = J("敏感\n(1)");
    m_strSensHigh = J("鈍感\n(9)");
    m_strStartLabel = J("急発進/急ブレーキ");
}

// Shock may go up to 15 here, the largest value its four bits in the G-sensor word can hold.
void CQLJXCfgDLG::FourRowLayout() {
    ShowAll(m_panel, kBrakeRow, true);
    m_panel.SetRange(kIdcTrackbarShock, 1, 15);
    m_strSensLow = J("敏感");
    m_strSensHigh = J("鈍感");
    m_strStartLabel = J("急発進");
}

// Shows the list again as well as filling it, since JX-35 hides it.
void CQLJXCfgDLG::FillResolutionList(int entry) {
    ShowAll(m_panel, {20508, kIdcResolution}, true);
    m_panel.Fill(kIdcResolution, entry == kEntryJX45 ? kJX45Resolutions : kWideResolutions);
}

void CQLJXCfgDLG::LoadSensitivities(int model) {
    const CRecSettings& rec = m_image.GetRecSettings();
    if (m_nGSensorRec == 0) {
        const BYTE mode = rec.GetByte(R::kGSensorMode);
        const int shock = rec.GetByte(R::kSensitivity1);
        const int handle = rec.GetByte(R::kSensitivity3);
        const int start = static_cast<BYTE>(m_image.GetByte188());
        const int brake = static_cast<BYTE>(m_image.GetByte189());
        // Mode 3 has no easy flag, so four equal levels are taken as easy, the same rule as in
        // RestoreEasySetting. Levels 6, 6, 6, 6 load as easy at 6; with 7 for brake they load as
        // single levels, and the shared one starts at 5.
        const bool easy = mode == 2 || (mode == 3 && shock == start && start == handle && handle == brake);
        m_bEasyMode = easy ? 1 : 0;
        m_nSensAll = !easy && mode == 3 ? 5 : shock;
        // Shock is not capped like the other levels, because its trackbar can reach 15 while
        // theirs stop at 9. The JX-35 limit follows below.
        m_nSensShock = shock;
        m_nSensHandle = CappedSensitivity(handle);
        if (mode == 3) {
            m_nSensStart = CappedSensitivity(start);
            m_nSensBrake = CappedSensitivity(brake);
        } else {
            // Outside mode 3 the start level has its own field and no brake level is read, so
            // m_nSensBrake stays as it was.
            m_nSensStart = CappedSensitivity(rec.GetByte(R::kSensitivity2));
        }
    } else {
        m_bEasyMode = 0;
    }
    if (model == 35 && m_nSensShock > 9) {
        m_nSensShock = 9;
    }
    EnableSensitivityRows();
}

// Changes what is enabled, not the levels or the mode. With recording on, either the easy row or
// the single rows are enabled, never both, so m_nGSensorRec and m_bEasyMode must be set before the
// call.
void CQLJXCfgDLG::EnableSensitivityRows() {
    if (m_nGSensorRec != 0) {
        EnableAll(m_panel, kSensitivityGroup, false);
        return;
    }
    const bool easy = m_bEasyMode != 0;
    EnableAll(m_panel, {kIdcEasyMode, kIdcSensLow, kIdcSensHigh}, true);
    EnableAll(m_panel, kEasyRow, easy);
    EnableAll(m_panel, kSingleRows, !easy);
}

void CQLJXCfgDLG::FillRateList() {
    std::vector<std::string> rates = kFrameCodeTexts;
    if (m_nRecMode == 1) {
        // Event recording only: the per-second rates.
        rates.resize(5);
    }
    m_panel.Fill(kIdcFrameRate, rates);
    const bool both = m_nRecMode == 2;
    // The separate event rate is shown only when both methods record, and it is read-only because
    // it follows from the chosen rate.
    ShowAll(m_panel, {20313, kIdcEventFrames}, both);
    m_panel.Enable(kIdcEventFrames, false);
    EventFramesText();
}

// Events keep to the per-second rates: rate 2 shows text 2, while rate 7 shows text 4. A selection
// of -1 also falls to text 4, so the index stays within the table.
void CQLJXCfgDLG::EventFramesText() {
    m_strEventFrames = J(
        kFrameCodeTexts[static_cast<std::size_t>(m_nFrameRate >= 0 && m_nFrameRate <= 3 ? m_nFrameRate : 4)]);
}

void CQLJXCfgDLG::FillEventTimes() {
    if (m_nRecMode == 0) {
        // Continuous recording only: the event time stays as loaded, behind "---".
        Dash(m_panel, kIdcEventRecTime, {20306});
    } else {
        FillOn(m_panel, kIdcEventRecTime, kEventTimes, {20306});
    }
    switch (m_nRecMode) {
    case 0:
        FillOn(m_panel, kIdcOverwriteNormal, kOnOff, {20310});
        Dash(m_panel, kIdcOverwriteEvent, {20311});
        // The value PackRecordWords writes for the side that is not recorded, so the member and
        // the packed bit agree while the list is dashed.
        m_nOverwriteEvent = 1;
        break;
    case 1:
        Dash(m_panel, kIdcOverwriteNormal, {20310});
        m_nOverwriteNormal = 1;
        FillOn(m_panel, kIdcOverwriteEvent, kOnOff, {20311});
        break;
    default:
        FillOn(m_panel, kIdcOverwriteNormal, kOnOff, {20310});
        FillOn(m_panel, kIdcOverwriteEvent, kOnOff, {20311});
        break;
    }
}

void CQLJXCfgDLG::LoadLampFile() {
    // The lamp group as the model layout left it: the check clear and "---" until a file names
    // the lamp's state.
    m_bLampSetting = 0;
    m_nLampDisplay = 0;
    CCardConfigFiles config(m_roots);
    // With no card data, or when the files cannot be opened, the group keeps the cleared state set
    // above.
    if (m_pData == nullptr || !config.Open(m_pData->GetSourcePath())) {
        return;
    }
    const std::optional<std::string> text = config.ReadFile("led_disp.ini");
    if (!text) {
        return;
    }
    std::istringstream lines(*text);
    std::string line;
    // The loop does not stop at the first match, so with several LED lines the last one decides.
    while (std::getline(lines, line)) {
        if (line.compare(0, 3, "LED") != 0) {
            continue;
        }
        m_bLampSetting = 1;
        EnableLampList(true);
        // The character after "LED=": 0 is "OFF", anything else "ON".
        const std::string value = line.size() > 4 ? line.substr(4, 1) : std::string();
        // Index 0 is "ON" and 1 is "OFF". "LED=1" gives 0 and "LED=0" gives 1; atoi also returns 0
        // for a character that is not a digit, so "LED=x" gives 1.
        m_nLampDisplay = std::atoi(value.c_str()) == 0 ? 1 : 0;
    }
}

// Changes the list's items and not m_nLampDisplay, so each caller sets the index that fits the new
// items.
void CQLJXCfgDLG::EnableLampList(bool on) {
    if (on) {
        FillOn(m_panel, kIdcLampDisplay, kOnOff, {});
    } else {
        Dash(m_panel, kIdcLampDisplay, {});
    }
}
