// CQLFNCfgDLG: "初期設定に戻す", which fills every control with the selected model's factory
// settings through the option words, and "機種変更を実行", which moves between the FN models or
// hands over to the dialog of another family.
#include "cardformat/dialog_model_table.h"
#include "platform/ui/combo_box.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/fn_cfg_items.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <algorithm>

using namespace cfg_dlg_texts;
using namespace fn_items;

namespace {

// The factory option words of a model: A..F, sensitivity, gyro and voltage words.
struct FactoryWords {
    // Stored in the order that kA to kF index, since OnBnClickedDefaults copies the array whole
    // into m_optionWords.w.
    std::array<DWORD, 6> w;
    DWORD sensitivity;
    WORD gyro;
    DWORD voltage;
};

// Any entry other than 52, 53 and 62 gets the last row, so the caller must rule out entries that
// are not FN first.
FactoryWords FactoryWordsOf(int entry) {
    if (entry == CQLFNCfgDLG::kEntry52 || entry == CQLFNCfgDLG::kEntry53) {
        return {{0x0800800E, 0x00C00001, 0x0001100B, 0x00011009, 0x4420, 0x1830}, 0x55553, 0x5551, 1};
    }
    if (entry == CQLFNCfgDLG::kEntry62) {
        return {{0x08009106, 0x00C00001, 0x0001100B, 0x00011009, 0x4220, 0x1830}, 0x55553, 0x5551, 1};
    }
    return {{0x88009106, 0x00C00001, 0x0001100B, 0x00011009, 0x4220, 0x21838}, 0x55553, 0x5551, 1};
}

// These two models offer selections 0 to 4, the others just 0 and 1, so a selection has to be
// converted when the model changes between the groups.
bool HasFiveCameraTypes(int entry) {
    return entry == CQLFNCfgDLG::kEntry62 || entry == CQLFNCfgDLG::kEntry63;
}

// Takes count bits from bit number first upwards: Bits(0x4420, 9, 2) is 0x22 & 3, which is 2.
// count must stay below 32, or the shift is undefined.
DWORD Bits(DWORD word, int first, int count) {
    return (word >> first) & ((1u << count) - 1u);
}

// A camera type from a lens field (0 wide, any other surround) and the heater bit.
int CameraTypeOf(DWORD lens, bool heater) {
    return (lens == 0 ? 0 : 1) + (heater ? 3 : 0);
}

} // namespace

// Unpacks m_optionWords into the selections, sliders and flags. The lists that depend on them are
// not refilled here, so the caller does that afterwards and then calls WriteControls.
void CQLFNCfgDLG::SetControlsFromOptionWords(int entry) {
    const std::array<DWORD, 6>& w = m_optionWords.w;
    Sel(kMethod) = 2;
    const DWORD res = Bits(w[kA], 2, 5);
    // Code 5 stands for selection 2 and everything else is capped at 3. Word A of 0x08009106 holds
    // 1 and gives selection 1; 0x0800800E holds 3 and gives 3.
    Sel(kMainRes) = res == 5 ? 2 : std::min<int>(static_cast<int>(res), 3);
    Sel(kMainRate) = static_cast<int>(Bits(w[kA], 7, 4));
    // The main camera's heater bit sits in word F, while the sub camera's sits in word B with its
    // lens.
    Sel(kMainCamera) = CameraTypeOf(Bits(w[kA], 14, 3), Bits(w[kF], 15, 1) != 0);
    Sel(kEventTime) = static_cast<int>(Bits(w[kE], 0, 4));
    Sel(kAudio) = static_cast<int>(Bits(w[kA], 26, 1));
    Sel(kHistoryTime) = static_cast<int>(Bits(w[kE], 4, 2));
    Sel(kHistoryRate) = static_cast<int>(Bits(w[kE], 6, 1));
    Sel(kOwContinuous) = static_cast<int>(Bits(w[kA], 28, 1));
    Sel(kOwEvent) = static_cast<int>(Bits(w[kA], 29, 1));
    Sel(kOwHistory) = static_cast<int>(Bits(w[kA], 30, 1));
    Sel(kSubCamera) = static_cast<int>(Bits(w[kB], 0, 1));
    const DWORD subRes = Bits(w[kB], 1, 5);
    Sel(kSubRes) = subRes == 5 ? 2 : std::min<int>(static_cast<int>(subRes), 3);
    Sel(kSubRate) = static_cast<int>(Bits(w[kB], 6, 4));
    Sel(kSubCameraType) = CameraTypeOf(Bits(w[kB], 13, 3), Bits(w[kB], 28, 1) != 0);
    // The field counts from 1 and the list from 0: word C of 0x0001100B holds 2, which gives
    // selection 1. A field of 0 also ends at 0.
    Sel(kKind) = std::max(static_cast<int>(Bits(w[kC], 2, 2)) - 1, 0);
    Sel(kRoute) = static_cast<int>(Bits(w[kC], 1, 1));
    Sel(kSendMethod) = 0;
    Sel(kSendMainRes) = 0;
    Sel(kSendSubRes) = 0;
    Sel(kSendMainRate) = static_cast<int>(Bits(w[kC], 10, 4));
    Sel(kSendAudio) = static_cast<int>(Bits(w[kC], 26, 1));
    // Word C adds 1 for the main camera and word D adds 2 for the sub camera, so main, sub and
    // both become selections 0, 1 and 2. The factory words name neither, and max keeps the result
    // at 0.
    const int cameras = (Bits(w[kC], 17, 3) != 0 ? 1 : 0) + (Bits(w[kD], 17, 3) != 0 ? 2 : 0);
    Sel(kSendCameras) = std::max(cameras - 1, 0);
    Sel(kGSensor) = static_cast<int>(Bits(w[kE], 7, 1));
    Sel(kGyro) = static_cast<int>(Bits(w[kE], 8, 1));
    Sel(kVolume) = static_cast<int>(Bits(w[kE], 9, 2));
    // The field in word E counts only if one of the two camera bits is set. For entry 63 bit 31 of
    // word A is set and the field is 0, which gives selection 1.
    const bool outputOn = Bits(w[kA], 31, 1) != 0 || Bits(w[kB], 27, 1) != 0;
    Sel(kOutput) = outputOn ? static_cast<int>(Bits(w[kE], 16, 2)) + 1 : 0;
    Sel(kExtension) = static_cast<int>(Bits(w[kE], 30, 2));
    const DWORD sending = Bits(w[kF], 0, 3);
    Sel(kSendLimit) = sending == 0 ? 0 : (sending == 6 ? 2 : 1);
    // Entry 63 has no choice here, so bit 3 of its word F is not shown, although its factory word
    // sets it.
    Sel(kOsd) = entry == kEntry63 ? 0 : static_cast<int>(Bits(w[kF], 3, 1));
    Sel(kSplit) = Bits(w[kF], 4, 3) == 3 ? 1 : 0;
    Sel(kAccSwitch) = Bits(w[kF], 14, 1) == 0 ? 1 : 0;
    // Bit 0 of word C set means no communication unit, whatever word F holds. The factory words
    // all set it.
    Sel(kUnit) = Bits(w[kC], 0, 1) != 0 ? 0 : std::min(static_cast<int>(Bits(w[kF], 8, 3)), 3);
    Sel(kVoltageMonitor) = static_cast<int>(m_optionWords.voltage & 1);
    SelectVoltage(m_optionWords.voltage >> 16);
    // Each slider takes four bits. 0x55553 gives 5 for the four G sensor sliders, and the top
    // digit of the gyro word 0x5551 gives 5 for the sharp turn.
    const DWORD g = m_optionWords.sensitivity;
    m_slider[kShock] = static_cast<int>(Bits(g, 4, 4));
    m_slider[kStart] = static_cast<int>(Bits(g, 8, 4));
    m_slider[kSteering] = static_cast<int>(Bits(g, 12, 4));
    m_slider[kBraking] = static_cast<int>(Bits(g, 16, 4));
    m_slider[kSharpTurn] = static_cast<int>(Bits(m_optionWords.gyro, 12, 4));
    m_setDateTime = 0;
    m_extendedRange = 0;
    m_angleDetection = static_cast<int>(Bits(w[kE], 14, 1));
}

void CQLFNCfgDLG::OnBnClickedDefaults() {
    ReadControls();
    RestoreModelSelection();
    const int entry = SelectedEntry();
    // ReadControls has already run, so the restored model selection still has to be written back
    // before leaving.
    if (!IsFNEntry(entry)) {
        WriteControls();
        return;
    }
    const FactoryWords factory = FactoryWordsOf(entry);
    m_optionWords.w = factory.w;
    m_optionWords.sensitivity = factory.sensitivity;
    m_optionWords.gyro = factory.gyro;
    m_optionWords.voltage = factory.voltage;
    if (entry == kEntry63) {
        DctDetectionValues& v = m_workDetectionValues;
        // 0 names the main camera, in line with bit 31 of word A in this model's factory row.
        // Fields not assigned here keep their values.
        v.v1 = 0;
        v.v2 = 1;
        v.v4 = 885;
        v.v7 = 0x838D;
        v.v8 = 0x991F;
        v.v9 = 0x22101011;
        v.v10 = 0x22101032;
        v.v11 = 0x22101011;
        v.v12 = 0;
        v.v13 = 0;
        v.v14 = 0x65ED7D55;
        v.v15 = 0x742682AB;
        if (DetectionValuesChanged()) {
            m_personDetectionChanged = 1;
        }
    }
    // Read before the next call, which clears m_extendedRange; the sliders' surroundings have to
    // move back only if they had been moved.
    const bool wasExtended = m_extendedRange != 0;
    SetControlsFromOptionWords(entry);

    // The recording method: continuous and event recording.
    FillList(kMethod, {kMethods[0], kMethods[1], kMethods[2]});
    FillList(kOwContinuous, {kOnOff[0], kOnOff[1]});
    FillList(kOwEvent, {kOnOff[0], kOnOff[1]});
    EnableAll({kOwContinuous, 20310, kOwEvent, 20311, kEventTime, 20306}, true);
    const bool unit = Sel(kUnit) != 0;
    RefreshFrameRateLists(Sel(kMethod), Sel(kMainRes), Sel(kMainRate), Sel(kSubCamera), Sel(kSubRes),
                          Sel(kSubRate), Sel(kUnit), Sel(kKind), Sel(kRoute), Sel(kSendCameras),
                          Sel(kSendMethod), Sel(kSendMainRate), Sel(kSendSubRate));
    FillEventTimeList(Sel(kMethod), Sel(kMainRes), Sel(kMainRate), Sel(kSubCamera), Sel(kUnit));
    FillHistoryLists(!unit);
    // Selection 0 means the sub camera is on. Word B of 0x00C00001 has bit 0 set, so the factory
    // settings switch it off and the placeholder branch runs.
    const bool subOn = Sel(kSubCamera) == 0;
    if (subOn) {
        FillResolutionsUpTo(kSubRes, Sel(kMainRes));
        FillCameraTypes(kSubCameraType, HasFiveCameraTypes(entry));
    } else {
        Placeholder(kSubRes);
        Placeholder(kSubCameraType);
    }
    EnableAll({kSubRes, kSubCameraType, 21101, 20501, 20507}, subOn);
    // The factory words name no communication unit: the transmission group does not apply.
    EmptyTransmissionGroup();
    // The low three bits of word F are 0 in the factory words, so this applies. The spin position
    // of 30 is what OnCbnSelchangeSendLimit shows when the minutes are switched on later.
    if (Sel(kSendLimit) == 0) {
        Placeholder(kSendLimit, 20740);
        SetTextUtf8(kIdcMinutes, kPlaceholder);
        m_ctrlMinutesSpin.SetPos(30);
        EnableAll({kIdcMinutes, kIdcMinutesSpin, 20775}, false);
    }
    for (int id : {kShock, kStart, kSteering, kBraking, kSharpTurn}) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(id))) {
            slider->SetRange(1, SliderRangeMax(id), TRUE);
        }
    }
    if (wasExtended) {
        MoveRangeSliders(false);
    }
    EnableSensitivityControls();
    // The same mode values as the sensor list handlers set, 3 and 1 for on; the drawing of the
    // sharp turn ticks looks at m_gyroMode.
    m_gSensorMode = Sel(kGSensor) == 0 ? 3 : 0;
    m_gyroMode = Sel(kGyro) == 0 ? 1 : 0;
    SetSliderTexts();
    FillVoltageList();
    const bool mainBit = Bits(m_optionWords.w[kA], 31, 1) != 0;
    const bool subBit = Bits(m_optionWords.w[kB], 27, 1) != 0;
    // The sub camera is chosen only when its bit stands alone; with both bits or neither it is the
    // main camera.
    SetOutputCamera(subBit && !mainBit);
    const bool radios = (mainBit || subBit || Sel(kOutput) != 0) && entry != kEntry63;
    EnableCtl(kIdcOutputMain, radios);
    EnableCtl(kIdcOutputSub, radios && subOn);
    EnableAll({kIdcDate, kIdcTime}, false);

    // No standby hour after the factory settings.
    m_workSchedule = m_schedule;
    // The copy above drops unsaved hours, so this asks whether the stored schedule has any hour to
    // clear. The test has to come before the fill, which would hide the answer.
    if (std::any_of(m_workSchedule.begin(), m_workSchedule.end(), [](BYTE b) { return b != 0; })) {
        m_scheduleChanged = 1;
    }
    m_workSchedule.fill(0);
    FillList(kSplit, {kSplits[0], kSplits[1]});
    EnableAll({kSplit, 20703}, true);
    WriteControls();
}

void CQLFNCfgDLG::OnBnClickedModelChange() {
    // Taken before ReadControls replaces the selection with the one now in the list; the pair
    // shows which models the change runs between.
    const int oldEntry = SelectedEntry();
    ReadControls();
    const int newEntry = SelectedEntry();
    // No model to change to (none offered, or one without settings): said, whatever was shown.
    if (newEntry == kDialogEntryNoModel) {
        ShowUnsupportedModel();
        RestoreModelSelection();
        WriteControls();
        return;
    }
    if (newEntry == oldEntry) {
        WriteControls();
        return;
    }
    if (!IsFNEntry(newEntry)) {
        // The other family's dialog starts from the card's settings: edits made here would be
        // lost without a word.
        const FNSettingWords words = PackAll(m_loaded);
        // The old model has to be back in place in case the user declines and goes on editing.
        // newEntry still holds the requested one for the switch below.
        RestoreModelSelection();
        const bool unchanged = IsUnchanged(words, SendLimitMinutes(), TimeToStore(), true, true);
        if (!unchanged && Ask(kUnsavedChanges, kTitle, MB_YESNO) != IDYES) {
            WriteControls();
            return;
        }
        SwitchToFamilyOf(DialogModelNumberOfEntry(newEntry));
        return;
    }
    const bool subOn = Sel(kSubCamera) == 0;
    if (!HasFiveCameraTypes(newEntry) && HasFiveCameraTypes(oldEntry)) {
        // Drops to the two types that the new model has: 3 and 4 lose the heater and become 0 and
        // 1, and 2 becomes 0.
        auto twoTypes = [](int type) { return type == 2 || type == 3 ? 0 : (type == 4 ? 1 : type); };
        Sel(kMainCamera) = twoTypes(Sel(kMainCamera));
        FillCameraTypes(kMainCamera, false);
        // A switched-off sub camera shows a placeholder in its type list, which must not be
        // refilled.
        if (subOn) {
            Sel(kSubCameraType) = twoTypes(Sel(kSubCameraType));
            FillCameraTypes(kSubCameraType, false);
        }
    } else if (HasFiveCameraTypes(newEntry) && !HasFiveCameraTypes(oldEntry)) {
        FillCameraTypes(kMainCamera, true);
        if (subOn) {
            FillCameraTypes(kSubCameraType, true);
        }
    }
    if (newEntry == kEntry63 && oldEntry != kEntry63) {
        ShowCtl(kIdcPersonDetection, true);
        // Entry 63 fixes this setting and the output, so both choices are put into the option
        // words before they are overwritten, and the branch for leaving 63 takes them back from
        // there.
        KeepInOptionWord(kF, 3, 1, Sel(kOsd) == 1 ? 1 : 0);
        Placeholder(kOsd, 20707);
        if (Sel(kOutput) != 0) {
            const bool fromSub = OutputFromSub();
            KeepInOptionWord(kB, 27, 1, fromSub ? 1 : 0);
            KeepInOptionWord(kA, 31, 1, fromSub ? 0 : 1);
        } else {
            // Both bits at 0 record that the output was off, which the forced selection below no
            // longer shows.
            KeepInOptionWord(kB, 27, 1, 0);
            KeepInOptionWord(kA, 31, 1, 0);
        }
        Sel(kOutput) = 1;
        EnableAll({kOutput, 20702, kIdcOutputMain, kIdcOutputSub}, false);
        // The person detection names the camera whose picture goes out.
        m_workDetectionValues.v1 = OutputFromSub() ? 1 : 0;
    } else if (oldEntry == kEntry63 && newEntry != kEntry63) {
        ShowCtl(kIdcPersonDetection, false);
        FillList(kOsd, {kOnOff[0], kOnOff[1]});
        Sel(kOsd) = static_cast<int>(KeptInOptionWord(kF, 3, 1));
        EnableAll({kOsd, 20707}, true);
        const bool mainBit = KeptInOptionWord(kA, 31, 1) != 0;
        const bool subBit = KeptInOptionWord(kB, 27, 1) != 0;
        // One bit set brings the output back with that camera, and none switches it off. Output
        // off on 62, then 63 and back, keeps two zeros and ends at selection 0 again.
        if (mainBit != subBit) {
            Sel(kOutput) = 1;
            SetOutputCamera(subBit);
        } else if (!mainBit) {
            Sel(kOutput) = 0;
        }
        EnableAll({kOutput, 20702}, true);
        EnableCtl(kIdcOutputMain, Sel(kOutput) != 0);
        EnableCtl(kIdcOutputSub, Sel(kOutput) != 0 && subOn);
    }
    // The controls stand for the new model from now on.
    m_prevModelSel = Sel(kModel);
    WriteControls();
}
