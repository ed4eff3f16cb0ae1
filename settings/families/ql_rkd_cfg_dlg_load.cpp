// CQLRKDCfgDLG: loading the controls from the working copy of the card's settings image, and the
// lists that follow from the model and the recording method.
#include "cardformat/format_block.h"
#include "loading/raw_card_data.h"
#include "playback/loaded_source.h"
#include "records/rec_settings.h"
#include "settings/families/family_cfg_support.h"
#include "settings/families/ql_rkd_cfg_dlg.h"

#include <array>

using namespace family_cfg;
using R = CRecSettings;
using F = FormatField;

namespace {

// Turns the stored settings bytes into list indexes and trackbar positions, then builds the lists
// around them. LoadControls runs the sequence: LoadFields sets the members, LoadSensitivities
// relies on its m_nGSensorRec, and BuildModelLists and BuildMethodControls rely on its m_nRecMode,
// so the fields must come first. In the audio, beep, overwrite and G-sensor members index 0 means
// on and 1 means off, and the packed words use the same values.
constexpr std::array<int, 15> kLoadedCombos = {20850, 20851, 20852, 20807, 20810, 20805, 20811, 20858,
                                               20812, 20813, 20814, 20815, 20817, 20818, 20863};

// The position is the rate code: m_nFrameRate 0 is 30 frames a second, 4 is one a second. An item
// inserted here would shift the packed codes and the text of EventFramesText.
const std::vector<std::string> kRkdRates = {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒"};
// The seconds before and after an event of each event-time item.
constexpr std::array<std::pair<int, int>, 11> kEventSeconds = {{{10, 10},
                                                                {12, 8},
                                                                {15, 5},
                                                                {18, 12},
                                                                {20, 10},
                                                                {20, 20},
                                                                {25, 15},
                                                                {30, 10},
                                                                {30, 20},
                                                                {25, 25},
                                                                {30, 30}}};

// ApplySensitivityState enables this row in easy mode and kKindRows otherwise. A control in both
// lists would follow whichever EnableAll call comes last.
constexpr std::initializer_list<int> kRkdEasyRow = {20404, 20410, CQLRKDCfgDLG::kIdcTrackbarAll};
constexpr std::initializer_list<int> kKindRows = {20405,
                                                  20411,
                                                  20406,
                                                  20412,
                                                  20407,
                                                  20413,
                                                  20409,
                                                  20415,
                                                  CQLRKDCfgDLG::kIdcTrackbarShock,
                                                  CQLRKDCfgDLG::kIdcTrackbarStart,
                                                  CQLRKDCfgDLG::kIdcTrackbarHandle,
                                                  CQLRKDCfgDLG::kIdcTrackbarBrake};

} // namespace

BOOL CQLRKDCfgDLG::LoadControls() {
    for (int id : kLoadedCombos) {
        m_panel.Fill(id, {});
    }
    // The history sending belongs to other recorders: shown, never used.
    Dash(m_panel, kIdcHistorySend, {20771});
    m_panel.Select(kIdcHistorySend, 0);
    FillModelList();
    LoadFields();
    LoadSensitivities();
    BuildModelLists();
    m_panel.Fill(kIdcRecMode, kMethods);
    m_panel.Fill(kIdcResumeTime, {"再開しない", "30秒", "1分", "5分"});
    m_panel.Fill(kIdcAudioRec, kOnOff);
    m_panel.Fill(kIdcBeep, kOnOff);
    m_panel.Fill(kIdcGSensorRec, kEnabledDisabled);
    // The choice a method does not use counts as off.
    if (m_nRecMode == 0) {
        // Method 0 makes no event recordings, so the member takes the 1 that PackRecordWords
        // forces into bit 27 of the recording word.
        m_nOverwriteEvent = 1;
    } else if (m_nRecMode == 1) {
        m_nOverwriteNormal = 1;
    }
    BuildMethodControls();
    // Shock has the wider scale, 1 to 15 against 1 to 9; both fit the four bits PackSensorWord
    // gives each level.
    m_panel.SetRange(kIdcTrackbarShock, 1, 15);
    for (int id : {kIdcTrackbarAll, kIdcTrackbarStart, kIdcTrackbarHandle, kIdcTrackbarBrake}) {
        m_panel.SetRange(id, 1, 9);
    }
    FormatLevelTexts();
    LoadCardModelText();
    LoadDateTime();
    FinishLoad();
    // The choices that the method or the easy mode will blank are remembered from the first load.
    for (auto [memory, loaded] :
         {std::pair{&m_memory.recording, m_saved.recording},
          std::pair{&m_memory.transmission, m_saved.transmission},
          std::pair{&m_memory.option, m_saved.option}, std::pair{&m_memory.gSensor, m_saved.gSensor}}) {
        // Only a word still at 0 is filled, so a later load does not replace a remembered choice.
        // The G-sensor word packs as 0 while its recording is off, so that memory stays open until
        // a load finds it on.
        if (*memory == 0) {
            *memory = loaded;
        }
    }
    // Settings taken from a file are only shown: nothing is written beside them either.
    m_panel.Enable(kIdcWlanIds, m_bReadOnly == 0);
    // With no card data at all the button keeps the state it had.
    if (m_pData != nullptr && m_pData->GetRawCard().HasNewerRecordings() == 0) {
        m_panel.Enable(kIdcBackup, false);
    }
    return TRUE;
}

// Sets members only and touches no control. An unknown size or period code falls to a default
// item.
void CQLRKDCfgDLG::LoadFields() {
    const CRecSettings& rec = m_image.GetRecSettings();
    const BYTE kinds = rec.GetByte(R::kRecordingKinds);
    // 1 is continuous recording alone and 2 event recording alone; every other value, 0 included,
    // counts as both.
    m_nRecMode = kinds == 1 ? 0 : kinds == 2 ? 1 : 2;
    const BYTE size = rec.GetByte(R::kContinuousSize);
    m_nResolution = size == 2 || size == 4 || size == 17 ? 0 : size == 7 || size == 18 ? 1 : 2;
    const BYTE unit = rec.GetByte(R::kContinuousRateUnit);
    // Rates per minute or per hour are below one a second.
    m_nFrameRate = unit == 2 || unit == 3 ? 4 : FrameCode(1, rec.GetWord(R::kContinuousFrameRate));
    const int before = SecondsOf(rec.GetWord(R::kPreEventFrameCount), rec.GetWord(R::kEventFrameRate));
    const int after = SecondsOf(rec.GetWord(R::kPostEventFrameCount), rec.GetWord(R::kPostEventFrameRate));
    // Item 0, ten seconds before and after, also stands for a pair the table does not hold, so the
    // search can start at 1. Example: 20 seconds before and 10 after give item 4.
    m_nEventRecTime = 0;
    for (std::size_t i = 1; i < kEventSeconds.size(); ++i) {
        if (kEventSeconds[i] == std::pair{before, after}) {
            m_nEventRecTime = static_cast<int>(i);
        }
    }
    m_nAudioRec = rec.GetByte(R::kAudio) == 1 ? 0 : 1;
    const BYTE period = m_image.GetRecordablePeriodClass();
    m_nHistoryRecTime = period == 5 || period == 8 ? 1 : period == 6 || period == 9 ? 2 : period == 3 ? 3 : 0;
    m_nHistoryFrameRate =
        m_image.GetValue(F::logRateUnit) == 0 && m_image.GetValue(F::logRateCount) == 1 ? 1 : 0;
    m_nParkingRec = (m_image.GetValue(F::option139) & 0x01) != 0 ? 0 : 1;
    // Only the low two bits count, and only their value 1 gives index 1: a byte of 5 gives 5 & 3 =
    // 1, while 0, 2 and 3 give index 0.
    m_nOverwriteNormal = (rec.GetByte(R::kContinuousOverwrite) & 3) == 1 ? 1 : 0;
    m_nOverwriteEvent = (rec.GetByte(R::kEventOverwrite) & 3) == 1 ? 1 : 0;
    m_nOverwriteHistory = (rec.GetByte(R::kHistoryOverwrite) & 3) == 1 ? 1 : 0;
    m_nBeep = rec.GetByte(R::kBeep) == 0 ? 1 : 0;
    m_nGSensorRec = (rec.GetWord(R::kOptionBits) & 0x100) != 0 ? 0 : 1;

    const DWORD resumeUnit = m_image.GetValue(F::option282);
    const DWORD resumeCount = m_image.GetValue(F::option283);
    // Unit 1 is the 30-second item whatever its count; for unit 2 the count decides: 4 gives item
    // 2, one minute, and 5 gives item 3, five minutes. Other units mean no resuming.
    m_nResumeTime = resumeUnit == 1 ? 1 : resumeUnit == 2 ? (resumeCount < 5 ? 2 : 3) : 0;
    // A card set up for another model resumes after five minutes once it becomes an RK-43 card.
    if (m_image.GetModelNumber() != kModel && IsRk43() && resumeUnit == 0 && resumeCount == 0) {
        m_nResumeTime = 3;
    }
    m_strSdCardId = m_image.GetText101();
}

void CQLRKDCfgDLG::LoadSensitivities() {
    const CRecSettings& rec = m_image.GetRecSettings();
    m_bySensMode = rec.GetByte(R::kGSensorMode);
    if (m_nGSensorRec == 1) {
        // With the sensor off the stored levels are not read, and the trackbar members keep what
        // they held.
        m_bEasyMode = 0;
        ApplySensitivityState();
        return;
    }
    const int impact = rec.GetByte(R::kSensitivity1);
    const int start2 = rec.GetByte(R::kSensitivity2);
    const int handle = rec.GetByte(R::kSensitivity3);
    const int start3 = static_cast<BYTE>(m_image.GetByte188());
    const int brake = static_cast<BYTE>(m_image.GetByte189());
    // One level for every kind, stored as such or as four equal levels.
    const bool easy =
        m_bySensMode == 2 || (m_bySensMode == 3 && impact == start3 && start3 == handle && handle == brake);
    m_bEasyMode = easy ? 1 : 0;
    // Without a common level the trackbar for all kinds starts at 5. Example: mode 3 with levels
    // 3, 5, 5, 5 is not easy, so it stands at 5 while shock stands at 3.
    m_nSensAll = easy || m_bySensMode != 3 ? impact : 5;
    m_nSensShock = impact;
    // Mode 3 keeps the start level in a byte of its own, outside the settings record. Shock above
    // is not capped, as its trackbar reaches 15.
    m_nSensStart = CappedSensitivity(m_bySensMode == 3 ? start3 : start2);
    m_nSensHandle = CappedSensitivity(handle);
    // The brake level is read in mode 3 only; in other modes the member keeps its value.
    if (m_bySensMode == 3) {
        m_nSensBrake = CappedSensitivity(brake);
    }
    ApplySensitivityState();
}

// The easy row and the rows per kind exclude each other. With recording off both are disabled, and
// so is the easy-mode box.
void CQLRKDCfgDLG::ApplySensitivityState() {
    const bool on = m_nGSensorRec == 0;
    const bool easy = m_bEasyMode != 0;
    EnableAll(m_panel, {kIdcEasyMode, kIdcSensLow, kIdcSensHigh}, on);
    EnableAll(m_panel, kRkdEasyRow, on && easy);
    EnableAll(m_panel, kKindRows, on && !easy);
}

// Writes the string members only, from the levels as they stand, so it has to run after
// LoadSensitivities.
void CQLRKDCfgDLG::FormatLevelTexts() {
    m_strSensAllValue.Format("%d", m_nSensAll);
    m_strSensShockValue.Format("%d", m_nSensShock);
    m_strSensStartValue.Format("%d", m_nSensStart);
    m_strSensHandleValue.Format("%d", m_nSensHandle);
    m_strSensBrakeValue.Format("%d", m_nSensBrake);
}

void CQLRKDCfgDLG::BuildModelLists() {
    if (IsRk43()) {
        m_panel.Fill(kIdcResolution, {"低(640x450)", "中(1024x720)", "高(2048x1440)"});
        m_panel.Fill(kIdcFrameRate, kRkdRates);
        FillOn(m_panel, kIdcOverwriteHistory, kOnOff, {20312});
        // Period class 3 loads as item 3; for RK-43 it becomes item 0 before the words are packed
        // from the member.
        if (m_nHistoryRecTime == 3) {
            m_nHistoryRecTime = 0;
        }
        FillOn(m_panel, kIdcHistoryRecTime, kHistoryTimes, {20304});
        FillOn(m_panel, kIdcHistoryFrameRate, kHistoryRates, {20309});
        // Unlike the other lists of the dialog, "OFF" first: index 0 stands for the parking flag set.
        FillOn(m_panel, kIdcParkingRec, {"OFF", "ON"}, {20504});
        return;
    }
    m_panel.Fill(kIdcResolution, {"VGA", "720P", "1440x1080", "1080P(1920x1080)"});
    std::vector<std::string> rates = kRkdRates;
    // The slower rates are items 5 to 8 and are left out for event-only recording. For them
    // PackRecordWords sets the parking bit to 1 and packs rate 4 in the option word.
    if (m_nRecMode != 1) {
        rates.insert(rates.end(), {"2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"});
    }
    m_panel.Fill(kIdcFrameRate, rates);
    m_panel.Fill(kIdcHistoryRecTime, kHistoryTimes);
    m_panel.Fill(kIdcOverwriteHistory, kOnOff);
    Dash(m_panel, kIdcHistoryFrameRate, {20309});
    FillOn(m_panel, kIdcParkingRec, kOnOff, {20504});
}

// The range test comes before the cast because a -1 would turn into a huge index. Rates 5 to 8
// also show as item 4, one frame a second.
void CQLRKDCfgDLG::EventFramesText() {
    m_strEventFrames =
        J(kRkdRates[static_cast<std::size_t>(m_nFrameRate >= 0 && m_nFrameRate <= 3 ? m_nFrameRate : 4)]);
}

// Has to run again whenever m_nRecMode changes. Method 0 dashes the event time and event
// overwriting, method 1 dashes normal overwriting, and method 2 fills all three lists.
void CQLRKDCfgDLG::BuildMethodControls() {
    ShowAll(m_panel, {20313, kIdcEventFrames}, m_nRecMode == 2);
    m_panel.Enable(kIdcEventFrames, false);
    EventFramesText();
    if (m_nRecMode == 0) {
        Dash(m_panel, kIdcEventRecTime, {20306});
    } else {
        FillOn(m_panel, kIdcEventRecTime, kEventTimes, {20306});
    }
    if (m_nRecMode == 1) {
        Dash(m_panel, kIdcOverwriteNormal, {20310});
    } else {
        FillOn(m_panel, kIdcOverwriteNormal, kOnOff, {20310});
    }
    if (m_nRecMode == 0) {
        Dash(m_panel, kIdcOverwriteEvent, {20311});
    } else {
        FillOn(m_panel, kIdcOverwriteEvent, kOnOff, {20311});
    }
}
