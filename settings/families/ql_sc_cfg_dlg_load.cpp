// CQLSCCfgDLG: loading the controls from the working copy of the card's settings image (the
// normal recording from the image, the surveillance camera from extra image 1, the operation and
// sensor settings from the image with extra image 1 as the fallback of four sensitivities), and
// the lists, ranges and enabled states that follow from them.
#include "cardformat/format_block.h"
#include "loading/raw_card_data.h"
#include "playback/loaded_source.h"
#include "records/rec_settings.h"
#include "settings/families/family_cfg_support.h"
#include "settings/families/ql_sc_cfg_dlg.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace family_cfg;
using R = CRecSettings;
using F = FormatField;

namespace {

// The combo boxes emptied at the start of each load, so that no items of an earlier model remain
// where BuildLists puts none.
constexpr std::array<int, 29> kScCombos = {
    20850, 20851, 20852, 20807, 20810, 20805, 20811, 20812, 20813, 20814, 20818, 20854, 20855, 20856, 20870,
    20871, 20872, 20873, 20874, 20875, 20878, 20879, 20880, 20881, 20882, 20876, 20877, 20815, 20817};

// The order is fixed by the packing: index 0 is packed as 64 and index 1 as 16.
const std::vector<std::string> kResolutions = {"低(1792x756)", "高(2560x1080)"};

// The event-time item of the seconds recorded before and after an event; 0 for a pair the list
// does not hold.
int EventTimeIndex(int before, int after) {
    // The order follows EventTimeItems from its second item, hence the added one: 20 and 20 stands
    // at position 4 and gives item 5. The first item, 10 and 10, needs no entry, as it shares the
    // result 0 with unknown pairs.
    static constexpr std::array<std::pair<int, int>, 10> kPairs = {
        {{12, 8}, {15, 5}, {18, 12}, {20, 10}, {20, 20}, {25, 15}, {30, 10}, {30, 20}, {25, 25}, {30, 30}}};
    for (std::size_t i = 0; i < kPairs.size(); ++i) {
        if (kPairs[i].first == before && kPairs[i].second == after) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// The image holds frame counts, so each is turned into seconds with its own rate: the frames
// before the event use the event rate, those after it the post-event rate.
int EventTimeOf(const CRecSettings& rec) {
    return EventTimeIndex(
        SecondsOf(rec.GetWord(R::kPreEventFrameCount), rec.GetWord(R::kEventFrameRate)),
        SecondsOf(rec.GetWord(R::kPostEventFrameCount), rec.GetWord(R::kPostEventFrameRate)));
}

int RateOf(const CRecSettings& rec) {
    return FrameCode(rec.GetByte(R::kContinuousRateUnit), rec.GetWord(R::kContinuousFrameRate));
}

// A level the detail trackbars cannot show stands as the middle one.
int UpToNine(int level) {
    return level > 9 ? 5 : level;
}

// Differs from UpToNine only at 0, which becomes 5 here but passes through there. Both keep 7 and
// turn 12 into 5.
int NonZeroUpToNine(int level) {
    return level == 0 || level > 9 ? 5 : level;
}

} // namespace

// Built once and shared by both cameras' lists. The order is tied to EventTimeIndex and to the
// conversions between index and packed code, so a new item has to be added in all of them.
const std::vector<std::string>& CQLSCCfgDLG::EventTimeItems() {
    static const std::vector<std::string> kItems = {
        "10,10 [20秒]", "12,8 [20秒]",  "15,5 [20秒]",  "18,12 [30秒]", "20,10 [30秒]", "20,20 [40秒]",
        "25,15 [40秒]", "30,10 [40秒]", "30,20 [50秒]", "25,25 [50秒]", "30,30 [60秒]"};
    return kItems;
}

// The order matters. LoadRecording sets the G-sensor choice that LoadSensitivities tests, and
// BuildLists derives lists and enabled states from members that all three loaders have set.
BOOL CQLSCCfgDLG::LoadControls() {
    for (int id : kScCombos) {
        m_panel.Fill(id, {});
    }
    FillModelList();
    LoadRecording();
    LoadSensitivities();
    LoadSurveillance();
    BuildLists();
    UpdateTrackbarTexts();
    m_strSdCardId = m_image.GetText101();
    // The stored password is shown only when its flag is set; otherwise the field is emptied.
    m_strPassword = m_image.GetValue(F::passwordFlag) != 0 ? m_image.GetPasswordText() : CString();
    LoadCardModelText();
    LoadDateTime();
    FinishLoad();
    // Without card data the button keeps its state. This step only ever disables it.
    if (m_pData != nullptr && m_pData->GetRawCard().HasNewerRecordings() == 0) {
        m_panel.Enable(kIdcBackup, false);
    }
    return TRUE;
}

void CQLSCCfgDLG::LoadRecording() {
    const CRecSettings& rec = m_image.GetRecSettings();
    const BYTE kinds = rec.GetByte(R::kRecordingKinds);
    // Kind 1 is method 0 and kind 2 is method 1; any other value, 0 included, is shown as method
    // 2.
    m_nRecMode = kinds == 1 ? 0 : kinds == 2 ? 1 : 2;
    const BYTE size = rec.GetByte(R::kContinuousSize);
    static constexpr std::array<BYTE, 8> kLowSizes = {2, 4, 7, 9, 17, 18, 19, 22};
    // Only the listed size codes count as low, so an unknown code shows the high resolution.
    m_nResolution = std::find(kLowSizes.begin(), kLowSizes.end(), size) != kLowSizes.end() ? 0 : 1;
    m_nFrameRate = RateOf(rec);
    m_nEventRecTime = EventTimeOf(rec);
    m_nAudioRec = rec.GetByte(R::kAudio) == 1 ? 0 : 1;
    const BYTE period = m_image.GetRecordablePeriodClass();
    // Classes 1 and 2 are their own index, and any other class falls back to item 0.
    m_nHistoryRecTime = period == 1 ? 1 : period == 2 ? 2 : 0;
    m_nHistoryFrameRate =
        m_image.GetValue(F::logRateUnit) == 0 && m_image.GetValue(F::logRateCount) == 1 ? 1 : 0;
    // Only the low two bits count: 0x82 masks to 2 and gives index 0, while 0, 1 and 3 give index
    // 1.
    m_nOverwriteNormal = (rec.GetByte(R::kContinuousOverwrite) & 3) == 2 ? 0 : 1;
    m_nOverwriteEvent = (rec.GetByte(R::kEventOverwrite) & 3) == 2 ? 0 : 1;
    m_nOverwriteHistory = (rec.GetByte(R::kHistoryOverwrite) & 3) == 2 ? 0 : 1;
    m_nBeep = rec.GetByte(R::kBeep) == 0 ? 1 : 0;
    // Index 0 means that G-sensor recording is on, which is how EnableSensitivities and
    // PackSensorWord read it.
    m_nGSensorRec = (rec.GetWord(R::kOptionBits) & 0x100) != 0 ? 0 : 1;
}

// Turns the stored levels into one common level or four separate ones. It needs m_nGSensorRec
// already loaded, since a switched-off sensor takes a separate path with usable positions for
// every trackbar.
void CQLSCCfgDLG::LoadSensitivities() {
    const CRecSettings& rec = m_image.GetRecSettings();
    const BYTE mode = rec.GetByte(R::kGSensorMode);
    const int shock = rec.GetByte(R::kSensitivity1);
    const int second = rec.GetByte(R::kSensitivity2);
    const int handle = rec.GetByte(R::kSensitivity3);
    // The cast keeps the level between 0 and 255, so a high byte cannot turn negative and slip
    // past the test for levels above 9.
    const int start = static_cast<BYTE>(m_image.GetByte188());
    const int brake = static_cast<BYTE>(m_image.GetByte189());
    if (m_nGSensorRec != 0) {
        m_bEasyMode = 0;
        m_nSensAll = 5;
        // Shock is replaced only at 0 because its trackbar can reach 15, while the other three end
        // at 9.
        m_nSensShock = shock != 0 ? shock : 5;
        m_nSensStart = NonZeroUpToNine(start);
        m_nSensHandle = NonZeroUpToNine(handle);
        m_nSensBrake = NonZeroUpToNine(brake);
        return;
    }
    // Mode 3 with four equal levels is shown as easy mode: 5, 5, 5, 5 is easy, 5, 5, 5, 6 is not.
    // This matches PackSensorWord, which writes the common level into all four fields.
    const bool easy = mode == 2 || (mode == 3 && start == shock && handle == shock && brake == shock);
    m_bEasyMode = easy ? 1 : 0;
    m_nSensShock = shock;
    m_nSensAll = easy || mode != 3 ? shock : 5;
    if (mode == 3) {
        // Mode 3 has a start level of its own in byte 188; the other modes take it from the second
        // sensitivity.
        m_nSensStart = UpToNine(start);
        m_nSensHandle = UpToNine(handle);
        m_nSensBrake = UpToNine(brake);
    } else if (easy) {
        // Mode 2 keeps one level for all; sudden braking keeps the position it had.
        m_nSensStart = second;
        m_nSensHandle = handle;
    } else {
        m_nSensStart = UpToNine(second);
        m_nSensHandle = UpToNine(handle);
    }
}

// Recording values come from the extra image, while the sensor, timer and battery choices come
// from the main one. Several fields keep their earlier value for certain units, so the result can
// depend on what the members held before.
void CQLSCCfgDLG::LoadSurveillance() {
    const CFormatBlock& extra = FirstExtraImage();
    const CRecSettings& survRec = extra.GetRecSettings();
    const BYTE survKinds = survRec.GetByte(R::kRecordingKinds);
    // The packing adds one to this index, so it can be only 0 or 1.
    m_nSurvRecMode = survKinds == 1 || survKinds == 3 ? 1 : 0;
    const BYTE survSize = survRec.GetByte(R::kContinuousSize);
    static constexpr std::array<BYTE, 7> kLowSizes = {4, 7, 9, 17, 18, 19, 22};
    m_nSurvResolution = std::find(kLowSizes.begin(), kLowSizes.end(), survSize) != kLowSizes.end() ? 0 : 1;
    m_nSurvFrameRate = RateOf(survRec);
    m_nSurvEventRecTime = EventTimeOf(survRec);

    const CRecSettings& rec = m_image.GetRecSettings();
    const BYTE sensors = rec.GetByte(R::kScOptionBits);
    const auto byte = [this](FormatField field) { return m_image.GetValue(field); };
    const DWORD trigger = byte(F::option364);
    m_nTrigger = trigger == 1 ? 1 : trigger == 2 ? 2 : 0;
    m_nProximityRec = (sensors & 0x08) != 0 ? 0 : 1;
    // A unit of 1 or 3 leaves the choice as it stood (the constructor's or the last load's).
    if (const DWORD unit = byte(F::option361); unit != 1 && unit != 3) {
        // Amounts up to 3 choose "3分後", and 4 or more "5分後".
        m_nTransition = byte(F::option362) > 3 ? 1 : 0;
    }
    if (const DWORD unit = byte(F::option352); unit != 1 && unit != 3) {
        const DWORD minutes = byte(F::option353);
        // The items run from one to four minutes, so 3 gives index 2; 0 counts as one minute and
        // anything above 4 as four.
        m_nStandby = minutes <= 1 ? 0 : minutes >= 4 ? 3 : static_cast<int>(minutes) - 1;
    }
    if (const DWORD unit = byte(F::option367); unit == 2 || unit == 3) {
        m_nDoorDelay = 0;
    } else {
        const DWORD seconds = byte(F::option368);
        // Rounds down to a step of five seconds: 12 shows "10秒", and 20 or more shows the last
        // item.
        m_nDoorDelay = seconds >= 20 ? 4 : static_cast<int>(seconds / 5);
    }
    const DWORD volts = byte(F::option365);
    // The value is in tenths of a volt and the items fall by 0.2 V. An odd value goes to the next
    // lower item: 127 gives (128 - 127 + 1) / 2 = 1, which is 12.6V. Testing for 128 first keeps
    // the unsigned subtraction from wrapping.
    m_nVoltage = volts >= 128 ? 0 : volts >= 118 ? static_cast<int>((128 - volts + 1) / 2) : 6;
    const DWORD flags = byte(F::option366);
    m_nAlarm = (flags & 0x01) != 0 ? 0 : 1;
    m_nTilt = (sensors & 0x01) != 0 ? 0 : 1;
    m_nDoor = (sensors & 0x02) != 0 ? 0 : 1;
    m_nMicrowaveAuto = (flags & 0x04) != 0 ? 0 : 1;
    // Unit 1 matches neither branch and leaves the choice as it stood.
    if (const DWORD unit = byte(F::option355); unit == 3) {
        m_nBatteryOff = 1;
    } else if (unit != 1) {
        m_nBatteryOff = 0;
    }
    const DWORD withUnit = byte(F::option358);
    const DWORD amount = byte(F::option359);
    if (withUnit == 2) {
        // Unit 2 counts minutes, and the list has only "30分" for it, so anything below 30 shows as
        // not used.
        m_nBatteryOn = amount > 29 ? 1 : 0;
    } else if (withUnit == 3) {
        // Unit 3 counts hours, and an amount between two items takes the lower one: 5 shows "4時間"
        // and 11 shows "6時間". 0 shows "1時間", the smallest hour item.
        m_nBatteryOn = amount < 2     ? 2
                       : amount == 2  ? 3
                       : amount == 3  ? 4
                       : amount <= 5  ? 5
                       : amount <= 11 ? 6
                                      : 7;
    } else {
        m_nBatteryOn = 0;
    }
    // A level of 0 in the image is taken from extra image 1; a sensor switched off stands at 0.
    const CRecSettings& extraRec = extra.GetRecSettings();
    const auto level = [&](int field) {
        const int own = rec.GetByte(field);
        return own != 0 ? own : static_cast<int>(extraRec.GetByte(field));
    };
    m_nProximity = level(R::kScValue2);
    // The bit is tested first, so a switched-off sensor stays at 0 and does not pick up the extra
    // image's level. Proximity has no such bit here.
    m_nArea = (sensors & 0x04) != 0 ? level(R::kScValue1) : 0;
    m_nStrong = (sensors & 0x10) != 0 ? level(R::kScValue3) : 0;
    m_nWeak = (sensors & 0x20) != 0 ? level(R::kScValue4) : 0;
}

void CQLSCCfgDLG::BuildRateList() {
    // Method 1 offers only the first five rates, which is why the method handler limits the index
    // to 4 before it calls this.
    const std::size_t count = m_nRecMode == 1 ? 5 : kFrameCodeTexts.size();
    m_panel.Fill(kIdcFrameRate,
                 std::vector<std::string>(kFrameCodeTexts.begin(),
                                          kFrameCodeTexts.begin() + static_cast<std::ptrdiff_t>(count)));
}

void CQLSCCfgDLG::EventFramesText() {
    // Events are recorded at the normal rate, at one a second from one a minute down.
    m_strEventFrames = J(kFrameCodeTexts[m_nFrameRate >= 0 && m_nFrameRate <= 3 ? m_nFrameRate : 4]);
}

// The easy-mode box follows the G-sensor alone. The common trackbar and the four detail ones
// exclude each other, and with the G-sensor off all of them are disabled.
void CQLSCCfgDLG::EnableSensitivities() {
    const bool gSensorOn = m_nGSensorRec != 1;
    const bool easy = m_bEasyMode != 0;
    EnableAll(m_panel, {kIdcEasyMode, kIdcSensLow, kIdcSensHigh}, gSensorOn);
    EnableAll(m_panel, {20404, 20410, kIdcTrackbarAll}, gSensorOn && easy);
    EnableAll(m_panel,
              {20405, 20411, 20406, 20412, 20407, 20413, 20409, 20415, kIdcTrackbarShock, kIdcTrackbarStart,
               kIdcTrackbarHandle, kIdcTrackbarBrake},
              gSensorOn && !easy);
}

// Index 1 means automatic sensitivity is off, so the user may set proximity and area. The strong
// and weak trackbars are not touched.
void CQLSCCfgDLG::EnableMicrowaveTrackbars() {
    EnableAll(m_panel, {kIdcTrackbarProximity, kIdcTrackbarArea, 20637, 20636}, m_nMicrowaveAuto == 1);
}

// Refills every list and resets ranges and enabled states from the current members. It runs after
// a load and after the factory settings, so the members have to be final before the call.
void CQLSCCfgDLG::BuildLists() {
    const bool hw48 = ControlModelNumber() == kModel;
    m_panel.Fill(kIdcResolution, hw48 ? kResolutions : std::vector<std::string>{});
    m_panel.Fill(kIdcSurvResolution, hw48 ? kResolutions : std::vector<std::string>{});
    if (m_nRecMode != 0) {
        FillOn(m_panel, kIdcEventRecTime, EventTimeItems(), {20306});
    } else {
        // The event time keeps its index while the list shows "---".
        Dash(m_panel, kIdcEventRecTime, {20306});
    }
    m_panel.Fill(kIdcSurvEventRecTime, EventTimeItems());
    m_panel.Fill(kIdcRecMode, kMethods);
    m_panel.Fill(kIdcSurvRecMode, {"イベント記録", "常時＋イベント"});
    BuildRateList();
    m_panel.Fill(kIdcSurvFrameRate,
                 std::vector<std::string>(kFrameCodeTexts.begin(), kFrameCodeTexts.begin() + 5));
    for (int id : {kIdcOverwriteHistory, kIdcOverwriteNormal, kIdcOverwriteEvent, kIdcAudioRec, kIdcBeep,
                   kIdcProximityRec, kIdcAlarm, kIdcTilt, kIdcDoor, kIdcMicrowaveAuto}) {
        m_panel.Fill(id, kOnOff);
    }
    // The two-bit field of the factory word can yield 3, which is replaced before the list is
    // filled.
    if (m_nHistoryRecTime == 3) {
        m_nHistoryRecTime = 0;
    }
    m_panel.Fill(kIdcHistoryRecTime, kHistoryTimes);
    m_panel.Fill(kIdcHistoryFrameRate, kHistoryRates);
    m_panel.Fill(kIdcGSensorRec, kEnabledDisabled);
    m_panel.Fill(kIdcTrigger, {"マニュアル", "ACC OFF連動", "エリアAUTO"});
    m_panel.Fill(kIdcTransition, {"3分後", "5分後"});
    m_panel.Fill(kIdcStandby, {"1分間", "2分間", "3分間", "4分間"});
    m_panel.Fill(kIdcDoorDelay, {"0秒", "5秒", "10秒", "15秒", "20秒"});
    m_panel.Fill(kIdcVoltage, {"12.8V", "12.6V", "12.4V", "12.2V", "12.0V", "11.8V", "11.6V"});
    m_panel.Fill(kIdcBatteryOff, {"30分", "1時間"});
    m_panel.Fill(kIdcBatteryOn,
                 {"使用しない", "30分", "1時間", "2時間", "3時間", "4時間", "6時間", "12時間"});

    ShowAll(m_panel, {20313, kIdcEventFrames}, m_nRecMode == 2);
    m_panel.Enable(kIdcEventFrames, false);
    EventFramesText();
    EnableAll(m_panel,
              {kIdcOverwriteHistory, kIdcHistoryRecTime, kIdcHistoryFrameRate, kIdcOverwriteNormal,
               kIdcOverwriteEvent, 20312, 20304, 20309, 20310, 20311},
              true);
    EnableSensitivities();
    EnableMicrowaveTrackbars();

    if (hw48) {
        // Shock alone reaches 15, and only for this model; for another one the range stays as it
        // was.
        m_panel.SetRange(kIdcTrackbarShock, 1, 15);
    }
    for (int id : {kIdcTrackbarAll, kIdcTrackbarStart, kIdcTrackbarHandle, kIdcTrackbarBrake}) {
        m_panel.SetRange(id, 1, 9);
    }
    m_panel.SetRange(kIdcTrackbarProximity, 1, 10);
    // These three start at 0, the position that the packing turns into a switched-off bit;
    // proximity starts at 1.
    for (int id : {kIdcTrackbarArea, kIdcTrackbarStrong, kIdcTrackbarWeak}) {
        m_panel.SetRange(id, 0, 10);
    }
}

// Keeps the current words as the saved state, which LayoutChanged compares against and PackAll
// starts its sensor words from, and prepares the memory words for the handlers. m_words has to be
// up to date before the call.
void CQLSCCfgDLG::TakeWordsSnapshot() {
    m_saved = m_words;
    // Seeded while still zero (the fields the recording-method handler parks aside).
    constexpr DWORD kParked = (0xFu << 7) | (0xFu << 14);
    // The parked bits are left out of the test, since an index lying there would make an unseeded
    // word look filled.
    if ((m_memory.recording & ~kParked) == 0) {
        m_memory.recording = m_words.recording;
    }
    if (m_memory.surveillance == 0) {
        m_memory.surveillance = m_words.surveillance;
    }
    if (m_memory.operation == 0) {
        m_memory.operation = m_words.operation;
    }
    // The recording-method handler parks the frame-rate and event-time indexes here: they start as
    // loaded, so that leaving "常時録画" shows the card's event time, not bits of other fields.
    m_memory.recording = (m_memory.recording & ~kParked) | ((static_cast<DWORD>(m_nFrameRate) & 0xF) << 7) |
                         ((static_cast<DWORD>(m_nEventRecTime) & 0xF) << 14);
    // Unlike the words above, the sensor words are replaced on each call, so detail positions
    // parked earlier are dropped.
    m_memory.gSensor = m_words.gSensor;
    m_memory.survSensor = m_words.survSensor;
}
