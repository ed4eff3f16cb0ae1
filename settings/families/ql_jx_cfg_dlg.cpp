// CQLJXCfgDLG: the class's frame: the message map, the members exchanged with the controls, the
// trackbars and the lamp-display file.
#include "settings/families/ql_jx_cfg_dlg.h"

#include "platform/ui/edit.h"
#include "settings/cfg_side_files.h"
#include "settings/families/family_cfg_support.h"

#include <algorithm>

using namespace family_cfg;

BEGIN_MESSAGE_MAP(CQLJXCfgDLG, CFamilyCfgFrame)
ON_CBN_SELCHANGE(CQLJXCfgDLG::kIdcRecMode, &CQLJXCfgDLG::OnCbnSelchangeRecordingMethod)
ON_CBN_SELCHANGE(CQLJXCfgDLG::kIdcFrameRate, &CQLJXCfgDLG::OnCbnSelchangeFrameRate)
ON_CBN_SELCHANGE(CFamilyCfgFrame::kIdcGSensorRec, &CQLJXCfgDLG::OnCbnSelchangeGSensorRecording)
ON_CBN_SELCHANGE(CQLJXCfgDLG::kIdcMultiBattery, &CQLJXCfgDLG::OnCbnSelchangeMultiBattery)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcEasyMode, &CQLJXCfgDLG::OnBnClickedEasyMode)
ON_BN_CLICKED(CQLJXCfgDLG::kIdcLampSetting, &CQLJXCfgDLG::OnBnClickedLampSetting)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcDefaults, &CQLJXCfgDLG::OnBnClickedRestoreDefaults)
END_MESSAGE_MAP()

CQLJXCfgDLG::CQLJXCfgDLG(SystemRoots roots)
    : CFamilyCfgFrame(IDD, std::move(roots), {}), m_strBeepLabel(J("報知音")), m_strStartLabel(J("急発進")) {}

CQLJXCfgDLG::~CQLJXCfgDLG() = default;

BOOL CQLJXCfgDLG::OnInitDialog() {
    const BOOL result = CFamilyCfgFrame::OnInitDialog();
    // The password is four digits (1000 to 9999).
    if (auto* password = dynamic_cast<CEdit*>(GetDlgItem(kIdcPassword))) {
        password->LimitText(4);
    }
    return result;
}

void CQLJXCfgDLG::ExchangeFamilyMembers(bool save) {
    struct ComboMember {
        int id;
        int CQLJXCfgDLG::*member;
    };
    static constexpr ComboMember kCombos[] = {
        {kIdcRecMode, &CQLJXCfgDLG::m_nRecMode},
        {kIdcResolution, &CQLJXCfgDLG::m_nResolution},
        {kIdcFrameRate, &CQLJXCfgDLG::m_nFrameRate},
        {kIdcEventRecTime, &CQLJXCfgDLG::m_nEventRecTime},
        {kIdcAudioRec, &CQLJXCfgDLG::m_nAudioRec},
        {kIdcHistoryRecTime, &CQLJXCfgDLG::m_nHistoryRecTime},
        {kIdcHistoryFrameRate, &CQLJXCfgDLG::m_nHistoryFrameRate},
        {kIdcOverwriteNormal, &CQLJXCfgDLG::m_nOverwriteNormal},
        {kIdcOverwriteEvent, &CQLJXCfgDLG::m_nOverwriteEvent},
        {kIdcOverwriteHistory, &CQLJXCfgDLG::m_nOverwriteHistory},
        {kIdcBeep, &CQLJXCfgDLG::m_nBeep},
        {kIdcLampDisplay, &CQLJXCfgDLG::m_nLampDisplay},
        {kIdcGSensorRec, &CQLJXCfgDLG::m_nGSensorRec},
        {kIdcMultiBattery, &CQLJXCfgDLG::m_nMultiBattery},
        {kIdcOffTimer, &CQLJXCfgDLG::m_nOffTimer},
        {kIdcSettingInUse, &CQLJXCfgDLG::m_nSettingInUse},
    };
    // A list that cannot show its member's value (a "---" in its place, or a stored value the
    // model has no item for) keeps the value, so that it is packed as it was and never as -1.
    for (const ComboMember& combo : kCombos) {
        ExchangeKept(m_panel, save, combo.id, this->*combo.member);
    }
    ExchangeTrackbars(save);
    m_panel.ExchangeCheck(save, kIdcLampSetting, m_bLampSetting);
    m_panel.ExchangeText(save, kIdcEventFrames, m_strEventFrames);
    m_panel.ExchangeText(save, 20315, m_strBeepLabel);
    m_panel.ExchangeText(save, 20406, m_strStartLabel);
}

bool CQLJXCfgDLG::TrackbarLimits(int id, int& low, int& high) const {
    if (id < kIdcTrackbarAll || id > kIdcTrackbarBrake || id == kIdcTrackbarTurn) {
        return false;
    }
    // The ranges the loading and the model change gave: the shock level up to 9 on JX-35 only.
    low = m_panel.RangeLow(id);
    high = m_panel.RangeHigh(id);
    return true;
}

std::vector<CFamilyCfgFrame::TrackbarBinding> CQLJXCfgDLG::Trackbars() {
    return SensitivityTrackbars(false);
}

bool CQLJXCfgDLG::TrackbarTicksShown(int id) const {
    return EasyModeTicksShown(id, m_nGSensorRec == 0);
}

void CQLJXCfgDLG::SetTrackbarTexts() {
    // A stored level beyond a trackbar's range stands at its end, and its text says so.
    for (const TrackbarBinding& trackbar : Trackbars()) {
        *trackbar.position =
            std::clamp(*trackbar.position, m_panel.RangeLow(trackbar.id), m_panel.RangeHigh(trackbar.id));
        trackbar.text->Format("%d", *trackbar.position);
    }
}

bool CQLJXCfgDLG::WriteFamilySideFiles(CCfgSideFiles& files) {
    // The lamp file names the lamp's state while the check is set ("OFF" is the list's second
    // item), and goes while it is clear.
    return files.WriteLampDisplay(m_bLampSetting != 0, m_nLampDisplay != 1);
}
