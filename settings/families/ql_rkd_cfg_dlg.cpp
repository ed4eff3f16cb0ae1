// CQLRKDCfgDLG: the class's frame: the message map, the members exchanged with the controls, the
// trackbars, the side files, the extra recording area, the wireless-LAN IDs, the handlers of the
// recording method, frame rate and sensitivities, the factory settings and the model change.
#include "settings/families/ql_rkd_cfg_dlg.h"

#include "playback/loaded_source.h"
#include "settings/cfg_side_files.h"
#include "settings/families/family_cfg_support.h"
#include "settings/wlan_id_cfg_dlg.h"

using namespace family_cfg;

BEGIN_MESSAGE_MAP(CQLRKDCfgDLG, CFamilyCfgFrame)
ON_CBN_SELCHANGE(CQLRKDCfgDLG::kIdcRecMode, &CQLRKDCfgDLG::OnCbnSelchangeRecordingMethod)
ON_CBN_SELCHANGE(CQLRKDCfgDLG::kIdcFrameRate, &CQLRKDCfgDLG::OnCbnSelchangeFrameRate)
ON_CBN_SELCHANGE(CFamilyCfgFrame::kIdcGSensorRec, &CQLRKDCfgDLG::OnCbnSelchangeGSensorRecording)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcEasyMode, &CQLRKDCfgDLG::OnBnClickedEasyMode)
ON_BN_CLICKED(CQLRKDCfgDLG::kIdcWlanIds, &CQLRKDCfgDLG::OnBnClickedWlanIdChange)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcDefaults, &CQLRKDCfgDLG::OnBnClickedRestoreDefaults)
END_MESSAGE_MAP()

CQLRKDCfgDLG::CQLRKDCfgDLG(SystemRoots roots) : CFamilyCfgFrame(IDD, std::move(roots), {}) {}

CQLRKDCfgDLG::~CQLRKDCfgDLG() = default;

void CQLRKDCfgDLG::ExchangeFamilyMembers(bool save) {
    struct ComboMember {
        int id;
        int CQLRKDCfgDLG::*member;
    };
    static constexpr ComboMember kCombos[] = {
        {kIdcRecMode, &CQLRKDCfgDLG::m_nRecMode},
        {kIdcResolution, &CQLRKDCfgDLG::m_nResolution},
        {kIdcFrameRate, &CQLRKDCfgDLG::m_nFrameRate},
        {kIdcEventRecTime, &CQLRKDCfgDLG::m_nEventRecTime},
        {kIdcHistoryRecTime, &CQLRKDCfgDLG::m_nHistoryRecTime},
        {kIdcHistoryFrameRate, &CQLRKDCfgDLG::m_nHistoryFrameRate},
        {kIdcAudioRec, &CQLRKDCfgDLG::m_nAudioRec},
        {kIdcParkingRec, &CQLRKDCfgDLG::m_nParkingRec},
        {kIdcResumeTime, &CQLRKDCfgDLG::m_nResumeTime},
        {kIdcOverwriteNormal, &CQLRKDCfgDLG::m_nOverwriteNormal},
        {kIdcOverwriteEvent, &CQLRKDCfgDLG::m_nOverwriteEvent},
        {kIdcOverwriteHistory, &CQLRKDCfgDLG::m_nOverwriteHistory},
        {kIdcGSensorRec, &CQLRKDCfgDLG::m_nGSensorRec},
        {kIdcBeep, &CQLRKDCfgDLG::m_nBeep},
    };
    for (const ComboMember& combo : kCombos) {
        ExchangeKept(m_panel, save, combo.id, this->*combo.member);
    }
    ExchangeTrackbars(save);
    m_panel.ExchangeText(save, kIdcEventFrames, m_strEventFrames);
}

bool CQLRKDCfgDLG::TrackbarLimits(int id, int& low, int& high) const {
    return SensitivityLimits(id, false, 15, low, high);
}

std::vector<CFamilyCfgFrame::TrackbarBinding> CQLRKDCfgDLG::Trackbars() {
    return SensitivityTrackbars(false);
}

bool CQLRKDCfgDLG::TrackbarTicksShown(int id) const {
    return EasyModeTicksShown(id, m_nGSensorRec == 0);
}

bool CQLRKDCfgDLG::WriteFamilySideFiles(CCfgSideFiles& files) {
    // The recorder takes a pulse file's count over its own settings; RK-43 has none to keep.
    return files.Remove("carpulsetype.ini");
}

bool CQLRKDCfgDLG::BeforeDiscardingWrite(const CFormatBlock& applied) {
    return ClearExtraRecordingArea(
        *m_pData, m_roots, m_image, applied, m_hOwnerWindow,
        [this](const char* text, const char* title, UINT type) { return Ask(text, title, type); });
}

void CQLRKDCfgDLG::OnBnClickedWlanIdChange() {
    // The wireless-LAN dialog writes its files into the card's config folder itself; nothing of
    // this dialog changes.
    CWLANIDCfgDLG ids(m_roots);
    ids.m_strSourcePath = m_pData != nullptr ? m_pData->GetSourcePath() : CString();
    ids.m_hOwnerWindow = m_hOwnerWindow;
    ids.m_nModelNumber = m_nModelNumber;
    ids.DoModal();
}

void CQLRKDCfgDLG::OnCbnSelchangeRecordingMethod() {
    const int before = m_nRecMode;
    InHandlerFrame([&] {
        const int now = m_nRecMode;
        if (now == before) {
            return;
        }
        // The choices of the combos the new method blanks wait in the memory recording word.
        DWORD& memory = m_memory.recording;
        if (now == 1) {
            Park(memory, 26, 1, m_nOverwriteNormal);
        } else if (now == 0) {
            Park(memory, 17, 4, EventTimeCode(m_nEventRecTime));
            Park(memory, 27, 1, m_nOverwriteEvent);
        }
        if (before == 0) {
            m_nEventRecTime = EventTimeOfCode(Parked(memory, 17, 4));
            m_nOverwriteEvent = Parked(memory, 27, 1);
        } else if (before == 1) {
            m_nOverwriteNormal = Parked(memory, 26, 1);
        }
        BuildMethodControls();
    });
}

void CQLRKDCfgDLG::OnCbnSelchangeFrameRate() {
    const int before = m_nFrameRate;
    InHandlerFrame([&] {
        if (m_nFrameRate == before) {
            return;
        }
        EventFramesText();
        if (IsRk43()) {
            return;
        }
        // The longer list of other models: below one a second nothing parks. The choice is kept
        // from every rate that parks, so that it comes back.
        if (before <= 4 && m_nFrameRate > 4) {
            Park(m_memory.recording, 25, 1, m_nParkingRec);
            Dash(m_panel, kIdcParkingRec, {20504});
            m_nParkingRec = 1;
        } else if (before > 4 && m_nFrameRate <= 4) {
            m_nParkingRec = Parked(m_memory.recording, 25, 1);
            FillOn(m_panel, kIdcParkingRec, kOnOff, {20504});
        }
    });
}

void CQLRKDCfgDLG::OnCbnSelchangeGSensorRecording() {
    InHandlerFrame([&] {
        if (m_nGSensorRec == 0) {
            m_bySensMode = 3;
        } else if (m_nGSensorRec == 1) {
            m_bySensMode = 0;
        }
        ApplySensitivityState();
    });
}

void CQLRKDCfgDLG::OnBnClickedEasyMode() {
    InHandlerFrame([&] {
        ApplySensitivityState();
        DWORD& memory = m_memory.gSensor;
        if (m_bEasyMode != 0) {
            // The per-kind levels wait beside the common one, to come back when it is left.
            Park(memory, 4, 4, m_nSensShock);
            Park(memory, 8, 4, m_nSensStart);
            Park(memory, 12, 4, m_nSensHandle);
            Park(memory, 16, 4, m_nSensBrake);
            return;
        }
        // A level of 0 (a word that never held levels) is none the trackbars show: the middle one.
        const auto level = [&](int first) {
            const int kept = Parked(memory, first, 4);
            return kept == 0 ? 5 : kept;
        };
        m_nSensShock = level(4);
        m_nSensStart = level(8);
        m_nSensHandle = level(12);
        m_nSensBrake = level(16);
        FormatLevelTexts();
    });
}

void CQLRKDCfgDLG::OnBnClickedRestoreDefaults() {
    InHandlerFrame([&] {
        if (SelectedEntry() == kEntry) {
            m_memory = kFactoryWords;
        }
        const DWORD rec = m_memory.recording;
        const DWORD opt = m_memory.option;
        m_nRecMode = Parked(rec, 0, 2);
        const int code = Parked(rec, 2, 5);
        m_nResolution = code == 10 ? 2 : code == 11 ? 0 : code == 12 ? 1 : code;
        m_nFrameRate = Parked(rec, 7, 4);
        m_nEventRecTime = EventTimeOfCode(Parked(rec, 17, 4));
        m_nAudioRec = Parked(rec, 21, 1);
        m_nHistoryRecTime = Parked(rec, 22, 2);
        m_nHistoryFrameRate = Parked(rec, 24, 1);
        m_nParkingRec = Parked(rec, 25, 1);
        m_nOverwriteNormal = Parked(rec, 26, 1);
        m_nOverwriteEvent = Parked(rec, 27, 1);
        m_nOverwriteHistory = Parked(rec, 28, 1);
        m_nGSensorRec = Parked(rec, 29, 1);
        m_nBeep = Parked(rec, 31, 1);
        m_nResumeTime = Parked(opt, 27, 3);
        m_bAngleDetect = Parked(opt, 9, 1);
        m_bSetDateTime = 0;
        m_panel.Enable(kIdcDate, false);
        m_panel.Enable(kIdcTime, false);
        m_bEasyMode = m_nGSensorRec != 1 ? 1 : 0;
        m_bySensMode = m_nGSensorRec == 0 ? 3 : 0;
        m_nSensAll = 5;
        m_nSensShock = Parked(m_memory.gSensor, 4, 4);
        m_nSensStart = Parked(m_memory.gSensor, 8, 4);
        m_nSensHandle = Parked(m_memory.gSensor, 12, 4);
        m_nSensBrake = Parked(m_memory.gSensor, 16, 4);
        FormatLevelTexts();
        BuildMethodControls();
        // The event frame rate the words name, unless they name none.
        if (const int frames = Parked(opt, 3, 3); frames <= 4) {
            static const char* const kTexts[] = {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒",
                                                 "1コマ/秒"};
            m_strEventFrames = J(kTexts[frames]);
        }
        ApplySensitivityState();
    });
}

void CQLRKDCfgDLG::ConvertWithinFamily(int, int newEntry) {
    if (newEntry != kEntry) {
        return;
    }
    m_panel.Fill(kIdcResolution, {"低(640x450)", "中(1024x720)", "高(2048x1440)"});
    // Any other model's fourth resolution is none of RK-43's: its highest.
    if (m_nResolution < 0 || m_nResolution > 2) {
        m_nResolution = 2;
    }
}
