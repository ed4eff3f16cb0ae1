// CQLNSCfgDLG: the class's frame: the message map, the members exchanged with the controls, the
// trackbars, the side files, the selection handlers and the factory settings.
#include "settings/families/ql_ns_cfg_dlg.h"

#include "settings/cfg_side_files.h"
#include "settings/families/family_cfg_support.h"

using namespace family_cfg;

// Carries the selections, slider levels and two rate texts between controls and members, and
// refreshes whatever follows from a changed choice. The two selection handlers note the old member
// value, then compare it with the new one inside InHandlerFrame and refill just the lists that
// depend on it. The factory settings take the longer way: the members are set first, then
// BuildLists derives lists, texts and ranges from them. Most members are list positions, so the
// order of the items given to Fill is what gives the numbers their meaning.
BEGIN_MESSAGE_MAP(CQLNSCfgDLG, CFamilyCfgFrame)
ON_CBN_SELCHANGE(CQLNSCfgDLG::kIdcMainResolution, &CQLNSCfgDLG::OnCbnSelchangeMainResolution)
ON_CBN_SELCHANGE(CQLNSCfgDLG::kIdcMainFrameRate, &CQLNSCfgDLG::OnCbnSelchangeMainFrameRate)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcDefaults, &CQLNSCfgDLG::OnBnClickedRestoreDefaults)
END_MESSAGE_MAP()

// The template hides the transmission method with its label; the loading shows them.
CQLNSCfgDLG::CQLNSCfgDLG(SystemRoots roots) : CFamilyCfgFrame(IDD, std::move(roots), {20723, 20913}) {}

CQLNSCfgDLG::~CQLNSCfgDLG() = default;

// A table pairs each combo box with its member, so a further list needs one more row and no code
// of its own. The same save flag goes to combos, trackbars and texts, which keeps them all moving
// in one direction.
void CQLNSCfgDLG::ExchangeFamilyMembers(bool save) {
    struct ComboMember {
        int id;
        // A pointer to member, bound to this dialog at the call; that is what lets the table be
        // static and shared by all instances.
        int CQLNSCfgDLG::*member;
    };
    static constexpr ComboMember kCombos[] = {
        {kIdcRecMode, &CQLNSCfgDLG::m_nRecMode},
        {kIdcMainResolution, &CQLNSCfgDLG::m_nMainResolution},
        {kIdcMainFrameRate, &CQLNSCfgDLG::m_nMainFrameRate},
        {kIdcEventRecTime, &CQLNSCfgDLG::m_nEventRecTime},
        {kIdcAudioRec, &CQLNSCfgDLG::m_nAudioRec},
        {kIdcHistoryRecTime, &CQLNSCfgDLG::m_nHistoryRecTime},
        {kIdcHistoryFrameRate, &CQLNSCfgDLG::m_nHistoryFrameRate},
        {kIdcParkingRec, &CQLNSCfgDLG::m_nParkingRec},
        {kIdcTransmission, &CQLNSCfgDLG::m_nTransmission},
        {kIdcTransMethod, &CQLNSCfgDLG::m_nTransMethod},
        {kIdcTransResolution, &CQLNSCfgDLG::m_nTransResolution},
        {kIdcTransFrameRate, &CQLNSCfgDLG::m_nTransFrameRate},
        {kIdcHistorySend, &CQLNSCfgDLG::m_nHistorySend},
        {kIdcHistorySendFrames, &CQLNSCfgDLG::m_nHistorySendFrames},
        {kIdcResumeTime, &CQLNSCfgDLG::m_nResumeTime},
        {kIdcOverwriteNormal, &CQLNSCfgDLG::m_nOverwriteNormal},
        {kIdcOverwriteEvent, &CQLNSCfgDLG::m_nOverwriteEvent},
        {kIdcOverwriteHistory, &CQLNSCfgDLG::m_nOverwriteHistory},
        {kIdcGSensorRec, &CQLNSCfgDLG::m_nGSensorRec},
        {kIdcGyroRec, &CQLNSCfgDLG::m_nGyroRec},
        {kIdcBeep, &CQLNSCfgDLG::m_nBeep},
        {kIdcTimeLapse, &CQLNSCfgDLG::m_nTimeLapse},
        {kIdcMonitorTime, &CQLNSCfgDLG::m_nMonitorTime},
        {kIdcSettingSource, &CQLNSCfgDLG::m_nSettingSource},
        {kIdcVoltageMonitor, &CQLNSCfgDLG::m_nVoltageMonitor},
        {kIdcDetectVoltage, &CQLNSCfgDLG::m_nDetectVoltage},
    };
    for (const ComboMember& combo : kCombos) {
        ExchangeKept(m_panel, save, combo.id, this->*combo.member);
    }
    ExchangeTrackbars(save);
    // Both texts are derived from the rate choices and sit in fields the dialog disables; they are
    // not input of their own.
    m_panel.ExchangeText(save, kIdcMainEventFrames, m_strMainEventFrames);
    m_panel.ExchangeText(save, kIdcTransEventFrames, m_strTransEventFrames);
}

// Treats the sensitivity trackbars as one unbroken run of ids from the common one to the brake.
// Any other id answers false and leaves low and high untouched. Reading the range back from the
// panel keeps the SetRange calls the one place where limits are set.
bool CQLNSCfgDLG::TrackbarLimits(int id, int& low, int& high) const {
    if (id < kIdcTrackbarAll || id > kIdcTrackbarBrake) {
        return false;
    }
    // The ranges the loading gave (the common sensitivity 4 to 9 once the others are disabled).
    low = m_panel.RangeLow(id);
    high = m_panel.RangeHigh(id);
    return true;
}

std::vector<CFamilyCfgFrame::TrackbarBinding> CQLNSCfgDLG::Trackbars() {
    return SensitivityTrackbars(true);
}

bool CQLNSCfgDLG::WriteFamilySideFiles(CCfgSideFiles& files) {
    // The recorder takes a pulse file's count over its own settings; VT-51 has none to keep.
    return files.Remove("carpulsetype.ini");
}

// The dialog's own Ask is handed over as a callback, so the shared helper can put its questions
// without knowing this class. Its answer goes back to the caller unchanged.
bool CQLNSCfgDLG::BeforeDiscardingWrite(const CFormatBlock& applied) {
    return ClearExtraRecordingArea(
        *m_pData, m_roots, m_image, applied, m_hOwnerWindow,
        [this](const char* text, const char* title, UINT type) { return Ask(text, title, type); });
}

void CQLNSCfgDLG::OnCbnSelchangeMainResolution() {
    const int before = m_nMainResolution;
    InHandlerFrame([&] {
        // With transmission off or method 0 this list shows a dash, which a refill would replace
        // with choices that do not apply.
        if (m_nMainResolution != before && TransmissionOn() && m_nTransMethod != 0) {
            m_panel.Fill(kIdcTransResolution, {"低(640x450)", "中(1024x720)"});
        }
    });
}

void CQLNSCfgDLG::OnCbnSelchangeMainFrameRate() {
    const int before = m_nMainFrameRate;
    InHandlerFrame([&] {
        if (m_nMainFrameRate == before) {
            return;
        }
        // Comes before the transmission test because this text describes the main camera and must
        // follow its rate even when nothing is sent.
        MainEventFramesText();
        if (!TransmissionOn() || m_nTransMethod == 0) {
            return;
        }
        // Method 2 sends events only and offers just the two per-second rates; the other sending
        // methods offer all six.
        if (m_nTransMethod == 2) {
            m_panel.Fill(kIdcTransFrameRate, {"5コマ/秒", "1コマ/秒"});
            return;
        }
        m_panel.Fill(kIdcTransFrameRate,
                     {"5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"});
        // Position 0 gives five frames a second and every other position one, so a normal rate of
        // one a minute (position 3) still shows events at one a second.
        m_strTransEventFrames = J(m_nTransFrameRate == 0 ? "5コマ/秒" : "1コマ/秒");
    });
}

void CQLNSCfgDLG::OnBnClickedRestoreDefaults() {
    InHandlerFrame([&] {
        if (SelectedEntry() != kEntry) {
            return;
        }
        // The factory words of VT-51 (recording 0xC200212A, transmission 0x0000D024, option
        // 0xBA8000D0, G-sensor 0x00044443, gyro 0, voltage 0x04C40000) as the controls show them.
        m_nRecMode = 2;
        m_nMainResolution = 1;
        m_nMainFrameRate = 1;
        m_nEventRecTime = 0;
        m_nAudioRec = 0;
        m_nHistoryRecTime = 0;
        m_nHistoryFrameRate = 0;
        m_nParkingRec = 1;
        m_nOverwriteNormal = 0;
        m_nOverwriteEvent = 0;
        m_nOverwriteHistory = 0;
        m_nGSensorRec = 0;
        m_nGyroRec = 1;
        m_nBeep = 1;
        m_nTransmission = 0;
        // Position 2 is events only, which makes BuildTransmission choose the short rate list;
        // position 0 of the next but one member is then five frames a second.
        m_nTransMethod = 2;
        m_nTransResolution = 1;
        m_nTransFrameRate = 0;
        m_nHistorySend = 0;
        m_nHistorySendFrames = 1;
        m_nResumeTime = 7;
        m_nSensAll = 4;
        m_nSensShock = 4;
        m_nSensStart = 4;
        m_nSensHandle = 4;
        m_nSensBrake = 4;
        m_bEasyMode = 1;
        // Position 1 is off, so BuildLists dashes the monitoring time and the setting source, and
        // neither needs a value here.
        m_nTimeLapse = 1;
        m_nVoltageMonitor = 0;
        m_nDetectVoltage = 3;
        m_strSensAllValue.Format("%d", m_nSensAll);
        m_strSensShockValue.Format("%d", m_nSensShock);
        m_strSensStartValue.Format("%d", m_nSensStart);
        m_strSensHandleValue.Format("%d", m_nSensHandle);
        m_strSensBrakeValue.Format("%d", m_nSensBrake);
        // The lists follow the new values; this handler may disable, hide or show controls, but
        // what the dialog keeps disabled stays so.
        const CEnabledStates states(
            m_panel,
            {20850, 20851, 20852, 20807, 20810, 20805, 20811, 20858, 20910, 20913, 20915, 20916, 20941,
             20905, 20863, 20812, 20813, 20814, 20818, 20819, 20815, 20945, 20946, 20947, 20930, 20931,
             20103, 20105, 20200, 20780, 20781, 20782, 20783, 20784, 20785, 20300, 20313, 20306, 20304,
             20309, 20504, 20720, 20723, 20725, 20726, 20727, 20771, 20705, 20310, 20311, 20312, 20400,
             20401, 20402, 20403, 20404, 20405, 20406, 20407, 20408, 20409, 20410, 20411, 20412, 20413,
             20414, 20415, 20315, 20776, 20777, 20778, 20773, 20774, 20650});
        // Must follow the assignments, as the lists are built from the members, and must come
        // after the states are taken, as it enables controls. The true argument changes one thing:
        // the first transmission method reads "なし" instead of a dash.
        BuildLists(true);
        states.NoneEnabledSince(m_panel);
    });
}
