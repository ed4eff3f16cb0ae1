// CQLMCCfgDLG: the shock and turn sensors (G-sensor and gyro recording, the easy mode, the
// sensitivity trackbars and their two layouts), the distraction and drowsiness warnings of VT-56,
// the voltage monitor and standby schedule of VT-59, the password's lock on the recorder's own
// card format, and the half-width option of the SD-card ID.
#include "app/progress/end_dialog_on_abort.h"
#include "settings/families/family_cfg_support.h"
#include "settings/families/mc_cfg_items.h"
#include "settings/families/ql_mc_cfg_dlg.h"
#include "settings/rw_schedule_dlg.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace mc_items;
using namespace mc_models;

using family_cfg::J;
using family_cfg::kVoltageHundredths;

namespace {

// The labels, value texts and trackbars of the easy mode's one level, and of the single axes.
constexpr std::initializer_list<int> kMcEasyRow = {20404, 20410, CQLMCCfgDLG::kIdcTrackbarAll};
constexpr std::initializer_list<int> kAxisRows = {20405,
                                                  20406,
                                                  20407,
                                                  20411,
                                                  20412,
                                                  20413,
                                                  CQLMCCfgDLG::kIdcTrackbarShock,
                                                  CQLMCCfgDLG::kIdcTrackbarStartBrake,
                                                  CQLMCCfgDLG::kIdcTrackbarHandle,
                                                  20409,
                                                  20415,
                                                  CQLMCCfgDLG::kIdcTrackbarBrake};
constexpr std::initializer_list<int> kMcBrakeRow = {20409, 20415, CQLMCCfgDLG::kIdcTrackbarBrake};
constexpr std::initializer_list<int> kTurnRow = {20408, 20414, CQLMCCfgDLG::kIdcTrackbarTurn};

// The steering row in the template's units (as template 132 places it): its label, value text and
// trackbar. The four-axis layout moves it one row down, where the brake row of the three-axis layout
// would follow.
struct RowPlace {
    int id;
    int x;
    int y;
    int width;
    int height;
};
constexpr std::array<RowPlace, 3> kHandleRow = {
    {{20407, 370, 117, 72, 8}, {20413, 512, 117, 9, 8}, {CQLMCCfgDLG::kIdcTrackbarHandle, 444, 115, 65, 15}}};
constexpr int kFourAxisRowShift = 20;

} // namespace

// ---- The sensitivity part ----

void CQLMCCfgDLG::ApplyGSensorState() {
    if (m_nGSensorRec == 0) {
        EnableAll({20402, 20403, kIdcEasyMode}, true);
        const bool easy = m_bEasyMode != 0;
        // The four-axis models keep their own layout, so that the shock level keeps its fifteen
        // steps.
        m_bySensMode = IsFourAxis(Entry()) ? 3 : easy ? 2 : 1;
        EnableAll(kMcEasyRow, easy);
        EnableAll(kAxisRows, !easy);
        return;
    }
    m_bySensMode = 0;
    m_panel.Enable(kIdcEasyMode, false);
    // The scale's end labels go with the G-sensor; only turning the gyro on lights them again.
    EnableAll({20402, 20403}, false);
    EnableAll(kMcEasyRow, false);
    EnableAll(kAxisRows, false);
}

void CQLMCCfgDLG::ApplyGyroState() {
    if (m_nGyroRec == 0) {
        m_bTurnSensOn = 1;
        EnableAll(kTurnRow, true);
        EnableAll({20402, 20403}, true);
        return;
    }
    m_bTurnSensOn = 0;
    EnableAll(kTurnRow, false);
    if (m_nGSensorRec == 1) {
        EnableAll({20402, 20403}, false);
    }
}

void CQLMCCfgDLG::OnCbnSelchangeGSensorRec() {
    InHandlerFrame([&] { ApplyGSensorState(); });
}

void CQLMCCfgDLG::OnCbnSelchangeGyroRec() {
    InHandlerFrame([&] { ApplyGyroState(); });
}

void CQLMCCfgDLG::OnBnClickedEasyMode() {
    InHandlerFrame([&] {
        const bool easy = m_bEasyMode != 0;
        const bool fourAxis = IsFourAxis(Entry());
        EnableAll(kMcEasyRow, easy);
        EnableAll(kAxisRows, !easy);
        if (easy) {
            m_bySensMode = fourAxis ? 3 : 2;
            if (fourAxis) {
                // The single levels wait beside the common one, to come back when it is left.
                DWORD kept = m_dwPacked3 & 0xFu;
                Park(kept, 4, 4, m_nSensShock);
                Park(kept, 8, 4, m_nSensStart);
                Park(kept, 12, 4, m_nSensHandle);
                Park(kept, 16, 4, m_nSensBrake);
                m_dwPacked3 = kept;
            }
            return;
        }
        m_bySensMode = fourAxis ? 3 : 1;
        if (fourAxis) {
            m_nSensBrake = Parked(m_dwPacked3, 16, 4);
            m_strSensBrakeValue.Format("%d", m_nSensBrake);
        }
        m_nSensShock = Parked(m_dwPacked3, 4, 4);
        m_nSensStart = Parked(m_dwPacked3, 8, 4);
        m_nSensHandle = Parked(m_dwPacked3, 12, 4);
        m_strSensShockValue.Format("%d", m_nSensShock);
        m_strSensStartValue.Format("%d", m_nSensStart);
        m_strSensHandleValue.Format("%d", m_nSensHandle);
    });
}

void CQLMCCfgDLG::SetSensitivityRows(bool fourAxis) {
    m_strSensLow = J(fourAxis ? "敏感" : "敏感\n(1)");
    m_strSensHigh = J(fourAxis ? "鈍感" : "鈍感\n(9)");
    m_panel.SetText(20406, J(fourAxis ? "急発進" : "急発進/急ブレーキ"));
    for (const RowPlace& place : kHandleRow) {
        CRect rect(place.x, place.y + (fourAxis ? kFourAxisRowShift : 0), place.x + place.width,
                   place.y + (fourAxis ? kFourAxisRowShift : 0) + place.height);
        if (GetSafeHwnd() != 0) {
            MapDialogRect(&rect);
        }
        m_panel.Move(place.id, rect);
    }
    ShowAll(kMcBrakeRow, fourAxis);
}

void CQLMCCfgDLG::ApplyFourAxisLayout(int source) {
    if (!mc_models::IsMcEntry(source) || IsFourAxis(source)) {
        return;
    }
    SetSensitivityRows(true);
    m_panel.SetRange(kIdcTrackbarShock, 1, 15);
    EnableAll(kMcBrakeRow, m_nGSensorRec == 0 && m_bEasyMode == 0);
    if (m_nGSensorRec == 0) {
        m_bySensMode = 3;
    }
}

void CQLMCCfgDLG::ApplyThreeAxisLayout(int source) {
    if (!IsFourAxis(source)) {
        return;
    }
    if (m_nSensShock > 9) {
        m_nSensShock = 9;
        m_strSensShockValue = "9";
    }
    SetSensitivityRows(false);
    m_panel.SetRange(kIdcTrackbarShock, 1, 9);
    if (m_nGSensorRec == 0) {
        ApplyGSensorState();
    } else {
        EnableAll(kMcEasyRow, false);
        EnableAll(kAxisRows, false);
    }
}

// ---- The driver monitor (VT-56) ----

void CQLMCCfgDLG::LockAuxForWarnings(bool anyOn) {
    if (anyOn) {
        // The warnings take their signal from the AUX input.
        m_bUseAux = 1;
        m_panel.Enable(kIdcUseAux, false);
    } else {
        m_panel.Enable(kIdcUseAux, true);
    }
}

bool CQLMCCfgDLG::AnyWarningOn() const {
    return m_nDistractEvent == 0 || m_nDistractWarn == 0 || m_nDrowsyEvent == 0 || m_nDrowsyWarn == 0;
}

void CQLMCCfgDLG::SwitchDistraction(int previous, int own, int other) {
    // The two distraction functions share their speed: only the first one on, and the last one
    // off, change it.
    if (own == previous || other != 1) {
        return;
    }
    if (own == 0) {
        FillList(kIdcDistractSpeed, 20679, kSpeeds);
        m_nDistractSpeed = Parked(m_wPacked5, 2, 4);
        LockAuxForWarnings(true);
        return;
    }
    Park(m_wPacked5, 2, 4, m_nDistractSpeed);
    Dash(kIdcDistractSpeed, 20679);
    m_nDistractSpeed = 0;
    if (!AnyWarningOn()) {
        LockAuxForWarnings(false);
    }
}

void CQLMCCfgDLG::SwitchDrowsiness(int previous, int own, int other, bool eventSide) {
    if (own == previous) {
        return;
    }
    const int levelCombo = eventSide ? kIdcDrowsyEventLevel : kIdcDrowsyWarnLevel;
    const int levelLabel = eventSide ? 20683 : 20684;
    const int levelBit = eventSide ? 12 : 14;
    int& level = eventSide ? m_nDrowsyEventLevel : m_nDrowsyWarnLevel;
    if (own == 0) {
        if (other == 1) {
            // The first drowsiness function on brings the shared speed back.
            FillList(kIdcDrowsySpeed, 20682, kSpeeds);
            m_nDrowsySpeed = Parked(m_wPacked5, 8, 4);
            LockAuxForWarnings(true);
        }
        FillList(levelCombo, levelLabel, kLevels);
        level = Parked(m_wPacked5, levelBit, 2);
        return;
    }
    // Only a combo that shows a value parks it: a "---" would overwrite the value it waits for.
    Park(m_wPacked5, levelBit, 2, level);
    Dash(levelCombo, levelLabel);
    level = 0;
    if (other == 1) {
        Park(m_wPacked5, 8, 4, m_nDrowsySpeed);
        Dash(kIdcDrowsySpeed, 20682);
        m_nDrowsySpeed = 0;
        if (!AnyWarningOn()) {
            LockAuxForWarnings(false);
        }
    }
}

void CQLMCCfgDLG::OnCbnSelchangeDistractEvent() {
    const int previous = m_nDistractEvent;
    InHandlerFrame([&] { SwitchDistraction(previous, m_nDistractEvent, m_nDistractWarn); });
}

void CQLMCCfgDLG::OnCbnSelchangeDistractWarn() {
    const int previous = m_nDistractWarn;
    InHandlerFrame([&] { SwitchDistraction(previous, m_nDistractWarn, m_nDistractEvent); });
}

void CQLMCCfgDLG::OnCbnSelchangeDrowsyEvent() {
    const int previous = m_nDrowsyEvent;
    InHandlerFrame([&] { SwitchDrowsiness(previous, m_nDrowsyEvent, m_nDrowsyWarn, true); });
}

void CQLMCCfgDLG::OnCbnSelchangeDrowsyWarn() {
    const int previous = m_nDrowsyWarn;
    InHandlerFrame([&] { SwitchDrowsiness(previous, m_nDrowsyWarn, m_nDrowsyEvent, false); });
}

// ---- Voltage, schedule, password and ID ----

void CQLMCCfgDLG::OnCbnSelchangeVoltageMonitor() {
    const bool wasOn = m_panel.Count(kIdcDetectVoltage) == static_cast<int>(kVoltages.size());
    InHandlerFrame([&] {
        if (m_nVoltageMonitor == 1) {
            if (wasOn) {
                const DWORD hundredths = m_nDetectVoltage >= 0 && m_nDetectVoltage < 8
                                             ? kVoltageHundredths[static_cast<std::size_t>(m_nDetectVoltage)]
                                             : 0;
                m_dwVoltageWord = (m_dwVoltageWord & 0xFFFFu) | (hundredths << 16);
            }
            Dash(kIdcDetectVoltage, 20774);
            return;
        }
        FillList(kIdcDetectVoltage, 20774, kVoltages);
        const auto parked = std::find(std::begin(kVoltageHundredths), std::end(kVoltageHundredths),
                                      static_cast<WORD>(m_dwVoltageWord >> 16));
        if (parked != std::end(kVoltageHundredths)) {
            m_nDetectVoltage = static_cast<int>(parked - std::begin(kVoltageHundredths));
        } else {
            m_nDetectVoltage = std::clamp(m_nDetectVoltage, 0, 7);
        }
    });
}

void CQLMCCfgDLG::OnBnClickedStandbySchedule() {
    // The schedule dialog's week starts a day later than the card's: its last day is the card's
    // first.
    constexpr std::size_t kDayBytes = 3;
    std::array<BYTE, 21> shown{};
    std::memcpy(shown.data(), m_schedule.data() + kDayBytes, 18);
    std::memcpy(shown.data() + 18, m_schedule.data(), kDayBytes);
    CRWScheduleDLG schedule;
    schedule.SetSchedule(shown.data());
    const INT_PTR result = schedule.DoModal();
    if (result == IDOK) {
        const std::array<BYTE, 21>& edited = schedule.GetSchedule();
        std::memcpy(m_schedule.data() + kDayBytes, edited.data(), 18);
        std::memcpy(m_schedule.data(), edited.data() + 18, kDayBytes);
        if (m_schedule != m_scheduleLoaded) {
            m_bScheduleChanged = 1;
        }
    } else if (result == kClosedByRequestResult) {
        OnCancel();
    }
}

void CQLMCCfgDLG::OnEnChangePassword() {
    if (IsWritingControls()) {
        return;
    }
    const bool wasEmpty = m_strPassword.IsEmpty();
    InHandlerFrame([&] {
        if (wasEmpty) {
            m_bCardFormatFuncMemo = m_bCardFormatFunc;
        }
        if (!m_strPassword.IsEmpty()) {
            // A card with a password never gets the recorder's own card format switched on here.
            m_bCardFormatFunc = 0;
            m_panel.Enable(kIdcCardFormatFunc, false);
        } else {
            m_bCardFormatFunc = m_bCardFormatFuncMemo;
            const int entry = Entry();
            if (entry == 4 || entry == 5) {
                m_panel.Enable(kIdcCardFormatFunc, true);
            }
        }
    });
    ReadControls();
}

void CQLMCCfgDLG::OnBnClickedAsciiOnly() {
    InHandlerFrame([&] {
        m_bIdAsciiFilter = m_bAsciiOnly != 0;
        // An ID typed under the other rule may not fit this one.
        m_strSdCardId.Empty();
    });
}
