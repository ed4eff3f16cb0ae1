// CQLMCCfgDLG: the model change within the family (each target model's controls rebuilt from the
// source model's, with what the target lacks waiting in the packed words) and the factory
// settings of the model in effect.
#include "settings/families/family_cfg_support.h"
#include "settings/families/mc_cfg_items.h"
#include "settings/families/mc_event_times.h"
#include "settings/families/ql_mc_cfg_dlg.h"

#include <algorithm>
#include <array>

using namespace mc_items;
using namespace mc_models;

using family_cfg::J;

namespace {

// What each model offers of the controls that come and go between models.
bool HasHistory(int entry) {
    return !IsWithoutHistory(entry);
}
bool HasAux(int entry) {
    // The entries of VT-20, VT-29 and VT-56, as the dispatch in ConvertWithinFamily numbers them.
    return entry == 5 || entry == 15 || entry == 27;
}
// VT-19 and VT-20 let the recorder format its own card.
bool HasCardFormat(int entry) {
    return entry == 4 || entry == 5;
}
bool ShowsPerMinuteRates(int entry) {
    return IsLaterGeneration(entry);
}

// The factory words of a model: recording word, camera word and G-sensor word.
struct FactoryWords {
    int entry;
    DWORD recording;
    DWORD camera;
    DWORD gSensor;
};
// Searched by entry, so the order of the rows is free. In 0x8A18000E, bits 2-6 give main
// resolution 3, bits 19-20 history time 3, and bits 25, 27 and 31 are set. Bit 0 of each camera
// word is set, which means sub camera off; RestoreFactoryControls relies on that when it dashes
// the sub camera's lists without a test.
constexpr std::array<FactoryWords, 15> kFactoryWords = {{
    {4, 0x8A18000E, 0x00400001, 0x5552},
    {5, 0x8800000E, 0x00400001, 0x5552},
    {6, 0x0800000E, 0x00402001, 0x5552},
    {16, 0x0800000E, 0x00402001, 0x5552},
    {12, 0x0258000E, 0x00400001, 0x5552},
    {13, 0x0A18000E, 0x00400001, 0x5552},
    {14, 0x0800000E, 0x00400001, 0x5552},
    {15, 0x0800000E, 0x00400001, 0x5552},
    {19, 0x0258100E, 0x00400801, 0x5552},
    {25, 0x0A18000E, 0x00400001, 0x00055553},
    {26, 0x0800000E, 0x00400001, 0x00055553},
    {27, 0x0800000E, 0x00400001, 0x00055553},
    {28, 0x0800000E, 0x00402001, 0x00055553},
    {31, 0x0800000E, 0x09C00001, 0x00055553},
    {32, 0x0800000E, 0x09C02001, 0x00055553},
}};

} // namespace

// ---- The model change ----

void CQLMCCfgDLG::BeforeModelDispatch(int oldEntry, int /*newEntry*/) {
    // The shorter event-time lists show a part of the codes; the conversions take the code.
    if (IsLaterGeneration(oldEntry) && m_nSubCamera != 1 && m_nRecMode != 0) {
        // Read from the panel while the source's list is still in place. From here until step 5 of
        // BuildTarget the member holds a code, not an index, and ParkSourceSettings may put that
        // code into the recording word.
        m_nEventRecTime = EventListIndexAsCode(m_panel.Selection(kIdcEventRecTime));
    }
}

// The four-axis layout is applied before the controls are rebuilt and the three-axis layout after,
// so ApplyGyroState, which BuildTarget calls, runs at a different point of the layout change in
// the two cases. An entry outside the switch returns without a conversion.
void CQLMCCfgDLG::ConvertWithinFamily(int oldEntry, int newEntry) {
    if (IsFourAxis(newEntry)) {
        if (newEntry == 27) {
            ShowDriverMonitorGroup(true);
        }
        ApplyFourAxisLayout(oldEntry);
    }
    switch (newEntry) {
    case 4:
        ConvertToModel19(oldEntry);
        break;
    case 5:
        ConvertToModel20(oldEntry);
        break;
    case 6:
        ConvertToModel21(oldEntry);
        break;
    case 12:
        ConvertToModel31(oldEntry);
        break;
    case 13:
    case 25:
        ConvertToModel27Or54(oldEntry);
        break;
    case 14:
    case 26:
        ConvertToModel28Or55(oldEntry);
        break;
    case 15:
    case 27:
        ConvertToModel29Or56(oldEntry);
        break;
    case 16:
    case 28:
        ConvertToModel30Or38(oldEntry);
        break;
    case 19:
        ConvertToModel34(oldEntry);
        break;
    case 31:
        ConvertToModel58(oldEntry);
        break;
    case 32:
        ConvertToModel59(oldEntry);
        break;
    default:
        return;
    }
    if (!IsFourAxis(newEntry)) {
        ApplyThreeAxisLayout(oldEntry);
    }
}

// Each conversion acts for the model in effect, which the model change has just made the target.
BOOL CQLMCCfgDLG::ConvertToModel19(int source) {
    return ConvertTo(source, 4);
}
BOOL CQLMCCfgDLG::ConvertToModel20(int source) {
    return ConvertTo(source, 5);
}
BOOL CQLMCCfgDLG::ConvertToModel21(int source) {
    return ConvertTo(source, 6);
}
BOOL CQLMCCfgDLG::ConvertToModel27Or54(int source) {
    // One method serves two entries here, 13 and 25, so the target comes from the selection and
    // not from a constant.
    return ConvertTo(source, Entry());
}
BOOL CQLMCCfgDLG::ConvertToModel28Or55(int source) {
    return ConvertTo(source, Entry());
}
BOOL CQLMCCfgDLG::ConvertToModel29Or56(int source) {
    return ConvertTo(source, Entry());
}
BOOL CQLMCCfgDLG::ConvertToModel30Or38(int source) {
    return ConvertTo(source, Entry());
}
BOOL CQLMCCfgDLG::ConvertToModel31(int source) {
    return ConvertTo(source, 12);
}
BOOL CQLMCCfgDLG::ConvertToModel34(int source) {
    return ConvertTo(source, 19);
}
BOOL CQLMCCfgDLG::ConvertToModel58(int source) {
    return ConvertTo(source, 31);
}
BOOL CQLMCCfgDLG::ConvertToModel59(int source) {
    return ConvertTo(source, 32);
}

// Parking has to come first: BuildTarget refills the combos and overwrites the members, and it
// reads back from the packed words what was parked a moment before.
BOOL CQLMCCfgDLG::ConvertTo(int source, int target) {
    ParkSourceSettings(source, target);
    BuildTarget(source, target);
    return TRUE;
}

void CQLMCCfgDLG::ParkSourceSettings(int source, int target) {
    // Index 1 of the sub-camera combo is off.
    const bool subOn = m_nSubCamera != 1;
    // The card-format check and AUX wait in the recording word while a model lacks them.
    if (HasCardFormat(source)) {
        // Parked even when the target has the function too, because BuildTarget takes the check
        // back from bit 31. Going from entry 4 to 5, a set check travels through the word.
        Park(m_dwPacked1, 31, 1, m_bCardFormatFunc != 0 ? 1 : 0);
        if (!HasCardFormat(target)) {
            m_bCardFormatFunc = 0;
            m_panel.Enable(kIdcCardFormatFunc, false);
        }
    }
    if (HasAux(source)) {
        Park(m_dwPacked1, 30, 1, m_bUseAux != 0 ? 1 : 0);
        if (!HasAux(target)) {
            m_bUseAux = 0;
            m_panel.Enable(kIdcUseAux, false);
        }
    }
    // History: a target that records history shows what the word holds; one that does not
    // keeps the source's values waiting.
    if (HasHistory(source) && !HasHistory(target)) {
        Park(m_dwPacked1, 19, 2, m_nHistoryRecTime);
        Park(m_dwPacked1, 21, 1, m_nHistoryFrameRate);
        Park(m_dwPacked1, 25, 1, m_nOverwriteHistory);
    }
    if (HasSpeedPulse(source)) {
        // Codes 1 to 7 stand for indices 0 to 6, and the custom count at index 7 wraps to code 0:
        // index 2 parks as 3, index 7 as 8 % 8 = 0. As code 0 does not carry the count,
        // m_byPulseCustom remembers it beside the word. FillSpeedPulseCombo reverses the mapping.
        Park(m_dwPacked2, 13, 3, (m_nSpeedPulse + 1) % 8);
        m_byPulseCustom = m_nSpeedPulse == 7 ? m_byPulseRaw : 0;
        if (!HasSpeedPulse(target)) {
            Dash(kIdcSpeedPulse, 20505);
            m_nSpeedPulse = 0;
        }
    }
    // A source outside these groups leaves the rate, event-time and sub-camera bits as they were.
    // That lets a rate the first generation cannot list survive a stay on such a model.
    if (IsWlm(source) || IsSecondGeneration(source) || IsThirdGeneration(source)) {
        Park(m_dwPacked1, 7, 4, m_nMainFrameRate);
        // With method 0 there is no event time to select, so the code parked earlier stays.
        if (m_nRecMode != 0) {
            Park(m_dwPacked1, 14, 4, m_nEventRecTime);
        }
        if (subOn) {
            Park(m_dwPacked2, 1, 2, m_nSubResolution);
            // The sub camera's list starts at the main camera's rate, so its index is relative
            // while the word keeps the absolute one: main 1 and sub 2 are parked as 3.
            Park(m_dwPacked2, 6, 4, m_nMainFrameRate + m_nSubFrameRate);
            if (IsWlm(source)) {
                // The second of the two cameras is parked as code 2. FillSubCameraChoiceCombo
                // later shows that as its second camera, while FillSubColorModeCombo, which looks
                // for code 1, falls back to index 0.
                Park(m_dwPacked2, 10, 3, m_nSubColorMode != 0 ? 2 : 0);
            } else {
                Park(m_dwPacked2, 10, 3, m_nSubColorMode);
            }
        }
    }
    if (IsWlm(source)) {
        Park(m_dwPacked1, 11, 3, m_nMainColorMode != 0 ? 2 : 0);
        Park(m_dwPacked1, 27, 1, m_nGyroRec);
        // The gyro choice is already safe in bit 27, so the member can go to 1 with the turn
        // sensitivity off. BuildTarget fetches the bit again for a WLM target.
        if (!IsWlm(target)) {
            m_nGyroRec = 1;
            m_bTurnSensOn = 0;
            // Parking recording returns as it waited.
            FillList(kIdcParkingRec, 20504, kOnOff);
            m_nParkingRec = Parked(m_dwPacked1, 22, 1);
        } else {
            // Between the two the history time starts again at its first item.
            m_nHistoryRecTime = 0;
        }
    }
    if (source == 27 && target != 27) {
        ShowDriverMonitorGroup(false);
    }
    // Between two models of the fourth generation these rows stay as they are. On leaving it,
    // m_nBeep is still a volume index here, and FillBeepOnOffCombo turns it into an on/off index.
    if (IsFourthGeneration(source) && !IsFourthGeneration(target)) {
        ShowAll({20703, kIdcRecSplit}, false);
        FillBeepOnOffCombo(m_nBeep);
        ShowAll({20317, kIdcAsciiOnly}, false);
        m_bAsciiOnly = 0;
        m_bIdAsciiFilter = false;
        ShowAll({kIdcCardFormatFunc, kIdcUseAux}, true);
    }
    if (source == 32 && target != 32) {
        ShowExtensionGroups(false);
    }
    // A model of a few frames a minute or an hour had no parking recording; the first generation
    // records at most one frame a second.
    if (ShowsPerMinuteRates(source) && IsFirstGeneration(target) && m_nMainFrameRate > 4) {
        // The combo was dashed for the slow rate, so the list is built again and the choice set
        // aside in bit 22 returns.
        FillList(kIdcParkingRec, 20504, kOnOff);
        m_nParkingRec = Parked(m_dwPacked1, 22, 1);
    }
}

// The steps build on one another. The sub camera's lists are cut by the main resolution and rate,
// the 1080P rule looks at both cameras, and the kind of event-time list depends on the method, the
// main camera and the sub camera, so each of these must be settled before the step that reads it.
void CQLMCCfgDLG::BuildTarget(int source, int target) {
    // 1. Main resolution.
    FillList(kIdcMainResolution, 0, IsFourthGeneration(target) ? kResolutions1536 : kResolutions);
    m_nMainResolution = std::clamp(m_nMainResolution, 0, 3);
    // 2. Main frame rate.
    if (IsFirstGeneration(target)) {
        FillMainFrameRateShort();
    } else {
        // FillMainFrameRateShort cuts the member to the per-second rates but not the word, so
        // after a first-generation source bits 7-10 may still hold a slower rate. That rate is
        // taken up again here.
        int rate = IsFirstGeneration(source) ? Parked(m_dwPacked1, 7, 4) : m_nMainFrameRate;
        if ((IsWlm(source) && IsWlm(target)) || (target == 32 && (source == 16 || source == 28))) {
            // A rate of 0 does not select the first item: FillMainFrameRateCombo assigns the
            // member only for a rate beyond the per-second ones. Here the list is refilled,
            // m_nMainFrameRate stays, and the parking combo is not dashed by that call.
            rate = 0;
        }
        FillMainFrameRateCombo(rate);
    }
    // 3. Colour and camera choices.
    if (IsFirstGeneration(target)) {
        ShowAll({kIdcMainColorMode, kIdcSubColorMode, 20506, 20507}, false);
    } else if (IsSecondGeneration(target) || IsThirdGeneration(target)) {
        HideMainColorMode(source);
        FillSubColorModeCombo(source);
    } else if (IsWlm(target)) {
        LayOutWlmCameras(target);
        if (target == 19) {
            // LayOutWlmCameras has filled the lists, and the indices now come from the parked
            // codes: 2 or more is the second main camera, and a nonzero code is the second sub
            // camera.
            m_nMainColorMode = Parked(m_dwPacked1, 11, 3) >= 2 ? 1 : 0;
            m_nSubColorMode = m_nSubCamera != 1 && Parked(m_dwPacked2, 10, 3) != 0 ? 1 : 0;
        }
    } else if (IsFourthGeneration(target)) {
        ShowAll({kIdcMainColorMode, kIdcSubColorMode, 20506, 20507}, false);
        // Must follow the hiding above, because it shows the sub camera's combo and label 20507
        // again under their new meaning.
        FillSubCameraChoiceCombo();
    }
    // 4. Sub camera.
    if (IsFirstGeneration(target)) {
        FillSubCameraShort();
    } else {
        // The first generation lists a single sub resolution and holds index 0, so the wider
        // choice is read from bits 1-5. FillSubCameraCombos then limits it to the main resolution.
        if (IsFirstGeneration(source) && m_nSubCamera != 1) {
            m_nSubResolution = Parked(m_dwPacked2, 1, 5);
        }
        FillSubCameraCombos();
        // Both corrections work on the list and index that FillSubCameraCombos has just left, so
        // they come after it.
        if (IsFourthGeneration(source) && !IsFourthGeneration(target)) {
            WidenSubRateAfterDivisors();
        } else if (IsFourthGeneration(target) && !IsFourthGeneration(source)) {
            RestrictSubRateForDivisors();
        }
    }
    if (IsLaterGeneration(target) && Is1080PRuleOn()) {
        Apply1080PRule();
    } else {
        m_panel.Fill(kIdcRecMode, kMethods);
    }
    // 5. Event time.
    if (IsFirstGeneration(target)) {
        if (m_nRecMode == 0) {
            Dash(kIdcEventRecTime, 20306);
        } else {
            // The short list holds codes 0 to 4 in order, so index and code are the same. A longer
            // time parked by another model, such as code 6, falls back to the first item.
            FillList(kIdcEventRecTime, 20306, Slice(mc_event_time::CodeTexts(), 0, 4));
            const int code = Parked(m_dwPacked1, 14, 4);
            m_nEventRecTime = code > 4 ? 0 : code;
        }
    } else if (IsFirstGeneration(source)) {
        FillEventTimeFromWord(source);
    } else if (m_nRecMode != 0) {
        // The model change put the selection into code form: the target's list shows that code.
        const int kind =
            mc_event_time::KindFor(m_nRecMode, m_nMainResolution, m_nMainFrameRate, m_nSubCamera != 1);
        FillList(kIdcEventRecTime, 20306, mc_event_time::ItemsOfKind(kind));
        m_nEventRecTime = mc_event_time::IndexOfCode(kind, m_nEventRecTime);
    }
    // 6. History, speed pulse, AUX and the card-format function.
    BuildTargetHistory(source, target);
    if (HasSpeedPulse(target)) {
        FillSpeedPulseCombo(source);
    }
    if (!IsFourthGeneration(target)) {
        if (HasAux(target)) {
            m_bUseAux = Parked(m_dwPacked1, 30, 1);
            // Locking is asked for on entry 27 alone, as the other AUX models have no driver
            // monitor.
            LockAuxForWarnings(target == 27 && AnyWarningOn());
        } else {
            m_bUseAux = 0;
            m_panel.Enable(kIdcUseAux, false);
        }
        if (HasCardFormat(target)) {
            // A card with a password never gets the recorder's own card format switched on here.
            const bool locked = !m_strPassword.IsEmpty();
            m_bCardFormatFunc = locked ? 0 : Parked(m_dwPacked1, 31, 1);
            m_panel.Enable(kIdcCardFormatFunc, !locked);
        } else {
            m_bCardFormatFunc = 0;
            m_panel.Enable(kIdcCardFormatFunc, false);
        }
    }
    // 7. Gyro and parking recording.
    if (IsWlm(target)) {
        // WLM models offer no parking recording, so the index goes into bit 22 before the combo is
        // dashed. ParkSourceSettings reads it there when the model leaves the WLM pair.
        Park(m_dwPacked1, 22, 1, m_nParkingRec);
        Dash(kIdcParkingRec, 20504);
        FillList(kIdcGyroRec, 20401, kEnabledDisabled);
        m_nGyroRec = Parked(m_dwPacked1, 27, 1);
        ApplyGyroState();
    } else if (IsFourthGeneration(target)) {
        m_panel.Fill(kIdcGyroRec, kEnabledDisabled);
        m_nGyroRec = 1;
        ApplyGyroState();
        // Comes after ApplyGyroState so that nothing done there can leave the combo open: these
        // models show the gyro row but do not let it be changed.
        EnableAll({kIdcGyroRec, 20401}, false);
    } else {
        Dash(kIdcGyroRec, 20401);
        m_nGyroRec = 1;
        ApplyGyroState();
    }
    // 8. The fourth generation's own rows.
    if (IsFourthGeneration(target)) {
        ShowAndEnable({20703, kIdcRecSplit}, true);
        m_panel.Fill(kIdcRecSplit, kSplits);
        // Code 3 is the second split choice; other codes show the first.
        m_nRecSplit = Parked(m_dwPacked2, 23, 3) == 3 ? 1 : 0;
        // From another fourth-generation model m_nBeep is already a volume. Converting it again
        // would read volume 1 as "off" and make it 0.
        if (!IsFourthGeneration(source)) {
            FillBeepVolumeCombo(m_nBeep);
        }
        ShowAll({20317, kIdcAsciiOnly}, true);
        ShowAll({kIdcCardFormatFunc, kIdcUseAux}, false);
        m_bCardFormatFunc = 0;
        m_bUseAux = 0;
        if (target == 32) {
            ShowExtensionGroups(true);
            m_panel.Enable(kIdcCardFormatFunc, false);
        }
    }
}

void CQLMCCfgDLG::BuildTargetHistory(int source, int target) {
    if (!HasHistory(target)) {
        Dash(kIdcHistoryRecTime, 20304);
        Dash(kIdcHistoryFrameRate, 20309);
        Dash(kIdcOverwriteHistory, 20312);
        return;
    }
    if (IsWlm(target)) {
        // The source's history time (none from a model without history) carries over.
        if (!HasHistory(source)) {
            // Index 3 is the placeholder appended below, which stands for no history. It matches
            // the value 3 that the two-bit field of the word uses for the same state.
            m_nHistoryRecTime = 3;
        }
        std::vector<std::string> times = kHistoryTimes;
        times.push_back(kPlaceholder);
        FillList(kIdcHistoryRecTime, 20304, times);
    } else {
        FillList(kIdcHistoryRecTime, 20304, kHistoryTimes);
        const int parked = Parked(m_dwPacked1, 19, 2);
        // The list filled here has no placeholder, so a parked 3 becomes the first time.
        m_nHistoryRecTime = parked == 3 ? 0 : parked;
    }
    m_nOverwriteHistory = Parked(m_dwPacked1, 25, 1);
    m_nHistoryFrameRate = Parked(m_dwPacked1, 21, 1);
    // The rate and overwrite members were loaded just above, so they keep their parked values
    // although both combos show the placeholder.
    if (IsWlm(target) && m_nHistoryRecTime == 3) {
        Dash(kIdcHistoryFrameRate, 20309);
        Dash(kIdcOverwriteHistory, 20312);
        return;
    }
    FillList(kIdcOverwriteHistory, 20312, kOnOff);
    if (target == 5 || target == 6) {
        // One history frame a second, the only rate these models record.
        m_panel.Fill(kIdcHistoryFrameRate, {kHistoryRates.front()});
        EnableAll({kIdcHistoryFrameRate, 20309}, false);
        m_nHistoryFrameRate = 0;
    } else {
        FillList(kIdcHistoryFrameRate, 20309, kHistoryRates);
    }
}

// ---- Building blocks of the conversions ----

void CQLMCCfgDLG::LayOutWlmCameras(int entry) {
    // WLM-34 chooses its cameras where the others choose colour; WLM-31 has no choice.
    m_panel.SetText(20506, J("使用カメラ"));
    m_panel.SetText(20507, J("使用カメラ"));
    const bool choices = entry == 19;
    ShowAll({kIdcMainColorMode, kIdcSubColorMode, 20506, 20507}, choices);
    if (!choices) {
        m_panel.Fill(kIdcMainColorMode, {kPlaceholder});
        m_panel.Fill(kIdcSubColorMode, {kPlaceholder});
        return;
    }
    FillList(kIdcMainColorMode, 20506, kTwoCameras);
    if (m_nSubCamera != 1) {
        FillList(kIdcSubColorMode, 20507, kTwoCameras);
    } else {
        Dash(kIdcSubColorMode, 20507);
        m_nSubColorMode = 0;
    }
}

// The cut applies to the member alone; bits 7-10 of the recording word are not touched, and
// BuildTarget relies on them when a later target lists the slower rates.
void CQLMCCfgDLG::FillMainFrameRateShort() {
    FillList(kIdcMainFrameRate, 0, Slice(kRates, 0, kPerSecondRates - 1));
    m_nMainFrameRate = std::min(m_nMainFrameRate, kPerSecondRates - 1);
    m_strMainEventFrames = J(EventRateText(m_nMainFrameRate));
}

// Expects m_nRecMode to be current, since method 1 gets the per-second rates alone. For a rate
// within those, the parameter changes nothing and m_nMainFrameRate keeps its value, so callers
// must have it right beforehand.
void CQLMCCfgDLG::FillMainFrameRateCombo(int rate) {
    const bool eventOnly = m_nRecMode == 1;
    FillList(kIdcMainFrameRate, 0, eventOnly ? Slice(kRates, 0, kPerSecondRates - 1) : kRates);
    if (rate > kPerSecondRates - 1 && !eventOnly) {
        // No parking recording at a few frames a minute or an hour; its choice waits.
        if (m_panel.Count(kIdcParkingRec) == static_cast<int>(kOnOff.size())) {
            Park(m_dwPacked1, 22, 1, m_nParkingRec);
        }
        m_nMainFrameRate = rate;
        Dash(kIdcParkingRec, 20504);
        m_nParkingRec = 1;
    }
    if (eventOnly) {
        m_nMainFrameRate = std::min(m_nMainFrameRate, kPerSecondRates - 1);
    }
    m_strMainEventFrames = J(EventRateText(m_nMainFrameRate));
}

void CQLMCCfgDLG::HideMainColorMode(int /*source*/) {
    m_panel.Fill(kIdcMainColorMode, {kPlaceholder});
    m_panel.Enable(kIdcMainColorMode, false);
    // LayOutWlmCameras gives this label another text, so it is put back before the row is hidden.
    m_panel.SetText(20506, J("カラーモード"));
    ShowAll({kIdcMainColorMode, 20506}, false);
    m_nMainColorMode = 0;
}

// Leaves the resolution and rate members as they are; only the controls and the event-frame text
// change.
void CQLMCCfgDLG::DashSubCamera() {
    Dash(kIdcSubResolution, 20501);
    Dash(kIdcSubFrameRate, 20502);
    m_panel.Enable(20503, false);
    m_strSubEventFrames = J(kPlaceholder);
}

void CQLMCCfgDLG::FillSubCameraShort() {
    if (m_nSubCamera == 1) {
        DashSubCamera();
        return;
    }
    EnableAll({kIdcSubResolution, kIdcSubFrameRate, 20501, 20502, 20503}, true);
    // Index 0 of this list is the main camera's own rate, so the sub camera cannot be set faster
    // than the main one. FillMainFrameRateShort must have run first: with a main rate past the
    // last per-second one the difference below would turn negative.
    FillList(kIdcSubFrameRate, 0, Slice(kRates, m_nMainFrameRate, kPerSecondRates - 1));
    // The cap applies to the absolute rate, which is then made relative again: main 2 and sub 1
    // give 3, and sub returns to 1 unless the cap lowered the 3.
    const int absolute = std::min(m_nMainFrameRate + m_nSubFrameRate, kPerSecondRates - 1);
    m_nSubFrameRate = absolute - m_nMainFrameRate;
    m_strSubEventFrames = J(EventRateText(absolute));
    FillList(kIdcSubResolution, 0, {kResolutions.front()});
    m_nSubResolution = 0;
}

void CQLMCCfgDLG::FillSubCameraCombos() {
    if (m_nSubCamera == 1) {
        DashSubCamera();
        return;
    }
    EnableAll({kIdcSubResolution, kIdcSubFrameRate, 20501, 20502, 20503}, true);
    // Method 1 stops at the per-second rates for the sub camera too, in step with
    // FillMainFrameRateCombo.
    const int last = m_nRecMode == 1 ? kPerSecondRates - 1 : static_cast<int>(kRates.size()) - 1;
    const std::vector<std::string> rates = Slice(kRates, m_nMainFrameRate, last);
    FillList(kIdcSubFrameRate, 0, rates);
    m_nSubFrameRate = std::clamp(m_nSubFrameRate, 0, static_cast<int>(rates.size()) - 1);
    m_strSubEventFrames = J(EventRateText(m_nMainFrameRate + m_nSubFrameRate));
    // The list ends at the main camera's index, so the sub resolution can never stand later in the
    // list than the main one; the clamp below brings an older index into that range.
    FillList(kIdcSubResolution, 0,
             Slice(IsFourthGeneration(Entry()) ? kResolutions1536 : kResolutions, 0, m_nMainResolution));
    m_nSubResolution = std::clamp(m_nSubResolution, 0, m_nMainResolution);
}

void CQLMCCfgDLG::FillSubColorModeCombo(int /*source*/) {
    m_panel.SetText(20507, J("カラーモード"));
    ShowAll({kIdcSubColorMode, 20507}, true);
    if (m_nSubCamera == 1) {
        Dash(kIdcSubColorMode, 20507);
        m_nSubColorMode = 0;
        return;
    }
    FillList(kIdcSubColorMode, 20507, kColours);
    // A surround or infrared choice of another model is no colour mode: colour.
    m_nSubColorMode = Parked(m_dwPacked2, 10, 3) == 1 ? 1 : 0;
}

void CQLMCCfgDLG::FillSubCameraChoiceCombo() {
    m_panel.SetText(20507, J("使用カメラ"));
    ShowAll({kIdcSubColorMode, 20507}, true);
    if (m_nSubCamera == 1) {
        Dash(kIdcSubColorMode, 20507);
        m_nSubColorMode = 0;
        return;
    }
    FillList(kIdcSubColorMode, 20507, kThreeCameras);
    // The camera codes: 2 the surround camera, 4 the infrared one; a colour mode of another model
    // is the wide-angle camera.
    const int code = Parked(m_dwPacked2, 10, 3);
    m_nSubColorMode = code == 4 ? 2 : code == 2 ? 1 : 0;
}

void CQLMCCfgDLG::FillEventTimeFromWord(int source) {
    // Other sources are handled in BuildTarget, where the member already holds a code. After a
    // first-generation source the code is taken from the word instead.
    if (!IsFirstGeneration(source)) {
        return;
    }
    if (m_nRecMode == 0) {
        Dash(kIdcEventRecTime, 20306);
        return;
    }
    const int kind =
        mc_event_time::KindFor(m_nRecMode, m_nMainResolution, m_nMainFrameRate, m_nSubCamera != 1);
    FillList(kIdcEventRecTime, 20306, mc_event_time::ItemsOfKind(kind));
    // The word stores a code and a list of some kind may show just a part of the codes, so the
    // code is looked up rather than used as an index.
    m_nEventRecTime = mc_event_time::IndexOfCode(kind, Parked(m_dwPacked1, 14, 4));
}

void CQLMCCfgDLG::FillSpeedPulseCombo(int source) {
    // A source with speed pulse leaves a list and an index that fit the target as well.
    if (HasSpeedPulse(source)) {
        return;
    }
    std::vector<std::string> pulses = kPulses;
    if (m_byPulseRaw != 0) {
        pulses.push_back(PulseCountText(m_byPulseRaw));
    }
    FillList(kIdcSpeedPulse, 20505, pulses);
    // Undoes the parking: code 3 selects index 2. Code 0 selects the custom item at 7 when a
    // custom count was remembered and the list above received its extra entry; otherwise index 0
    // is selected.
    const int code = Parked(m_dwPacked2, 13, 3);
    if (code != 0) {
        m_nSpeedPulse = code - 1;
    } else {
        m_nSpeedPulse = m_byPulseCustom != 0 && m_byPulseRaw != 0 ? 7 : 0;
    }
}

void CQLMCCfgDLG::ShowDriverMonitorGroup(bool shown) {
    ShowAll({21111, 20677, 20678, 20679, 20680, 20681, 20682, 20683, 20684, kIdcDistractEvent,
             kIdcDistractWarn, kIdcDistractSpeed, kIdcDrowsyEvent, kIdcDrowsyWarn, kIdcDrowsySpeed,
             kIdcDrowsyEventLevel, kIdcDrowsyWarnLevel},
            shown);
}

void CQLMCCfgDLG::RestrictSubRateForDivisors() {
    if (m_nSubCamera == 1) {
        return;
    }
    // Main rate 1 leaves rates 1 and 3, and main rate 3 leaves itself. With main 1, a relative
    // index of 2 or 3 moves to item 1, which is kRates[3], and an index of 0 or 1 goes to item 0,
    // which is kRates[1]. Other main rates keep the list they have.
    if (m_nMainFrameRate == 1) {
        FillList(kIdcSubFrameRate, 0, {kRates[1], kRates[3]});
        m_nSubFrameRate = m_nSubFrameRate > 1 ? 1 : 0;
    } else if (m_nMainFrameRate == 3) {
        FillList(kIdcSubFrameRate, 0, {kRates[3]});
        m_nSubFrameRate = 0;
    }
    SubEventFramesText();
}

void CQLMCCfgDLG::WidenSubRateAfterDivisors() {
    if (m_nSubCamera == 1) {
        return;
    }
    if (m_nMainFrameRate == 1) {
        FillList(kIdcSubFrameRate, 0, Slice(kRates, 1, kPerSecondRates - 1));
        // In the two-item list index 1 was kRates[3]; in the list starting at kRates[1] the same
        // rate stands at index 2.
        m_nSubFrameRate = m_nSubFrameRate == 1 ? 2 : m_nSubFrameRate;
    } else if (m_nMainFrameRate == 3) {
        FillList(kIdcSubFrameRate, 0, Slice(kRates, 3, kPerSecondRates - 1));
        m_nSubFrameRate = 0;
    }
    SubEventFramesText();
}

void CQLMCCfgDLG::ShowExtensionGroups(bool shown) {
    ShowAll({20308, kIdcRecExtension, 21114, 20773, 20774, kIdcVoltageMonitor, kIdcDetectVoltage, 21115,
             kIdcStandbySchedule},
            shown);
}

void CQLMCCfgDLG::FillBeepVolumeCombo(int beep) {
    m_panel.SetText(20315, J("音量"));
    m_panel.Fill(kIdcBeep, kVolumes);
    // Off (1) becomes volume 0 and on (0) becomes volume 2. FillBeepOnOffCombo maps volume 0 back
    // to off and the rest to on, so a middle volume comes back as 2 after a round trip.
    m_nBeep = beep == 1 ? 0 : 2;
}

void CQLMCCfgDLG::FillBeepOnOffCombo(int volume) {
    m_panel.SetText(20315, J("ビープ音"));
    m_panel.Fill(kIdcBeep, kOnOff);
    m_nBeep = volume == 0 ? 1 : 0;
}

// ---- Factory settings ----

void CQLMCCfgDLG::OnBnClickedRestoreDefaults() {
    InHandlerFrame([&] {
        // These values stand if the entry has no factory row; the controls are then left alone.
        // The gyro word is the same for all models: 0x5551 carries turn sensitivity 5 in bits
        // 12-15.
        m_dwPacked1 = 0;
        m_dwPacked2 = 0;
        m_dwPacked3 = 0x5552;
        m_wPacked4 = 0x5551;
        const int entry = Entry();
        const auto factory =
            std::find_if(kFactoryWords.begin(), kFactoryWords.end(),
                         [entry](const FactoryWords& words) { return words.entry == entry; });
        if (factory == kFactoryWords.end()) {
            return;
        }
        m_dwPacked1 = factory->recording;
        m_dwPacked2 = factory->camera;
        m_dwPacked3 = factory->gSensor;
        RestoreFactoryControls(entry);
    });
}

// Works from the packed words, which the caller must have set to the factory values first. Members
// are set before the lists and states that depend on them are rebuilt.
void CQLMCCfgDLG::RestoreFactoryControls(int entry) {
    const DWORD r = m_dwPacked1;
    const DWORD c = m_dwPacked2;
    // The recording settings.
    m_nRecMode = 2;
    m_nMainResolution = std::min(Parked(r, 2, 5), 3);
    m_nMainFrameRate = Parked(r, 7, 4);
    m_nAudioRec = Parked(r, 18, 1);
    m_nHistoryRecTime = Parked(r, 19, 2);
    m_nHistoryFrameRate = Parked(r, 21, 1);
    m_nParkingRec = Parked(r, 22, 1);
    m_nOverwriteNormal = Parked(r, 23, 1);
    m_nOverwriteEvent = Parked(r, 24, 1);
    m_nOverwriteHistory = Parked(r, 25, 1);
    m_nGSensorRec = Parked(r, 26, 1);
    m_nGyroRec = Parked(r, 27, 1);
    m_nSubCamera = Parked(c, 0, 1);
    m_nSubResolution = Parked(c, 1, 5);
    m_nSubFrameRate = Parked(c, 6, 4);
    m_nMainColorMode = Parked(r, 11, 3) == 2 ? 1 : 0;
    // Code 1, as in 0x00402001, gives index 0. A model without speed pulse has code 0, and the
    // lower limit keeps its index from becoming -1.
    m_nSpeedPulse = std::max(Parked(c, 13, 3) - 1, 0);
    m_strMainEventFrames = J(EventRateText(Parked(c, 16, 3)));
    // The recorder's own card format stays off on a card with a password; it comes back with the
    // password's removal.
    m_bCardFormatFuncMemo = Parked(r, 31, 1);
    m_bCardFormatFunc = m_strPassword.IsEmpty() ? m_bCardFormatFuncMemo : 0;
    // The fourth generation keeps its sound setting as a volume in the camera word, the others as
    // one bit of the recording word. 0x09C00001 gives split 1 from bits 23-25 holding 3, and
    // volume 2 from bits 26-27.
    if (IsFourthGeneration(entry)) {
        m_nRecSplit = Parked(c, 23, 3) == 3 ? 1 : 0;
        m_nBeep = Parked(c, 26, 2);
        m_nRecExtension = Parked(c, 28, 2);
    } else {
        m_nBeep = Parked(r, 29, 1);
    }
    if (entry == 19) {
        m_nMainColorMode = 1;
    }

    // The sensitivities.
    m_nSensAll = 5;
    m_nSensShock = Parked(m_dwPacked3, 4, 4);
    m_nSensStart = Parked(m_dwPacked3, 8, 4);
    m_nSensHandle = Parked(m_dwPacked3, 12, 4);
    // The three-axis words, such as 0x5552, have nothing in bits 16-19; the brake then gets 5 like
    // the other axes. 0x00055553 carries its own 5 there.
    m_nSensBrake = Parked(m_dwPacked3, 16, 4) != 0 ? Parked(m_dwPacked3, 16, 4) : 5;
    m_nSensTurn = Parked(m_wPacked4, 12, 4);
    m_strSensAllValue.Format("%d", m_nSensAll);
    m_strSensShockValue.Format("%d", m_nSensShock);
    m_strSensStartValue.Format("%d", m_nSensStart);
    m_strSensHandleValue.Format("%d", m_nSensHandle);
    m_strSensBrakeValue.Format("%d", m_nSensBrake);
    m_strSensTurnValue.Format("%d", m_nSensTurn);
    m_bAngleDetect = 0;
    m_bUseAux = 0;
    m_bSetDateTime = 0;
    // Bit 26 is clear in all the factory words, so the G-sensor index is 0 and the easy mode comes
    // on.
    m_bEasyMode = m_nGSensorRec == 0 ? 1 : 0;

    // The lists that follow the method, the rate and the sub camera.
    FillList(kIdcOverwriteNormal, 20310, kOnOff);
    FillList(kIdcOverwriteEvent, 20311, kOnOff);
    ShowEventFrameTexts(true);
    FillList(kIdcMainFrameRate, 20313,
             IsFirstGeneration(entry) ? Slice(kRates, 0, kPerSecondRates - 1) : kRates);
    if (!IsWlm(entry)) {
        FillList(kIdcParkingRec, 20504, kOnOff);
    }
    // The factory words of both WLM models hold 3 in bits 19-20, the "no history" item, so rate
    // and overwrite have nothing to apply to.
    if (IsWlm(entry) && m_nHistoryRecTime == 3) {
        Dash(kIdcOverwriteHistory, 20312);
        Dash(kIdcHistoryFrameRate, 20309);
    }
    DashSubCamera();
    EnableAll({20501, 20502, 20503}, false);
    m_panel.Fill(kIdcRecMode, kMethods);
    Dash(kIdcSubColorMode, 20507);
    m_nSubColorMode = 0;
    if (IsFirstGeneration(entry)) {
        FillList(kIdcEventRecTime, 20306, Slice(mc_event_time::CodeTexts(), 0, 4));
    } else {
        FillList(kIdcEventRecTime, 20306, mc_event_time::ItemsOfKind(5));
    }
    // Bits 14-17 are 0 in every factory word, so the first item of either list is selected and no
    // conversion from code to index is needed.
    m_nEventRecTime = Parked(r, 14, 4);
    if (HasSpeedPulse(entry)) {
        std::vector<std::string> pulses = kPulses;
        if (m_byPulseRaw != 0) {
            pulses.push_back(PulseCountText(m_byPulseRaw));
        }
        FillList(kIdcSpeedPulse, 20505, pulses);
    }
    if (IsFourthGeneration(entry)) {
        FillBeepVolumeCombo(1);
        // Read again because FillBeepVolumeCombo has just set m_nBeep to 0 for its argument of 1.
        m_nBeep = Parked(c, 26, 2);
    }
    // Needs the sensitivities, the G-sensor and gyro indices and the easy mode set above.
    ApplyGSensorState();
    ApplyGyroState();
    if (HasAux(entry)) {
        m_panel.Enable(kIdcUseAux, true);
    }
    if (entry == 27) {
        m_nDistractEvent = 1;
        m_nDistractWarn = 1;
        m_nDrowsyEvent = 1;
        m_nDrowsyWarn = 1;
        m_nDistractSpeed = 0;
        m_nDrowsySpeed = 0;
        m_nDrowsyEventLevel = 0;
        m_nDrowsyWarnLevel = 0;
        Dash(kIdcDistractSpeed, 20679);
        Dash(kIdcDrowsySpeed, 20682);
        Dash(kIdcDrowsyEventLevel, 20683);
        Dash(kIdcDrowsyWarnLevel, 20684);
    }
    if (entry == 32) {
        m_nVoltageMonitor = 1;
        m_nDetectVoltage = 0;
        Dash(kIdcDetectVoltage, 20774);
        // The change flag is raised when the emptied schedule differs from the loaded one, but it
        // is not lowered here: if the two are equal, an earlier value of the flag stays.
        m_schedule.fill(0);
        // The cleared schedule is an edit like any other: the save writes it.
        m_bScheduleChanged = m_schedule != m_scheduleLoaded ? 1 : m_bScheduleChanged;
    }
    // Goes with m_bSetDateTime, which was cleared above.
    m_panel.Enable(kIdcDate, false);
    m_panel.Enable(kIdcTime, false);
}
