// CQLMCCfgDLG: the class's frame: the message map, the members exchanged with the controls, the
// trackbars and the side files.
#include "settings/families/ql_mc_cfg_dlg.h"

#include "platform/ui/data_exchange.h"
#include "platform/ui/gdi_objects.h"
#include "settings/cfg_side_files.h"
#include "settings/families/mc_cfg_items.h"

#include <initializer_list>

// Ties the controls of the settings dialog to the class's members and handlers. Messages from the
// combos, buttons and password edit go through the map to the handlers, while
// ExchangeFamilyMembers moves values between controls and members in the direction its flag gives.
// The trackbar overrides pass limits, bindings and tick marks through shared helpers, steered by
// m_bySensMode, m_bTurnSensOn and the G-sensor choice. The list helpers act on the panel and leave
// the index members alone, so code that refills a combo must also bring its member into range.
BEGIN_MESSAGE_MAP(CQLMCCfgDLG, CFamilyCfgFrame)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcRecMode, &CQLMCCfgDLG::OnCbnSelchangeRecMode)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcMainResolution, &CQLMCCfgDLG::OnCbnSelchangeMainResolution)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcMainFrameRate, &CQLMCCfgDLG::OnCbnSelchangeMainFrameRate)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcSubCamera, &CQLMCCfgDLG::OnCbnSelchangeSubCamera)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcSubResolution, &CQLMCCfgDLG::OnCbnSelchangeSubResolution)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcSubFrameRate, &CQLMCCfgDLG::OnCbnSelchangeSubFrameRate)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcSubColorMode, &CQLMCCfgDLG::OnCbnSelchangeSubColorMode)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcEventRecTime, &CQLMCCfgDLG::OnCbnSelchangeEventRecTime)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcHistoryRecTime, &CQLMCCfgDLG::OnCbnSelchangeHistoryRecTime)
ON_CBN_SELCHANGE(CFamilyCfgFrame::kIdcGSensorRec, &CQLMCCfgDLG::OnCbnSelchangeGSensorRec)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcGyroRec, &CQLMCCfgDLG::OnCbnSelchangeGyroRec)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcEasyMode, &CQLMCCfgDLG::OnBnClickedEasyMode)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcDistractEvent, &CQLMCCfgDLG::OnCbnSelchangeDistractEvent)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcDistractWarn, &CQLMCCfgDLG::OnCbnSelchangeDistractWarn)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcDrowsyEvent, &CQLMCCfgDLG::OnCbnSelchangeDrowsyEvent)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcDrowsyWarn, &CQLMCCfgDLG::OnCbnSelchangeDrowsyWarn)
ON_CBN_SELCHANGE(CQLMCCfgDLG::kIdcVoltageMonitor, &CQLMCCfgDLG::OnCbnSelchangeVoltageMonitor)
ON_BN_CLICKED(CQLMCCfgDLG::kIdcStandbySchedule, &CQLMCCfgDLG::OnBnClickedStandbySchedule)
ON_EN_CHANGE(CFamilyCfgFrame::kIdcPassword, &CQLMCCfgDLG::OnEnChangePassword)
ON_BN_CLICKED(CQLMCCfgDLG::kIdcAsciiOnly, &CQLMCCfgDLG::OnBnClickedAsciiOnly)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcDefaults, &CQLMCCfgDLG::OnBnClickedRestoreDefaults)
END_MESSAGE_MAP()

namespace {

// The controls the template hides: the fourth sensitivity row and the driver-monitor group.
std::set<int> HiddenInTemplate() {
    std::set<int> hidden = {20409, 20415, 20785, 21111};
    // Both ends of this range and the next are included. ShowDriverMonitorGroup switches the same
    // sixteen ids, together with 21111, so a control added to the group belongs in both places.
    for (int id = 20677; id <= 20684; ++id) {
        hidden.insert(id);
    }
    for (int id = 20932; id <= 20939; ++id) {
        hidden.insert(id);
    }
    return hidden;
}

// The labels of the sensitivity rows take a smaller face, so that the rows fit their places in
// both sensitivity layouts.
constexpr std::initializer_list<int> kSmallLabels = {20401, 20404, 20405, 20406, 20407, 20408, 20409};

} // namespace

CQLMCCfgDLG::CQLMCCfgDLG(SystemRoots roots) : CFamilyCfgFrame(IDD, std::move(roots), HiddenInTemplate()) {}

CQLMCCfgDLG::~CQLMCCfgDLG() = default;

void CQLMCCfgDLG::DoDataExchange(CDataExchange* pDX) {
    CFamilyCfgFrame::DoDataExchange(pDX);
    // The edit member has no window until this attaches it, which is why ExchangeFamilyMembers
    // tests the handle before using it.
    DDX_Control(pDX, kIdcCardId, m_editSdCardId);
}

BOOL CQLMCCfgDLG::OnInitDialog() {
    // The font is created once, at 90 tenths of a point, that is 9 points. It is a member because
    // SetFont does not copy the font: it has to outlive the labels that draw with it.
    if (!m_rowFont.GetSafeHandle()) {
        m_rowFont.CreatePointFont(90, "MS UI Gothic");
    }
    for (int id : kSmallLabels) {
        if (CWnd* label = GetDlgItem(id)) {
            label->SetFont(&m_rowFont);
        }
    }
    return CFamilyCfgFrame::OnInitDialog();
}

// Runs the same table in both directions, so a combo is bound by adding one row of control id and
// member pointer. The members hold list indices, not the codes of the packed words.
void CQLMCCfgDLG::ExchangeFamilyMembers(bool save) {
    struct ComboMember {
        int id;
        int CQLMCCfgDLG::*member;
    };
    static constexpr ComboMember kCombos[] = {
        {kIdcRecMode, &CQLMCCfgDLG::m_nRecMode},
        {kIdcMainResolution, &CQLMCCfgDLG::m_nMainResolution},
        {kIdcMainFrameRate, &CQLMCCfgDLG::m_nMainFrameRate},
        {kIdcMainColorMode, &CQLMCCfgDLG::m_nMainColorMode},
        {kIdcEventRecTime, &CQLMCCfgDLG::m_nEventRecTime},
        {kIdcAudioRec, &CQLMCCfgDLG::m_nAudioRec},
        {kIdcHistoryRecTime, &CQLMCCfgDLG::m_nHistoryRecTime},
        {kIdcHistoryFrameRate, &CQLMCCfgDLG::m_nHistoryFrameRate},
        {kIdcParkingRec, &CQLMCCfgDLG::m_nParkingRec},
        {kIdcRecSplit, &CQLMCCfgDLG::m_nRecSplit},
        {kIdcSubCamera, &CQLMCCfgDLG::m_nSubCamera},
        {kIdcSubResolution, &CQLMCCfgDLG::m_nSubResolution},
        {kIdcSubFrameRate, &CQLMCCfgDLG::m_nSubFrameRate},
        {kIdcSubColorMode, &CQLMCCfgDLG::m_nSubColorMode},
        {kIdcOverwriteNormal, &CQLMCCfgDLG::m_nOverwriteNormal},
        {kIdcOverwriteEvent, &CQLMCCfgDLG::m_nOverwriteEvent},
        {kIdcOverwriteHistory, &CQLMCCfgDLG::m_nOverwriteHistory},
        {kIdcGSensorRec, &CQLMCCfgDLG::m_nGSensorRec},
        {kIdcGyroRec, &CQLMCCfgDLG::m_nGyroRec},
        {kIdcBeep, &CQLMCCfgDLG::m_nBeep},
        {kIdcSpeedPulse, &CQLMCCfgDLG::m_nSpeedPulse},
        {kIdcRecExtension, &CQLMCCfgDLG::m_nRecExtension},
        {kIdcDistractEvent, &CQLMCCfgDLG::m_nDistractEvent},
        {kIdcDistractWarn, &CQLMCCfgDLG::m_nDistractWarn},
        {kIdcDistractSpeed, &CQLMCCfgDLG::m_nDistractSpeed},
        {kIdcDrowsyEvent, &CQLMCCfgDLG::m_nDrowsyEvent},
        {kIdcDrowsyWarn, &CQLMCCfgDLG::m_nDrowsyWarn},
        {kIdcDrowsySpeed, &CQLMCCfgDLG::m_nDrowsySpeed},
        {kIdcDrowsyEventLevel, &CQLMCCfgDLG::m_nDrowsyEventLevel},
        {kIdcDrowsyWarnLevel, &CQLMCCfgDLG::m_nDrowsyWarnLevel},
        {kIdcVoltageMonitor, &CQLMCCfgDLG::m_nVoltageMonitor},
        {kIdcDetectVoltage, &CQLMCCfgDLG::m_nDetectVoltage},
    };
    for (const ComboMember& combo : kCombos) {
        m_panel.ExchangeCombo(save, combo.id, this->*combo.member);
    }
    ExchangeTrackbars(save);
    m_panel.ExchangeText(save, kIdcMainEventFrames, m_strMainEventFrames);
    m_panel.ExchangeText(save, kIdcSubEventFrames, m_strSubEventFrames);
    m_panel.ExchangeCheck(save, kIdcAsciiOnly, m_bAsciiOnly);
    m_panel.ExchangeCheck(save, kIdcCardFormatFunc, m_bCardFormatFunc);
    m_panel.ExchangeCheck(save, kIdcUseAux, m_bUseAux);
    // The filter is pushed to the edit when the exchange is not a save. It follows
    // m_bIdAsciiFilter, which is kept apart from the check box value m_bAsciiOnly.
    if (!save && m_editSdCardId.GetSafeHwnd() != 0) {
        m_editSdCardId.SetAsciiOnly(m_bIdAsciiFilter ? TRUE : FALSE);
    }
}

bool CQLMCCfgDLG::TrackbarLimits(int id, int& low, int& high) const {
    // Fifteen shock levels only in the four-axis layout.
    return SensitivityLimits(id, true, m_bySensMode == 3 ? 15 : 9, low, high);
}

std::vector<CFamilyCfgFrame::TrackbarBinding> CQLMCCfgDLG::Trackbars() {
    return SensitivityTrackbars(true);
}

// The turn trackbar follows its own switch; the others follow the easy mode and whether the
// G-sensor combo stands at an index other than 1.
bool CQLMCCfgDLG::TrackbarTicksShown(int id) const {
    if (id == kIdcTrackbarTurn) {
        return m_bTurnSensOn == 1;
    }
    return EasyModeTicksShown(id, m_nGSensorRec != 1);
}

bool CQLMCCfgDLG::WriteFamilySideFiles(CCfgSideFiles& files) {
    // The pulse file gives a pulse count the dialog cannot show; the models that take pulses keep
    // it unless the count is to be detected again.
    if (mc_models::HasSpeedPulse(Entry()) && m_nSpeedPulse != 0) {
        return true;
    }
    // Reached by a model without speed pulse whatever its index, and by a pulse model at index 0.
    // The outcome of the removal becomes the result of the method.
    return files.Remove("carpulsetype.ini");
}

// A label of 0 means that there is none to disable. The index member keeps its old value, so a
// caller that needs it at the single remaining item sets it to 0 itself, as ParkSourceSettings
// does for the speed pulse.
void CQLMCCfgDLG::Dash(int combo, int label) {
    m_panel.Fill(combo, {mc_items::kPlaceholder});
    m_panel.Enable(combo, false);
    if (label != 0) {
        m_panel.Enable(label, false);
    }
}

// The counterpart of Dash: it enables the combo again, so a list that must stay locked is filled
// through m_panel.Fill instead.
void CQLMCCfgDLG::FillList(int combo, int label, const std::vector<std::string>& items) {
    m_panel.Fill(combo, items);
    m_panel.Enable(combo, true);
    if (label != 0) {
        m_panel.Enable(label, true);
    }
}

void CQLMCCfgDLG::EnableAll(std::initializer_list<int> ids, bool on) {
    for (int id : ids) {
        m_panel.Enable(id, on);
    }
}

void CQLMCCfgDLG::ShowAll(std::initializer_list<int> ids, bool on) {
    for (int id : ids) {
        m_panel.Show(id, on);
    }
}

void CQLMCCfgDLG::ShowAndEnable(std::initializer_list<int> ids, bool on) {
    for (int id : ids) {
        m_panel.Show(id, on);
        m_panel.Enable(id, on);
    }
}

// Shifts the field down and masks it, so the result is never negative. Parked(0x8A18000E, 2, 5)
// drops the two lowest bits of 0x0E and gives 3. The width must stay below 32, since shifting 1u
// by 32 is undefined.
int CQLMCCfgDLG::Parked(DWORD word, int first, int bits) {
    return static_cast<int>((word >> first) & ((1u << bits) - 1u));
}
