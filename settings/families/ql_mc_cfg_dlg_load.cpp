// CQLMCCfgDLG: loading the controls from the working copy of the card's settings image for the
// dialog's model: the lists each model offers, the selections the stored values give, which
// controls apply, and the load snapshot.
#include "cardformat/dialog_model_table.h"
#include "cardformat/format_block.h"
#include "loading/raw_card_data.h"
#include "playback/loaded_source.h"
#include "records/rec_settings.h"
#include "settings/families/family_cfg_support.h"
#include "settings/families/mc_cfg_items.h"
#include "settings/families/mc_event_times.h"
#include "settings/families/ql_mc_cfg_dlg.h"

#include <algorithm>
#include <array>
#include <span>

using namespace mc_items;
using namespace mc_models;
using R = CRecSettings;

using family_cfg::J;
using family_cfg::kVoltageHundredths;
using family_cfg::SecondsOf;

namespace {

// Every combo of the dialog.
constexpr std::array<int, 33> kMcCombos = {20850, 20851, 20852, 20853, 20807, 20810, 20805, 20811, 20858,
                                           20903, 20854, 20855, 20856, 20857, 20812, 20813, 20814, 20818,
                                           20819, 20815, 20859, 20809, 20932, 20933, 20934, 20935, 20936,
                                           20937, 20938, 20939, 20930, 20931, 20817};

// The frame-rate index of a rate unit and count: per hour 7 or 8, per minute 5 or 6, per second
// 0 to 4.
int RateIndex(BYTE unit, WORD count) {
    // Any unit other than 2 or 3 is taken as per second. The count picks the fastest step it
    // reaches, so 12 a second falls between 15 and 10 and gives index 2, while 0 or 1 gives 4.
    if (unit == 3) {
        return count < 12 ? 8 : 7;
    }
    if (unit == 2) {
        return count < 2 ? 6 : 5;
    }
    return count >= 30 ? 0 : count >= 15 ? 1 : count >= 10 ? 2 : count >= 5 ? 3 : 4;
}

// Detection speed in steps of 10 km/h, 1 to 8; any other byte is 0.
int SpeedIndex(BYTE value) {
    return value >= 10 && value <= 80 && value % 10 == 0 ? value / 10 : 0;
}

} // namespace

// The order matters. LoadFields and LoadSensitivities turn the stored bytes into list indexes
// without much regard to the model. LoadModelSetup then cuts these down to what the model offers,
// and the steps after it build lists that depend on the settled method, resolution and frame rate.
// The packed words are taken from the finished controls, and FinishLoad comes after the last
// change to a member.
BOOL CQLMCCfgDLG::LoadControls() {
    const int model = ControlModelNumber();
    // Each list is emptied first, because some of the later steps return early for certain models;
    // a combo they skip must not keep entries from an earlier load.
    for (int id : kMcCombos) {
        m_panel.Fill(id, {});
    }
    FillModelList();
    LoadFields();
    LoadSensitivities();
    LoadModelSetup(model);
    // Two cameras at 1080P and 30 frames a second record no events besides: the method is settled
    // before the lists that follow it are built.
    if (IsLaterGeneration(DialogEntryOfModel(model)) && m_nMainResolution == 3 && m_nSubResolution == 3 &&
        m_nMainFrameRate == 0 && m_nRecMode == 2) {
        // LoadSubCamera, LoadEventTimes and LoadOverwrite all read the method, so it has to change
        // before them. LoadModelSetup has already run with 2, which does no harm, as it only asks
        // whether the method is 1.
        m_nRecMode = 0;
    }
    LoadSubCamera(model);
    LoadEventTimes(model);
    LoadCameraChoices(model);
    LoadWarnings();
    LoadLayout();
    LoadOverwrite();

    LoadCardModelText();
    LoadDateTime();
    // The parking words start from the controls as loaded (the card's values where a control
    // shows "---"); they are taken once, and stay through a reload.
    DWORD recording = 0;
    DWORD camera = 0;
    PackRecordWords(recording, camera);
    // Zero marks a word that has not been taken yet, so a later load keeps a value that is already
    // there.
    if (m_dwPacked1 == 0) {
        m_dwPacked1 = recording;
    }
    // Bit 25 is cleared outside the test above, so for these two models it is also off in a word
    // kept from an earlier load.
    if (model == 31 || model == 34) {
        m_dwPacked1 &= ~(1u << 25);
    }
    if (m_dwPacked2 == 0) {
        m_dwPacked2 = camera;
    }
    // Unlike the two words above, this one and the next start again from their saved values on
    // each load before the controls are packed over them.
    m_dwPacked3 = m_dwPacked3Saved;
    PackSensorWord(m_dwPacked3);
    m_wPacked4 = m_wPacked4Saved;
    PackTurnWord(m_wPacked4);
    PackDriverMonitorWord(m_wPacked5);
    if (model == 56) {
        // Only bits 0, 1, 6 and 7 of the packed word survive. Bit 2 is set, bits 3 to 5 are
        // cleared and the high byte becomes 0x51, so 0xFFFF would give 0x51C7.
        m_wPacked5 = static_cast<WORD>((m_wPacked5 & 0xC3) | 0x5104);
    }
    m_byPulseCustom = m_byPulseRaw;
    // Only VT-19 and VT-20 offer the recorder's own card format; the check is cleared before the
    // snapshot, so that opening and closing the dialog finds nothing changed.
    if (model != 19 && model != 20) {
        m_bCardFormatFunc = 0;
    }
    m_bCardFormatFuncMemo = m_bCardFormatFunc;
    FinishLoad();
    // Without card data the button keeps the state it already has.
    if (m_pData != nullptr && m_pData->GetRawCard().HasNewerRecordings() == 0) {
        m_panel.Enable(kIdcBackup, false);
    }
    return TRUE;
}

// Reads the stored values into members, mostly as list indexes. In the on/off pairs, index 0 means
// on and 1 means off, the reverse of the stored bit. Some results are provisional: the event time
// is still a code, the pulse index still counts a zero entry, and rates may lie outside the
// model's list. The later load steps settle these, so none of them may run before this one.
void CQLMCCfgDLG::LoadFields() {
    const CRecSettings& rec = m_image.GetRecSettings();
    const BYTE kinds = rec.GetByte(R::kRecordingKinds);
    // 0 is continuous recording alone, 1 is event recording alone and 2 is both. Any byte other
    // than 1 or 2, including 0, counts as both.
    m_nRecMode = kinds == 1 ? 0 : kinds == 2 ? 1 : 2;
    const BYTE size = rec.GetByte(R::kContinuousSize);
    // Sizes 9 and 12 share index 2. An unknown size gives 3 here, whereas an unknown size of the
    // sub camera below gives 0.
    m_nMainResolution = size == 4 ? 0 : size == 7 ? 1 : size == 9 || size == 12 ? 2 : 3;
    m_nMainFrameRate = RateIndex(rec.GetByte(R::kContinuousRateUnit), rec.GetWord(R::kContinuousFrameRate));
    const BYTE colour = rec.GetByte(R::kByte50);
    m_nMainColorMode = colour == 1 || colour == 2 ? 1 : 0;

    // A card without sub-blocks has no sub camera; the dialog still holds one default sub-block.
    const bool cardHasSubBlocks = m_pData == nullptr || m_pData->GetRawCard().GetSubBlockCount() != 0;
    // This needs at least one entry in m_subBlocks, even for a card that has none.
    const CFormatSubBlock& sub = m_subBlocks.front();
    // 0 means the sub camera is on. With no card data the sub-block alone decides; with a card, it
    // must also have sub-blocks of its own.
    m_nSubCamera = cardHasSubBlocks && sub.GetByte22() == 0 ? 0 : 1;
    const BYTE subSize = sub.GetByte33();
    m_nSubResolution = subSize == 7 ? 1 : subSize == 9 || subSize == 12 ? 2 : subSize == 10 ? 3 : 0;
    // The sub rate is kept as steps below the main rate, not as an index of its own. Main at 30 a
    // second (0) and sub at 10 (2) gives 2; main at 10 and sub at 30 gives -2, a negative value
    // that has to be clamped before it can select a list entry.
    m_nSubFrameRate = RateIndex(sub.GetByte36(), sub.GetWord37()) - m_nMainFrameRate;
    const BYTE subColour = sub.GetByte82();
    m_nSubColorMode = subColour == 1 || subColour == 2 ? 1 : subColour == 4 ? 2 : 0;

    // The times before and after the event are each worked out with their own frame rate, then
    // joined into one code. LoadEventTimes later turns that code into an index for most models.
    m_nEventRecTime = mc_event_time::CodeOfPair(
        SecondsOf(rec.GetWord(R::kPreEventFrameCount), rec.GetWord(R::kEventFrameRate)),
        SecondsOf(rec.GetWord(R::kPostEventFrameCount), rec.GetWord(R::kPostEventFrameRate)));
    m_nAudioRec = rec.GetByte(R::kAudio) == 1 ? 0 : 1;
    // The log area's span gives the history time; the classes from 4 on also mean AUX is used.
    constexpr std::array<int, 7> kHistoryOfClass = {0, 1, 2, 3, 0, 1, 2};
    const BYTE period = m_image.GetRecordablePeriodClass();
    // Class 5, for example, gives history index 1 with AUX on, and class 3 gives index 3 with AUX
    // off. A class of 7 or more gives index 0 without AUX.
    m_nHistoryRecTime = period < kHistoryOfClass.size() ? kHistoryOfClass[period] : 0;
    m_bUseAux = period >= 4 && period <= 6 ? 1 : 0;
    // This asks for the model number in the image, not the control model that the rest of the load
    // goes by.
    if (m_image.GetModelNumber() == 43 || m_image.GetModelNumber() == 51) {
        m_bUseAux = 0;
    }
    m_nHistoryFrameRate =
        m_image.GetValue(FormatField::logRateUnit) == 0 && m_image.GetWord143() == 1 ? 1 : 0;
    m_nParkingRec = (m_image.GetValue(FormatField::option139) & 0x01) != 0 ? 0 : 1;
    m_nRecSplit =
        m_image.GetValue(FormatField::option148) == 2 && m_image.GetValue(FormatField::option149) == 2 ? 1
                                                                                                       : 0;
    const WORD extension = rec.GetWord(R::kExtensionSeconds);
    m_nRecExtension = extension == 60 ? 1 : extension == 180 ? 2 : extension == 300 ? 3 : 0;
    // Only the low two bits count, and only the value 2 means on: 0x06 gives index 0, 0x03 gives
    // 1.
    auto overwrite = [&](int field) { return (rec.GetByte(field) & 0x03) == 2 ? 0 : 1; };
    m_nOverwriteNormal = overwrite(R::kContinuousOverwrite);
    m_nOverwriteEvent = overwrite(R::kEventOverwrite);
    m_nOverwriteHistory = overwrite(R::kHistoryOverwrite);
    m_nBeep = rec.GetByte(R::kBeep) != 0 ? 0 : 1;

    constexpr std::array<BYTE, 8> kPulseCounts = {0, 1, 2, 4, 8, 16, 20, 25};
    const BYTE pulses = rec.GetByte(R::kPulsesPerTurn);
    const auto listed = std::find(kPulseCounts.begin(), kPulseCounts.end(), pulses);
    // A count of 16 is found at index 5 and leaves m_byPulseRaw at 0. A count of 10 is not listed,
    // so the index is 8 and the raw count is kept; LoadModelSetup then adds it to the list as an
    // extra entry.
    m_nSpeedPulse = listed != kPulseCounts.end() ? static_cast<int>(listed - kPulseCounts.begin()) : 8;
    m_byPulseRaw = listed != kPulseCounts.end() ? 0 : pulses;

    m_nGSensorRec = (rec.GetWord(R::kOptionBits) & 0x0100) != 0 ? 0 : 1;

    const BYTE monitorEvents = rec.GetByte(R::kByte67);
    const BYTE monitorWarnings = rec.GetByte(R::kByte68);
    // Bit 1 stands for distraction and bit 2 for drowsiness, in the event byte as well as in the
    // warning byte.
    m_nDistractEvent = (monitorEvents & 0x02) != 0 ? 0 : 1;
    m_nDistractWarn = (monitorWarnings & 0x02) != 0 ? 0 : 1;
    m_nDrowsyEvent = (monitorEvents & 0x04) != 0 ? 0 : 1;
    m_nDrowsyWarn = (monitorWarnings & 0x04) != 0 ? 0 : 1;
    m_nDistractSpeed = SpeedIndex(static_cast<BYTE>(m_image.GetValue(FormatField::option393)));
    m_nDrowsySpeed = SpeedIndex(m_image.GetByte393());
    // Levels are stored from 1 and listed from 0, so 3 becomes index 2. A stored 0 is treated like
    // 1 to keep the index from going negative.
    m_nDrowsyEventLevel = m_image.GetByte394() != 0 ? m_image.GetByte394() - 1 : 0;
    m_nDrowsyWarnLevel = m_image.GetByte395() != 0 ? m_image.GetByte395() - 1 : 0;

    m_bCardFormatFunc = (rec.GetByte(R::kByte53) & 0x02) != 0 ? 1 : 0;
    m_strSdCardId = m_image.GetText101();
    m_bAsciiOnly = rec.GetByte69() != 0 ? 1 : 0;
    m_bIdAsciiFilter = m_bAsciiOnly != 0;
    // The text is read only when the flag is set. LoadModelSetup relies on the string being empty
    // to offer the card format check.
    m_strPassword = m_image.GetValue(FormatField::passwordFlag) != 0 ? m_image.GetPasswordText() : CString();
    m_nVoltageMonitor = m_image.GetBit1At83() != 0 ? 0 : 1;
    if (m_nVoltageMonitor == 0) {
        const auto found =
            std::find(std::begin(kVoltageHundredths), std::end(kVoltageHundredths), m_image.GetWord390());
        // A voltage that is not in the table leaves m_nDetectVoltage as it was.
        if (found != std::end(kVoltageHundredths)) {
            m_nDetectVoltage = static_cast<int>(found - std::begin(kVoltageHundredths));
        }
    }

    // The parts every model has the same way.
    ShowDriverMonitorGroup(false);
    m_panel.Fill(kIdcRecExtension, kExtensions);
    m_panel.Fill(kIdcVoltageMonitor, kEnabledDisabled);
    if (m_nVoltageMonitor == 0) {
        FillList(kIdcDetectVoltage, 20774, mc_items::kVoltages);
    } else {
        Dash(kIdcDetectVoltage, 20774);
    }
    ShowAll({20703, kIdcRecSplit, 20317, kIdcAsciiOnly}, false);
    ShowExtensionGroups(false);
}

// Uses m_nGSensorRec from LoadFields to choose between live and disabled sliders. The stored mode
// 2 is one level for everything, mode 3 has separate start and brake levels, and any other mode is
// handled as 1, where start and brake share a level.
void CQLMCCfgDLG::LoadSensitivities() {
    const CRecSettings& rec = m_image.GetRecSettings();
    const int mode = rec.GetByte(R::kGSensorMode);
    const int shock = rec.GetByte(R::kSensitivity1);
    const int startBrake = rec.GetByte(R::kSensitivity2);
    const int handle = rec.GetByte(R::kSensitivity3);
    const int start = static_cast<BYTE>(m_image.GetByte188());
    const int brake = static_cast<BYTE>(m_image.GetByte189());
    if (m_nGSensorRec == 0) {
        m_panel.Enable(kIdcEasyMode, true);
        if (mode == 2) {
            m_bySensMode = 2;
            m_bEasyMode = 1;
            // In this mode the shock byte carries the common level, so it feeds both the common
            // slider and the shock slider, capped at 9.
            m_nSensAll = std::min(shock, 9);
            m_nSensShock = std::min(shock, 9);
            m_nSensStart = startBrake;
            m_nSensHandle = handle;
            EnableAll({20404, 20402, 20403, 20410, kIdcTrackbarAll}, true);
            EnableAll({20405, 20406, 20407, 20411, 20412, 20413, kIdcTrackbarShock, kIdcTrackbarStartBrake,
                       kIdcTrackbarHandle, 20409, kIdcTrackbarBrake},
                      false);
            m_panel.SetText(20406, J("急発進/急ブレーキ"));
        } else {
            if (mode == 3) {
                m_bySensMode = 3;
                // A middle value for the common slider, replaced below if the four stored levels
                // turn out equal.
                m_nSensAll = 5;
                m_nSensStart = family_cfg::CappedSensitivity(start);
                m_nSensBrake = family_cfg::CappedSensitivity(brake);
                m_panel.SetText(20406, J("急発進"));
            } else {
                m_bySensMode = 1;
                m_nSensStart = family_cfg::CappedSensitivity(startBrake);
                m_panel.SetText(20406, J("急発進/急ブレーキ"));
            }
            m_nSensShock = shock;
            m_nSensHandle = family_cfg::CappedSensitivity(handle);
            // Four equal levels are the one level of easy mode.
            if (shock == start && shock == handle && shock == brake) {
                m_bEasyMode = 1;
                m_nSensAll = start;
            } else {
                m_bEasyMode = 0;
            }
            const bool easy = m_bEasyMode == 1;
            // The common slider and the separate sliders are never enabled together; 20402 and
            // 20403 belong to both and stay on.
            EnableAll({20404, 20410, kIdcTrackbarAll}, easy);
            EnableAll({20405, 20406, 20407, 20409, 20411, 20412, 20413, 20415, kIdcTrackbarShock,
                       kIdcTrackbarStartBrake, kIdcTrackbarHandle, kIdcTrackbarBrake},
                      !easy);
            EnableAll({20402, 20403}, true);
        }
    } else {
        // With G-sensor recording off, the mode becomes 0 and every slider is disabled, but the
        // level members are not touched.
        m_bySensMode = 0;
        EnableAll({kIdcEasyMode, 20402, 20403, 20404, 20405, 20406, 20407, 20409, 20410, 20411, 20412, 20413,
                   20415, kIdcTrackbarAll, kIdcTrackbarShock, kIdcTrackbarStartBrake, kIdcTrackbarHandle,
                   kIdcTrackbarBrake},
                  false);
    }

    const int model = ControlModelNumber();
    const int turn = rec.GetByte(R::kSensitivity6);
    // Turn sensitivity applies to these two models only. This block follows the G-sensor part
    // because it may have to enable 20402 and 20403 again after they were disabled there.
    if (rec.GetByte(R::kSecondGSensorMode) != 0 && (model == 31 || model == 34)) {
        m_nGyroRec = 0;
        m_bTurnSensOn = 1;
        m_nSensTurn = family_cfg::CappedSensitivity(turn);
        EnableAll({20402, 20403, 20408, 20414, kIdcTrackbarTurn}, true);
    } else {
        m_nGyroRec = 1;
        m_bTurnSensOn = 0;
        // A stored level outside 1 to 9 is replaced by the middle value 5.
        m_nSensTurn = turn == 0 || turn > 9 ? 5 : turn;
        // 20402 and 20403 serve both sensor groups, so they are disabled only when both are off.
        if (m_nGSensorRec == 1) {
            EnableAll({20402, 20403}, false);
        }
        EnableAll({20408, 20414, kIdcTrackbarTurn}, false);
    }
}

// Fits the loaded values to the model and decides which controls it gets. It changes members as
// well as controls, and expects fresh values from LoadFields: the speed pulse index is shifted
// here, so a second run without reloading would shift it again. It also follows LoadSensitivities,
// whose enabled turn controls it may have to disable.
void CQLMCCfgDLG::LoadModelSetup(int model) {
    const int entry = DialogEntryOfModel(model);
    // Index 3 has an entry only in the WLM list below. Other models with a history list fall back
    // to the first time.
    if (!IsWithoutHistory(entry) && !IsWlm(entry) && m_nHistoryRecTime == 3) {
        m_nHistoryRecTime = 0;
    }
    const bool shortRates = IsFirstGeneration(entry);
    if (shortRates) {
        if (m_nMainFrameRate > 4) {
            m_nMainFrameRate = 4;
        }
        m_nSubFrameRate = 0;
    }
    // The history controls.
    if (IsWithoutHistory(entry)) {
        Dash(kIdcOverwriteHistory, 20312);
        Dash(kIdcHistoryRecTime, 20304);
        Dash(kIdcHistoryFrameRate, 20309);
    } else if (IsWlm(entry)) {
        std::vector<std::string> times = kHistoryTimes;
        // The placeholder takes index 3 and means no history, which is why overwrite and frame
        // rate are dashed when it is selected.
        times.push_back(kPlaceholder);
        FillList(kIdcHistoryRecTime, 20304, times);
        if (m_nHistoryRecTime == 3) {
            Dash(kIdcOverwriteHistory, 20312);
            Dash(kIdcHistoryFrameRate, 20309);
        } else {
            FillList(kIdcOverwriteHistory, 20312, kOnOff);
            FillList(kIdcHistoryFrameRate, 20309, kHistoryRates);
        }
    } else {
        FillList(kIdcOverwriteHistory, 20312, kOnOff);
        FillList(kIdcHistoryRecTime, 20304, kHistoryTimes);
        if (entry == 5 || entry == 6) {
            // One history frame a second, the only rate these models record.
            m_panel.Fill(kIdcHistoryFrameRate, {kHistoryRates.front()});
            EnableAll({kIdcHistoryFrameRate, 20309}, false);
            m_nHistoryFrameRate = 0;
        } else if (HasHistoryRate(entry)) {
            FillList(kIdcHistoryFrameRate, 20309, kHistoryRates);
        } else {
            Dash(kIdcHistoryFrameRate, 20309);
        }
    }
    // Resolution and frame rate.
    FillList(kIdcMainResolution, 0, IsFourthGeneration(entry) ? kResolutions1536 : kResolutions);
    // Event recording alone offers the per-second rates only.
    const bool perSecondOnly = shortRates || m_nRecMode == 1;
    if (perSecondOnly) {
        // A main rate per minute or per hour, index 5 to 8, becomes the slowest rate per second.
        // Slice includes its last index, hence the same limit in the list below.
        m_nMainFrameRate = std::min(m_nMainFrameRate, kPerSecondRates - 1);
    }
    FillList(kIdcMainFrameRate, 0, perSecondOnly ? Slice(kRates, 0, kPerSecondRates - 1) : kRates);
    // Speed pulse.
    if (HasSpeedPulse(entry)) {
        std::vector<std::string> pulses = kPulses;
        // The loaded index counts a leading 0 pulses that the list does not show, so 16 pulses go
        // from index 5 to 4. Stored counts of 0 and 1 both end at the first entry.
        if (m_nSpeedPulse != 0) {
            --m_nSpeedPulse;
        }
        if (m_byPulseRaw != 0) {
            pulses.push_back(PulseCountText(m_byPulseRaw));
        }
        FillList(kIdcSpeedPulse, 20505, pulses);
    } else {
        Dash(kIdcSpeedPulse, 20505);
    }
    // Gyro.
    if (IsWlm(entry)) {
        FillList(kIdcGyroRec, 20401, kEnabledDisabled);
    } else if (IsFourthGeneration(entry)) {
        // The gyro list is filled but stays disabled for these models, along with the turn slider,
        // whatever LoadSensitivities enabled.
        m_panel.Fill(kIdcGyroRec, kEnabledDisabled);
        EnableAll({kIdcGyroRec, 20401, 20408, 20414, kIdcTrackbarTurn}, false);
        m_bTurnSensOn = 0;
    } else {
        Dash(kIdcGyroRec, 20401);
    }
    // Card format and AUX.
    ShowAll({kIdcCardFormatFunc, kIdcUseAux}, !IsFourthGeneration(entry));
    const bool ownFormat = entry == 4 || entry == 5;
    // Even a model with its own card format gets the check enabled only while no password is set.
    m_panel.Enable(kIdcCardFormatFunc, ownFormat && m_strPassword.IsEmpty());
    const bool auxOffered = entry == 5 || entry == 15 || entry == 27;
    m_panel.Enable(kIdcUseAux, auxOffered);
    // The history class may have switched AUX on for a model that cannot use it, so the value is
    // dropped too, not just the control.
    if (!auxOffered) {
        m_bUseAux = 0;
    }
    // The brake row of the four-axis models.
    ShowAll({20409, 20415, kIdcTrackbarBrake}, IsFourAxis(entry));
    if (entry == 27) {
        ShowDriverMonitorGroup(true);
    }
    if (IsFourthGeneration(entry)) {
        ShowAndEnable({20703, kIdcRecSplit}, true);
        m_panel.Fill(kIdcRecSplit, kSplits);
        ShowAll({20317, kIdcAsciiOnly}, true);
        const BYTE beep = m_image.GetByte79();
        // These models store a volume instead of on or off, so this replaces the index LoadFields
        // set. Any byte other than 3, 7 or 12 gives the first entry.
        m_nBeep = beep == 3 ? 1 : beep == 7 ? 2 : beep == 12 ? 3 : 0;
        // Limits how far the sub rate may lie below the main rate. With main at 15 a second and
        // sub at 5 the difference is 2 and becomes 1; with main at 5 a second the sub camera must
        // run at the same rate.
        if (m_nMainFrameRate == 1 && m_nSubFrameRate >= 1) {
            m_nSubFrameRate = 1;
        } else if (m_nMainFrameRate == 3) {
            m_nSubFrameRate = 0;
        }
        if (entry == 32) {
            ShowExtensionGroups(true);
            // Two copies are kept: the schedule as loaded, and the one the dialog works on.
            m_image.GetStandbySchedule(m_scheduleLoaded);
            m_schedule = m_scheduleLoaded;
        }
    }
}

// The two frame texts are display only, so they are disabled even when they are shown.
void CQLMCCfgDLG::ShowEventFrameTexts(bool shown) {
    ShowAll({20313, kIdcMainEventFrames, 20503, kIdcSubEventFrames}, shown);
    EnableAll({kIdcMainEventFrames, kIdcSubEventFrames}, false);
}

// Builds the sub camera's lists from the main camera's settings, so the main resolution and rate
// must be final by now. With the sub camera off it shows placeholders and returns early.
void CQLMCCfgDLG::LoadSubCamera(int model) {
    const int entry = DialogEntryOfModel(model);
    ShowEventFrameTexts(m_nRecMode == 2);
    m_strMainEventFrames = J(EventRateText(m_nMainFrameRate));
    if (m_nSubCamera == 1) {
        EnableAll({20501, 20502, 20503}, false);
        Dash(kIdcSubResolution, 0);
        Dash(kIdcSubFrameRate, 0);
        m_strSubEventFrames = J(kPlaceholder);
        return;
    }
    EnableAll({kIdcSubResolution, kIdcSubFrameRate, 20501, 20502, 20503}, true);
    // The sub camera films at most at the main camera's resolution (the first generation's in VGA
    // only).
    if (IsFirstGeneration(entry)) {
        m_panel.Fill(kIdcSubResolution, {kResolutions.front()});
        m_nSubResolution = 0;
    } else if (IsMcEntry(entry)) {
        m_panel.Fill(kIdcSubResolution, Slice(IsFourthGeneration(entry) ? kResolutions1536 : kResolutions, 0,
                                              m_nMainResolution));
        // With the main camera at index 1 the list holds entries 0 and 1, and a stored sub
        // resolution of 3 drops to 1.
        m_nSubResolution = std::min(m_nSubResolution, m_nMainResolution);
    }
    if (IsMcEntry(entry)) {
        const std::vector<std::string> rates = SubRateItems();
        m_panel.Fill(kIdcSubFrameRate, rates);
        // A sub camera stored faster than the main camera, or slower than its list reaches,
        // shows the nearest rate it offers.
        m_nSubFrameRate = std::clamp(m_nSubFrameRate, 0, std::max(static_cast<int>(rates.size()) - 1, 0));
    }
    SubEventFramesText();
}

// Replaces the event time code from LoadFields with an index into the list on offer. Running it
// twice without reloading would read that index as a code.
void CQLMCCfgDLG::LoadEventTimes(int model) {
    const int entry = DialogEntryOfModel(model);
    if (IsFirstGeneration(entry)) {
        if (m_nRecMode == 0) {
            Dash(kIdcEventRecTime, 20306);
            m_nEventRecTime = 0;
            return;
        }
        FillList(kIdcEventRecTime, 20306, Slice(mc_event_time::CodeTexts(), 0, 4));
        // The list here is the first five codes in order, so code and index are the same and need
        // no translation; a longer time falls back to the first entry.
        if (m_nEventRecTime > 4) {
            m_nEventRecTime = 0;
        }
        return;
    }
    if (!IsMcEntry(entry)) {
        return;
    }
    if (m_nRecMode == 0) {
        Dash(kIdcEventRecTime, 20306);
        return;
    }
    // The times on offer depend on the method, the main resolution and rate, and whether the sub
    // camera is on, so the same code can land on a different index when one of these changes.
    const int kind =
        mc_event_time::KindFor(m_nRecMode, m_nMainResolution, m_nMainFrameRate, m_nSubCamera != 1);
    FillList(kIdcEventRecTime, 20306, mc_event_time::ItemsOfKind(kind));
    m_nEventRecTime = mc_event_time::IndexOfCode(kind, m_nEventRecTime);
}

void CQLMCCfgDLG::LoadCameraChoices(int model) {
    const int entry = DialogEntryOfModel(model);
    if (IsMcEntry(entry)) {
        m_panel.Fill(kIdcSubCamera, kEnabledDisabled);
    }
    const bool subOn = m_nSubCamera != 1;
    // Sets the beep caption again, because the fourth generation branch below changes it to a
    // volume caption.
    m_panel.SetText(20315, J("ビープ音"));
    if (IsFirstGeneration(entry)) {
        FillList(kIdcParkingRec, 20504, kOnOff);
        m_panel.Fill(kIdcRecMode, kMethods);
        m_panel.Fill(kIdcBeep, kOnOff);
        ShowAll({kIdcMainColorMode, kIdcSubColorMode, 20506, 20507}, false);
        return;
    }
    if (!IsMcEntry(entry)) {
        return;
    }
    if (IsWlm(entry)) {
        Dash(kIdcParkingRec, 20504);
    } else if (IsFourthGeneration(entry) || m_nMainFrameRate <= 4) {
        FillList(kIdcParkingRec, 20504, kOnOff);
    } else {
        // No parking recording at a few frames a minute or an hour.
        Dash(kIdcParkingRec, 20504);
        m_nParkingRec = 1;
    }
    FillMethodCombo();
    if (IsFourthGeneration(entry)) {
        ShowAll({kIdcMainColorMode, 20506}, false);
        ShowAll({kIdcSubColorMode, 20507}, true);
        // For this generation the sub colour combo serves as the choice of cameras, so
        // m_nSubColorMode holds that choice and not a colour. The beep combo likewise becomes the
        // volume.
        m_panel.SetText(20507, J("使用カメラ"));
        if (subOn) {
            FillList(kIdcSubColorMode, 20507, kThreeCameras);
        } else {
            Dash(kIdcSubColorMode, 20507);
        }
        m_panel.SetText(20315, J("音量"));
        m_panel.Fill(kIdcBeep, kVolumes);
        return;
    }
    m_panel.Fill(kIdcBeep, kOnOff);
    if (IsWlm(entry)) {
        LayOutWlmCameras(entry);
    } else {
        m_panel.SetText(20506, J("カラーモード"));
        m_panel.SetText(20507, J("カラーモード"));
        m_panel.Fill(kIdcMainColorMode, {kPlaceholder});
        ShowAll({kIdcMainColorMode, 20506}, false);
        ShowAll({kIdcSubColorMode, 20507}, true);
        if (subOn) {
            FillList(kIdcSubColorMode, 20507, kColours);
        } else {
            Dash(kIdcSubColorMode, 20507);
        }
    }
}

void CQLMCCfgDLG::LoadWarnings() {
    m_panel.Fill(kIdcAudioRec, kOnOff);
    m_panel.Fill(kIdcDistractEvent, kEnabledDisabled);
    m_panel.Fill(kIdcDistractWarn, kEnabledDisabled);
    // One speed serves both the event and the warning, so it is dashed only when both are off. The
    // drowsiness levels further down are separate and each follow their own switch.
    if (m_nDistractEvent == 1 && m_nDistractWarn == 1) {
        Dash(kIdcDistractSpeed, 20679);
    } else {
        FillList(kIdcDistractSpeed, 20679, kSpeeds);
    }
    m_panel.Fill(kIdcDrowsyEvent, kEnabledDisabled);
    m_panel.Fill(kIdcDrowsyWarn, kEnabledDisabled);
    if (m_nDrowsyEvent == 1 && m_nDrowsyWarn == 1) {
        Dash(kIdcDrowsySpeed, 20682);
    } else {
        FillList(kIdcDrowsySpeed, 20682, kSpeeds);
    }
    if (m_nDrowsyEvent == 1) {
        Dash(kIdcDrowsyEventLevel, 20683);
    } else {
        FillList(kIdcDrowsyEventLevel, 20683, kLevels);
    }
    if (m_nDrowsyWarn == 1) {
        Dash(kIdcDrowsyWarnLevel, 20684);
    } else {
        FillList(kIdcDrowsyWarnLevel, 20684, kLevels);
    }
    // Any active driver monitor function rules out AUX. This must come after LoadModelSetup, which
    // may have enabled the control.
    if (m_nDistractEvent == 0 || m_nDistractWarn == 0 || m_nDrowsyEvent == 0 || m_nDrowsyWarn == 0) {
        m_panel.Enable(kIdcUseAux, false);
    }
    m_panel.Fill(kIdcGSensorRec, kEnabledDisabled);
}

// Sets the slider ranges and caps for the model's axes, then writes the level texts, which
// therefore match the capped values.
void CQLMCCfgDLG::LoadLayout() {
    const bool fourAxis = IsFourAxis(Entry());
    SetSensitivityRows(fourAxis);
    if (fourAxis) {
        m_panel.SetText(20406, J("急発進"));
        // Only mode 3 stores a brake level of its own, so in the other modes the brake row is
        // visible but disabled.
        if (m_bySensMode != 3) {
            EnableAll({20409, 20415, kIdcTrackbarBrake}, false);
        }
        m_panel.SetRange(kIdcTrackbarShock, 1, 15);
    } else {
        m_panel.SetRange(kIdcTrackbarShock, 1, 9);
        // LoadSensitivities leaves the shock level uncapped outside mode 2, because four-axis
        // models go up to 15. Here a stored 12 has to come down to 9.
        m_nSensShock = std::min(m_nSensShock, 9);
    }
    for (int id :
         {kIdcTrackbarAll, kIdcTrackbarStartBrake, kIdcTrackbarHandle, kIdcTrackbarBrake, kIdcTrackbarTurn}) {
        m_panel.SetRange(id, 1, 9);
    }
    m_strSensAllValue.Format("%d", m_nSensAll);
    m_strSensShockValue.Format("%d", m_nSensShock);
    m_strSensStartValue.Format("%d", m_nSensStart);
    m_strSensHandleValue.Format("%d", m_nSensHandle);
    m_strSensBrakeValue.Format("%d", m_nSensBrake);
    m_strSensTurnValue.Format("%d", m_nSensTurn);
}

// Depends on the final method. The kind of recording that the method leaves out gets a dash, and
// its overwrite index is forced to 1, off, whatever the card held.
void CQLMCCfgDLG::LoadOverwrite() {
    switch (m_nRecMode) {
    case 0:
        FillList(kIdcOverwriteNormal, 20310, kOnOff);
        Dash(kIdcOverwriteEvent, 20311);
        m_nOverwriteEvent = 1;
        break;
    case 1:
        Dash(kIdcOverwriteNormal, 20310);
        m_nOverwriteNormal = 1;
        FillList(kIdcOverwriteEvent, 20311, kOnOff);
        break;
    default:
        FillList(kIdcOverwriteNormal, 20310, kOnOff);
        FillList(kIdcOverwriteEvent, 20311, kOnOff);
        break;
    }
}
