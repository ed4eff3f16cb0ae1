// CQLFNCfgDLG: start, the controls and the members they are exchanged with, and the load of every
// control from the settings image, its first sub-block and the card's config folder.
#include "loading/raw_card_data.h"
#include "settings/families/fn_cfg_dlg.h"

#include "cardformat/dialog_model_table.h"
#include "cardformat/packed_word_codes.h"
#include "loading/card_config_files.h"
#include "loading/management_area.h"
#include "platform/core/app_messages.h"
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/edit.h"
#include "playback/loaded_source.h"
#include "settings/combo_drop_width.h"
#include "settings/families/fn_cfg_items.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <algorithm>

using namespace cfg_dlg_texts;
using namespace fn_items;

namespace {

// The position of an id here is its position in m_colourCombos: DoDataExchange attaches by it and
// ColourCombo looks up by it. The event time and kind lists are exchanged by item position, the
// four rate lists by the rate index in their item data.
constexpr std::array<int, 6> kColourComboIds = {CQLFNCfgDLG::kMainRate,     CQLFNCfgDLG::kSubRate,
                                                CQLFNCfgDLG::kEventTime,    CQLFNCfgDLG::kKind,
                                                CQLFNCfgDLG::kSendMainRate, CQLFNCfgDLG::kSendSubRate};
// Runs parallel to m_ctrlSliders, which is attached by position, while the slider values are kept
// in m_slider under the control id.
constexpr std::array<int, 5> kSliderIds = {CQLFNCfgDLG::kShock, CQLFNCfgDLG::kStart, CQLFNCfgDLG::kSteering,
                                           CQLFNCfgDLG::kSharpTurn, CQLFNCfgDLG::kBraking};
// The lists whose items carry a frame-rate index rather than their position.
constexpr std::array<int, 4> kRateCombos = {CQLFNCfgDLG::kMainRate, CQLFNCfgDLG::kSubRate,
                                            CQLFNCfgDLG::kSendMainRate, CQLFNCfgDLG::kSendSubRate};
// For these lists the item position is the value held in m_sel. None of them may also stand in
// kRateCombos, since DoDataExchange would then exchange the same entry twice, the second time by
// item data.
constexpr std::array<int, 33> kIndexCombos = {
    CQLFNCfgDLG::kMethod,      CQLFNCfgDLG::kMainRes,        CQLFNCfgDLG::kMainCamera,
    CQLFNCfgDLG::kSubCamera,   CQLFNCfgDLG::kSubRes,         CQLFNCfgDLG::kSubCameraType,
    CQLFNCfgDLG::kEventTime,   CQLFNCfgDLG::kAudio,          CQLFNCfgDLG::kHistoryTime,
    CQLFNCfgDLG::kHistoryRate, CQLFNCfgDLG::kSplit,          CQLFNCfgDLG::kOwContinuous,
    CQLFNCfgDLG::kOwEvent,     CQLFNCfgDLG::kOwHistory,      CQLFNCfgDLG::kGSensor,
    CQLFNCfgDLG::kGyro,        CQLFNCfgDLG::kAccSwitch,      CQLFNCfgDLG::kUnit,
    CQLFNCfgDLG::kRoute,       CQLFNCfgDLG::kSendMethod,     CQLFNCfgDLG::kKind,
    CQLFNCfgDLG::kSendAudio,   CQLFNCfgDLG::kSendMainRes,    CQLFNCfgDLG::kSendCameras,
    CQLFNCfgDLG::kSendSubRes,  CQLFNCfgDLG::kVolume,         CQLFNCfgDLG::kExtension,
    CQLFNCfgDLG::kOsd,         CQLFNCfgDLG::kOutput,         CQLFNCfgDLG::kModel,
    CQLFNCfgDLG::kSendLimit,   CQLFNCfgDLG::kVoltageMonitor, CQLFNCfgDLG::kVoltage};

// The lowest allowed frame-rate index of the units with a table of their own (Wivo-1, whose
// table Wivo-2 shares, and Telvo-1), by route, group, response, sent cameras and resolution
// class. 1..4 and 6..9 name the lowest index (6..9 standing for 1..4); 0, 5 and 10 set no limit.
constexpr BYTE kNoLimit = 10;
// Two routes by three groups by two responses by three camera choices by four resolution classes
// make 144 entries, the last one running fastest. The second route, group 1, response 0, first
// camera choice and class 1 stand at 72 + 24 + 0 + 0 + 1 = 97, which holds 6, that is index 1.
constexpr std::array<BYTE, 144> kWivoLimits = {
    // route 1st: group 0, response 0 then 1
    0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,
    // group 1
    0, 6, 7, 7, 0, 6, 7, 7, 0, 6, 7, 7, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    // group 2
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2,
    // route 2nd: group 0
    0, 0, 10, 10, 0, 0, 10, 10, 1, 2, 10, 10, 0, 0, 10, 10, 0, 0, 10, 10, 0, 0, 10, 10,
    // group 1
    0, 6, 10, 10, 0, 6, 10, 10, 0, 6, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    // group 2
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 3, 3, 10, 10, 3, 3, 10, 10, 3, 3, 10, 10};
// Has the same layout as the table above, so that one index calculation serves both. The
// constructor copies it to the block of unit 3.
constexpr std::array<BYTE, 144> kTelvoLimits = {
    // route 1st: group 0
    3, 3, 4, 4, 3, 3, 4, 4, 3, 3, 4, 4, 2, 3, 4, 4, 2, 3, 4, 4, 3, 3, 4, 4,
    // group 1
    7, 8, 9, 9, 7, 8, 9, 9, 8, 8, 9, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    // group 2
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 2, 3, 4, 4, 2, 3, 4, 4, 3, 3, 10, 10,
    // route 2nd: group 0
    3, 3, 10, 10, 3, 3, 10, 10, 3, 3, 10, 10, 2, 3, 10, 10, 2, 3, 10, 10, 3, 3, 10, 10,
    // group 1
    7, 8, 10, 10, 7, 8, 10, 10, 8, 8, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    // group 2
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 3, 3, 10, 10, 3, 3, 10, 10, 3, 3, 10, 10};

// A frame-rate index from the unit byte and the rate of the recording settings.
int RateIndex(BYTE unit, WORD rate) {
    // Units 2 and 3 have two indexes each, 5 and 6 or 7 and 8, and the rate only picks between the
    // two. Any other unit byte falls through to the thresholds below and gives 0 to 4.
    if (unit == 2) {
        return rate < 2 ? 6 : 5;
    }
    if (unit == 3) {
        return rate < 12 ? 8 : 7;
    }
    // A rate between two steps takes the slower one, so 29 gives 1 and 12 gives 2. A rate of 0
    // ends at 4, which is why LoadControls tests the send rates for zero itself.
    if (rate >= 30) {
        return 0;
    }
    if (rate >= 15) {
        return 1;
    }
    if (rate >= 10) {
        return 2;
    }
    return rate >= 5 ? 3 : 4;
}

// Any size other than 4, 7 and 12 counts as the highest class, 3. The sub-block's size byte goes
// through a mapping of its own in LoadControls, where an unknown size gives 0 instead.
int ResolutionOfSize(BYTE size) {
    switch (size) {
    case 4:
        return 0;
    case 7:
        return 1;
    case 12:
        return 2;
    default:
        return 3;
    }
}

// Only the low four bits select the type, so 0x12 gives 1 just as 0x02 does. Unknown codes give 0,
// the first item.
int CameraTypeOfCode(BYTE code) {
    switch (code & 0x0F) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 10:
        return 4;
    default:
        return 0;
    }
}

// Turns the frame counts before and after an event into whole seconds and searches for the event
// time code with exactly that pair. With a count of 150 at rate 30 before and 450 at rate 30
// after, it looks for 5 and 15 seconds.
int EventTimeOf(WORD preCount, WORD preRate, WORD postCount, WORD postRate) {
    // A rate of 0 would divide by zero, so the count is then taken as the seconds themselves. The
    // division drops any remainder.
    const int before = preRate == 0 ? preCount : preCount / preRate;
    const int after = postRate == 0 ? postCount : postCount / postRate;
    // The items are the event time codes of the recorder's settings.
    for (DWORD code = 1; code < kEventTimes.size(); ++code) {
        const EventSeconds seconds = DecodeEventTimeCode(code);
        if (seconds.before == before && seconds.after == after) {
            return static_cast<int>(code);
        }
    }
    // The search starts at code 1, so 0 is returned only when no code has both times.
    return 0;
}

// A slider position of a sensitivity level as the card keeps it: in the extended range the levels
// -4..-1 stand at 1..4 and 1..9 at 5..13.
int ExtendedPosition(signed char level) {
    // Level 0 lands on 4 as well, the same position as level -1. Levels below -4 would fall under
    // the slider's lowest position, 1.
    return level < 0 ? level + 5 : level + 4;
}

} // namespace

// Messages without an entry here go on to the map of CCfgDlgFrame. Four of the sliders share one
// draw handler and the sharp-turn slider has its own. A list without a change handler here, such
// as kAccSwitch, still reaches m_sel at the next data exchange.
BEGIN_MESSAGE_MAP(CQLFNCfgDLG, CCfgDlgFrame)
ON_BN_CLICKED(IDOK, &CQLFNCfgDLG::OnBnClickedSaveToCard)
ON_BN_CLICKED(IDCANCEL, &CQLFNCfgDLG::OnBnClickedCancel)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcModelChange, &CQLFNCfgDLG::OnBnClickedModelChange)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcFormat, &CQLFNCfgDLG::OnBnClickedSdFormat)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcDeleteData, &CQLFNCfgDLG::OnBnClickedDataDelete)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcBackup, &CQLFNCfgDLG::OnBnClickedBackup)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcDefaults, &CQLFNCfgDLG::OnBnClickedDefaults)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcSchedule, &CQLFNCfgDLG::OnBnClickedStandbySchedule)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcPersonDetection, &CQLFNCfgDLG::OnBnClickedPersonDetection)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcSetDateTime, &CQLFNCfgDLG::OnBnClickedSetDateTime)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcExtendedRange, &CQLFNCfgDLG::OnBnClickedExtendedSensitivity)
ON_BN_CLICKED(CQLFNCfgDLG::kIdcHalfWidthId, &CQLFNCfgDLG::OnBnClickedHalfWidthId)
ON_EN_CHANGE(CQLFNCfgDLG::kIdcMinutes, &CQLFNCfgDLG::OnEnChangeSendLimitMinutes)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kMethod, &CQLFNCfgDLG::OnCbnSelchangeRecordingMethod)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kMainRes, &CQLFNCfgDLG::OnCbnSelchangeMainResolution)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kMainRate, &CQLFNCfgDLG::OnCbnSelchangeMainFrameRate)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kSubCamera, &CQLFNCfgDLG::OnCbnSelchangeSubCamera)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kSubRes, &CQLFNCfgDLG::OnCbnSelchangeSubResolution)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kSubRate, &CQLFNCfgDLG::OnCbnSelchangeSubFrameRate)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kHistoryTime, &CQLFNCfgDLG::OnCbnSelchangeHistoryTime)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kAudio, &CQLFNCfgDLG::OnCbnSelchangeAudio)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kVoltageMonitor, &CQLFNCfgDLG::OnCbnSelchangeVoltageMonitor)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kSendLimit, &CQLFNCfgDLG::OnCbnSelchangeSendLimit)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kOutput, &CQLFNCfgDLG::OnCbnSelchangeThroughOutput)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kGSensor, &CQLFNCfgDLG::OnCbnSelchangeGSensorRecording)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kGyro, &CQLFNCfgDLG::OnCbnSelchangeGyro)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kUnit, &CQLFNCfgDLG::OnCbnSelchangeCommUnit)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kKind, &CQLFNCfgDLG::OnCbnSelchangeAutoSendData)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kSendMethod, &CQLFNCfgDLG::OnCbnSelchangeSendMethod)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kSendCameras, &CQLFNCfgDLG::OnCbnSelchangeSendCameras)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kSendMainRate, &CQLFNCfgDLG::OnCbnSelchangeSendMainFrameRate)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kSendSubRate, &CQLFNCfgDLG::OnCbnSelchangeSendSubFrameRate)
ON_CBN_SELCHANGE(CQLFNCfgDLG::kRoute, &CQLFNCfgDLG::OnCbnSelchangeSendData)
ON_NOTIFY(NM_CUSTOMDRAW, CQLFNCfgDLG::kShock, &CQLFNCfgDLG::OnNMCustomdrawSlider)
ON_NOTIFY(NM_CUSTOMDRAW, CQLFNCfgDLG::kStart, &CQLFNCfgDLG::OnNMCustomdrawSlider)
ON_NOTIFY(NM_CUSTOMDRAW, CQLFNCfgDLG::kSteering, &CQLFNCfgDLG::OnNMCustomdrawSlider)
ON_NOTIFY(NM_CUSTOMDRAW, CQLFNCfgDLG::kBraking, &CQLFNCfgDLG::OnNMCustomdrawSlider)
ON_NOTIFY(NM_CUSTOMDRAW, CQLFNCfgDLG::kSharpTurn, &CQLFNCfgDLG::OnNMCustomdrawSharpTurn)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CQLFNCfgDLG::CQLFNCfgDLG(SystemRoots roots) : CCfgDlgFrame(IDD, std::move(roots)) {
    // Unit 0 (none) is never looked up; unit 2 shares unit 1's values.
    m_limitTable.fill(kNoLimit);
    // Each unit owns a block of 144 entries starting at 144 times its number, so m_limitTable must
    // hold at least 432 + 144 = 576. The fill with kNoLimit comes first, because afterwards it
    // would wipe these copies.
    std::copy(kWivoLimits.begin(), kWivoLimits.end(), m_limitTable.begin() + 144);
    std::copy(kWivoLimits.begin(), kWivoLimits.end(), m_limitTable.begin() + 288);
    std::copy(kTelvoLimits.begin(), kTelvoLimits.end(), m_limitTable.begin() + 432);
    for (int id : kIndexCombos) {
        m_sel[id] = 0;
    }
    for (int id : kRateCombos) {
        m_sel[id] = 0;
    }
    // The one list that does not start at its first item. LoadControls replaces this with item 0
    // when the card's option bit 0x0800 is set.
    m_sel[kAccSwitch] = 1;
    for (int id : kSliderIds) {
        // 5 is the middle of the normal range 1 to 9. The shock and steering sliders keep whatever
        // they hold when the G-sensor is off, because LoadControls reads their bytes only when it
        // is on.
        m_slider[id] = 5;
    }
}

CQLFNCfgDLG::~CQLFNCfgDLG() {
    m_subBlocks.clear();
    m_subBlockCount = 0;
}

BOOL CQLFNCfgDLG::SetLaunchParameters(ILoadedSource* data, BYTE* listsLoaded, BYTE launchFlag, int modelNumber,
                                      DWORD allowedMask, const CString& dataPath, BYTE readOnly,
                                      WORD frameIndex, void* callerA, void* callerB) {
    // The frame gets the flag's value as it stands now, a null pointer counting as 0. The pointer
    // itself is kept below for SetListsLoaded to write through, so it has to stay valid as long as
    // this dialog may call that.
    CCfgDlgFrame::SetLaunchParameters(data, listsLoaded != nullptr ? *listsLoaded : 0, modelNumber,
                                      allowedMask, dataPath, readOnly, callerA, callerB);
    m_pListsLoadedFlag = listsLoaded;
    m_launchFlag = launchFlag;
    m_frameIndex = frameIndex;
    return TRUE;
}

void CQLFNCfgDLG::SetReferenceRecording(BYTE listType, WORD index) {
    m_referenceListType = listType;
    m_referenceIndex = index;
}

void CQLFNCfgDLG::SetLaunch(const CfgLaunch& launch) {
    CCfgDlgFrame::SetLaunch(launch);
    m_roots = launch.roots;
    // The caller's flag, when there is one, wins over the plain value in the launch record. This
    // runs after the base call, so it is the value that stays.
    m_bListsLoaded = launch.listsLoadedFlag != nullptr ? *launch.listsLoadedFlag : launch.listsLoaded;
    m_pListsLoadedFlag = launch.listsLoadedFlag;
    m_launchFlag = launch.recordingSelected;
    m_frameIndex = launch.frameIndex;
    m_pEndedRecordIndex = launch.recordingIndexAfter;
    m_pEndedRecordListType = launch.recordingListTypeAfter;
    SetReferenceRecording(launch.recordingListType, launch.recordingIndex);
}

bool CQLFNCfgDLG::ListsLoaded() const {
    return m_bListsLoaded != 0;
}

void CQLFNCfgDLG::SetListsLoaded() {
    // Both copies are set because ListsLoaded asks only the member. A change the caller makes to
    // its own flag after the launch is not noticed here.
    m_bListsLoaded = 1;
    if (m_pListsLoadedFlag != nullptr) {
        *m_pListsLoadedFlag = 1;
    }
}

// --- Controls ---

void CQLFNCfgDLG::DoDataExchange(CDataExchange* pDX) {
    // Runs in both directions: UpdateData(FALSE) moves the members into the controls and
    // UpdateData(TRUE) moves them back. The DDX_Control calls attach the member controls the first
    // time and leave them alone later, so they stand before the value exchanges.
    CCfgDlgFrame::DoDataExchange(pDX);
    for (std::size_t i = 0; i < kColourComboIds.size(); ++i) {
        DDX_Control(pDX, kColourComboIds[i], m_colourCombos[i]);
    }
    for (std::size_t i = 0; i < kSliderIds.size(); ++i) {
        DDX_Control(pDX, kSliderIds[i], m_ctrlSliders[i]);
    }
    DDX_Control(pDX, kIdcCardId, m_ctrlCardId);
    DDX_Control(pDX, kIdcMinutes, m_ctrlMinutes);
    DDX_Control(pDX, kIdcMinutesSpin, m_ctrlMinutesSpin);
    for (int id : kIndexCombos) {
        DDX_CBIndex(pDX, id, m_sel[id]);
        if (pDX->m_bSaveAndValidate) {
            // A list without a selection counts as its first item.
            m_sel[id] = std::max(m_sel[id], 0);
        }
    }
    for (int id : kRateCombos) {
        CComboBox* combo = Combo(id);
        if (combo == nullptr) {
            continue;
        }
        // On the way back the rate index comes from the selected item's data, not its position. In
        // a list offering only indexes 1 and 3, the second item reads back as 3. No selection
        // reads back as 0.
        if (pDX->m_bSaveAndValidate) {
            const int sel = combo->GetCurSel();
            m_sel[id] = sel >= 0 ? static_cast<int>(combo->GetItemData(sel)) : 0;
        } else {
            // If no item carries the wanted index, -1 clears the selection, and the next read then
            // stores 0 in m_sel. A rate list therefore has to be filled before the members are
            // written to it.
            int found = -1;
            for (int i = 0; i < combo->GetCount() && found < 0; ++i) {
                if (static_cast<int>(combo->GetItemData(i)) == m_sel[id]) {
                    found = i;
                }
            }
            combo->SetCurSel(found);
        }
    }
    for (int id : kSliderIds) {
        DDX_Slider(pDX, id, m_slider[id]);
    }
    DDX_Text(pDX, kIdcPassword, m_password);
    DDX_Check(pDX, kIdcSetDateTime, m_setDateTime);
    DDX_Check(pDX, kIdcExtendedRange, m_extendedRange);
    DDX_Check(pDX, kIdcAngleDetection, m_angleDetection);
    DDX_Check(pDX, kIdcHalfWidthId, m_halfWidthId);
    DDX_DateTimeCtrl(pDX, kIdcDate, m_dateValue);
    DDX_DateTimeCtrl(pDX, kIdcTime, m_timeValue);
}

// Gives null for a control that is absent or is not a combo box, so callers test the result before
// using it.
CComboBox* CQLFNCfgDLG::Combo(int id) const {
    return dynamic_cast<CComboBox*>(GetDlgItem(id));
}

// Returns the attached member itself, which gives access to CClrComboBox fields such as m_limit.
// Ids outside kColourComboIds give null.
CClrComboBox* CQLFNCfgDLG::ColourCombo(int id) {
    for (std::size_t i = 0; i < kColourComboIds.size(); ++i) {
        if (kColourComboIds[i] == id) {
            return &m_colourCombos[i];
        }
    }
    return nullptr;
}

// Uses find instead of the index operator, so asking for an unknown id gives 0 and does not add an
// entry to the map.
int CQLFNCfgDLG::Sel(int id) const {
    const auto it = m_sel.find(id);
    return it != m_sel.end() ? it->second : 0;
}

int CQLFNCfgDLG::SelectionOf(int comboId) const {
    return Sel(comboId);
}

void CQLFNCfgDLG::FillList(int id, std::initializer_list<const char*> items) {
    FillList(id, std::vector<std::string>(items.begin(), items.end()));
}

void CQLFNCfgDLG::FillList(int id, const std::vector<std::string>& items) {
    CComboBox* combo = Combo(id);
    if (combo == nullptr) {
        return;
    }
    // Emptying the list also drops its selection, and nothing is selected again here. m_sel keeps
    // the choice, and the next WriteControls shows it if the new list still has that item.
    combo->ResetContent();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int at = combo->AddString(J(items[i].c_str()));
        combo->SetItemData(at, i);
    }
}

// Each index must be a valid position in kRates. It also becomes the item data, which lets a list
// leave rates out without changing what the remaining items mean to DoDataExchange.
void CQLFNCfgDLG::FillRates(int id, const std::vector<int>& indexes) {
    CComboBox* combo = Combo(id);
    if (combo == nullptr) {
        return;
    }
    combo->ResetContent();
    for (int index : indexes) {
        const int at = combo->AddString(J(kRates[static_cast<std::size_t>(index)]));
        combo->SetItemData(at, static_cast<DWORD_PTR>(index));
    }
}

void CQLFNCfgDLG::FillRateList(int id, bool slow) {
    std::vector<int> indexes;
    // The slow form offers indexes 0 to 8, the full span RateIndex can return. The short form
    // stops at kPerSecondRates.
    for (int i = 0; i < (slow ? 9 : kPerSecondRates); ++i) {
        indexes.push_back(i);
    }
    FillRates(id, indexes);
}

// Replaces a list by one placeholder item and greys it out, together with its label unless that is
// 0. The selection in m_sel becomes 0, so a caller that still needs the old choice must read it
// before this call.
void CQLFNCfgDLG::Placeholder(int id, int label) {
    FillList(id, {kPlaceholder});
    m_sel[id] = 0;
    if (CComboBox* combo = Combo(id)) {
        combo->SetCurSel(0);
    }
    EnableCtl(id, false);
    if (label != 0) {
        EnableCtl(label, false);
    }
}

// An id without a control is passed over, so lists of ids can be handed in without checking each
// one first.
void CQLFNCfgDLG::EnableCtl(int id, bool enable) {
    if (CWnd* control = GetDlgItem(id)) {
        control->EnableWindow(enable ? TRUE : FALSE);
    }
}

void CQLFNCfgDLG::ShowCtl(int id, bool show) {
    if (CWnd* control = GetDlgItem(id)) {
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

void CQLFNCfgDLG::EnableAll(std::initializer_list<int> ids, bool enable) {
    for (int id : ids) {
        EnableCtl(id, enable);
    }
}

void CQLFNCfgDLG::ShowAll(std::initializer_list<int> ids, bool show) {
    for (int id : ids) {
        ShowCtl(id, show);
    }
}

void CQLFNCfgDLG::SetTextUtf8(int id, const char* utf8) {
    SetDlgItemText(id, J(utf8));
}

// A missing button or the indeterminate state counts as not checked.
bool CQLFNCfgDLG::IsChecked(int id) const {
    const auto* button = dynamic_cast<const CButton*>(GetDlgItem(id));
    return button != nullptr && button->GetCheck() == BST_CHECKED;
}

// The button is asked first, since this class has no handler that copies a click on it into
// m_outputFromSub. The member answers only when the button does not exist.
bool CQLFNCfgDLG::OutputFromSub() const {
    if (GetDlgItem(kIdcOutputSub) != nullptr) {
        return IsChecked(kIdcOutputSub);
    }
    return m_outputFromSub;
}

// Both buttons are set explicitly, because setting the check of one radio button from code does
// not clear the other.
void CQLFNCfgDLG::SetOutputCamera(bool fromSub) {
    m_outputFromSub = fromSub;
    SetChecked(kIdcOutputMain, !fromSub);
    SetChecked(kIdcOutputSub, fromSub);
}

void CQLFNCfgDLG::SetChecked(int id, bool checked) {
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id))) {
        button->SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Translates a position in the model list into a dialog entry. When the list shows only the
// not-set text, m_modelEntries is empty, so its item 0 falls under the range check and gives no
// model.
int CQLFNCfgDLG::EntryOfSelection(int sel) const {
    if (sel < 0 || sel >= static_cast<int>(m_modelEntries.size())) {
        return kDialogEntryNoModel;
    }
    return m_modelEntries[static_cast<std::size_t>(sel)];
}

int CQLFNCfgDLG::SelectedEntry() const {
    return EntryOfSelection(Sel(kModel));
}

// A model number of -1 means none was given at launch, and the one in the settings image is used.
int CQLFNCfgDLG::ControlModelNumber() const {
    return m_nModelNumber != -1 ? m_nModelNumber : m_image.GetModelNumber();
}

// Saves the model selection before the exchange overwrites it, which is what lets
// RestoreModelSelection take back a model change. Each call replaces the saved value, so only the
// latest read can be undone.
void CQLFNCfgDLG::ReadControls() {
    m_prevModelSel = Sel(kModel);
    UpdateData(TRUE);
}

// Changes the member only; the list shows the old model again after the next WriteControls.
void CQLFNCfgDLG::RestoreModelSelection() {
    m_sel[kModel] = m_prevModelSel;
}

void CQLFNCfgDLG::WriteControls() {
    UpdateData(FALSE);
}

// Indexes 0 to 3 have their own text. Everything else, negative values and the slow rates 5 to 8
// included, shows the text of index 4.
const char* CQLFNCfgDLG::EventFrameText(int rateIndex) {
    return rateIndex >= 0 && rateIndex <= 3 ? kRates[static_cast<std::size_t>(rateIndex)] : kRates[4];
}

void CQLFNCfgDLG::FillModelCombo(int modelNumber) {
    // Names, entries and model numbers grow together in one loop, because the list position is
    // later used directly as the position in m_modelEntries. Rows sharing no bit with the allowed
    // mask get no place in any of them.
    m_modelEntries.clear();
    std::vector<std::string> names;
    std::vector<int> modelNumbers;
    for (const DialogModelRow& row : DialogModelRows()) {
        if ((row.maskBit & m_nAllowedMask) == 0) {
            continue;
        }
        names.emplace_back(row.name);
        m_modelEntries.push_back(row.entry);
        modelNumbers.push_back(row.modelNumber);
    }
    FillList(kModel, names.empty() ? std::vector<std::string>{kNotSet} : names);
    int sel = -1;
    for (std::size_t i = 0; i < modelNumbers.size() && sel < 0; ++i) {
        if (modelNumbers[i] == modelNumber) {
            sel = static_cast<int>(i);
        }
    }
    // Failing the model itself, the first model of the families with sub-block settings.
    for (std::size_t i = 0; i < modelNumbers.size() && sel < 0; ++i) {
        const CfgFamily family = CfgFamilyOfModel(modelNumbers[i]);
        if (family != CfgFamily::firstCard && family != CfgFamily::chooser &&
            family != CfgFamily::olderGroup) {
            sel = static_cast<int>(i);
        }
    }
    // With neither the model nor a fallback in the list, the first item is taken. The saved
    // selection is set to match, so a restore before the first read changes nothing.
    m_sel[kModel] = std::max(sel, 0);
    m_prevModelSel = m_sel[kModel];
}

void CQLFNCfgDLG::FillCameraTypes(int id, bool fiveTypes) {
    // Shows five types or only the first two. A stored type from 2 to 4 has no item in the short
    // list and reads back as 0 after the exchange.
    FillList(id, fiveTypes ? std::vector<std::string>(kCameraTypes.begin(), kCameraTypes.end())
                           : std::vector<std::string>(kCameraTypes.begin(), kCameraTypes.begin() + 2));
    if (CComboBox* combo = Combo(id)) {
        FitComboDropWidth(*combo);
    }
}

void CQLFNCfgDLG::FillResolutionsUpTo(int id, int res) {
    // Position and resolution class are the same here, so a limit of 2 offers the three items 0, 1
    // and 2. The clamp keeps the range inside the table for any value passed in.
    const int last = std::clamp(res, 0, 3);
    FillList(id, std::vector<std::string>(kResolutions.begin(), kResolutions.begin() + last + 1));
}

// The history time selection must already be in m_sel, because it decides whether the rate and
// overwrite lists are filled or replaced. Its item 3 is the placeholder and is offered only on
// request.
void CQLFNCfgDLG::FillHistoryLists(bool offerNone) {
    if (offerNone) {
        FillList(kHistoryTime, {kHistoryTimes[0], kHistoryTimes[1], kHistoryTimes[2], kPlaceholder});
    } else {
        FillList(kHistoryTime, {kHistoryTimes[0], kHistoryTimes[1], kHistoryTimes[2]});
    }
    if (Sel(kHistoryTime) == 3) {
        Placeholder(kHistoryRate, 20309);
        Placeholder(kOwHistory, 20312);
    } else {
        FillList(kHistoryRate, {kHistoryRates[0], kHistoryRates[1]});
        FillList(kOwHistory, {kOnOff[0], kOnOff[1]});
        EnableAll({kHistoryRate, 20309, kOwHistory, 20312}, true);
    }
}

// A value missing from kVoltageValues leaves the earlier selection in place.
void CQLFNCfgDLG::SelectVoltage(DWORD tenMillivolts) {
    const auto found = std::find(kVoltageValues.begin(), kVoltageValues.end(), tenMillivolts);
    if (found != kVoltageValues.end()) {
        m_sel[kVoltage] = static_cast<int>(found - kVoltageValues.begin());
    }
}

void CQLFNCfgDLG::FillVoltageList() {
    // Item 0 of the monitor list means enabled, as in the other enable lists here. With monitoring
    // off, the placeholder also resets the voltage selection to 0.
    if (Sel(kVoltageMonitor) == 0) {
        FillList(kVoltage, std::vector<std::string>(kVoltages.begin(), kVoltages.end()));
        EnableAll({kVoltage, 20774}, true);
    } else {
        Placeholder(kVoltage, 20774);
    }
}

// Only the start, braking and sharp-turn sliders follow the extended range; shock always ends at
// 15 and steering at 9.
int CQLFNCfgDLG::SliderRangeMax(int id) const {
    if (id == kShock) {
        return 15;
    }
    if (id == kSteering) {
        return 9;
    }
    return m_extendedRange != 0 ? 13 : 9;
}

void CQLFNCfgDLG::MoveRangeSliders(bool extended) {
    // The extended range widens the three sliders to the left, their right edge staying where
    // the template puts it.
    const int width = extended ? 180 : 130;
    // The order has to match the one in OnInitDialog, since both use the same positions in
    // m_rangeSliderPlaces.
    const std::array<int, 3> ids = {kStart, kBraking, kSharpTurn};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        CWnd* slider = GetDlgItem(ids[i]);
        const CRect& place = m_rangeSliderPlaces[i];
        // The rectangle stays empty until OnInitDialog has recorded it, and moving a slider by an
        // empty place would throw it to the corner of the dialog.
        if (slider == nullptr || place.IsRectEmpty()) {
            continue;
        }
        // With a right edge at 300, the narrow slider starts at 170 and the wide one at 120. The
        // left edge is always worked out from the recorded place, so repeated switching does not
        // make it drift.
        slider->SetWindowPos(nullptr, place.right - width, place.top, width, 32, SWP_NOZORDER);
    }
}

void CQLFNCfgDLG::SetSliderTexts() {
    const std::array<std::pair<int, int>, 5> texts = {
        {{kShock, 20411}, {kStart, 20412}, {kSteering, 20413}, {kSharpTurn, 20414}, {kBraking, 20415}}};
    for (const auto& [id, text] : texts) {
        // The number comes from the member and not from the slider, so m_slider must be up to date
        // before the call.
        SetDlgItemText(text, CStringFormat("%d", m_slider[id]));
    }
}

void CQLFNCfgDLG::EnableSensitivityControls() {
    const bool gOn = Sel(kGSensor) == 0;
    const bool gyroOn = Sel(kGyro) == 0;
    EnableAll({kShock, kStart, kSteering, kBraking, 20405, 20411, 20406, 20412, 20407, 20413, 20409, 20415},
              gOn);
    EnableAll({kSharpTurn, 20408, 20414}, gyroOn);
    // The end labels and the extended-range box serve both sensors and stay usable while either
    // one is on.
    EnableAll({kEndLabelSensitive, kEndLabelDull}, gOn || gyroOn);
    EnableCtl(kIdcExtendedRange, gOn || gyroOn);
}

// --- Start ---

void CQLFNCfgDLG::TakeImageFromData() {
    m_image = CardSettingsImage();
    const CRawCardData* raw = m_pData != nullptr ? &m_pData->GetRawCard() : nullptr;
    const BYTE cardCount = raw != nullptr ? raw->GetSubBlockCount() : 0;
    // At least one block is kept, so that LoadControls can take m_subBlocks.front() even without a
    // card or with a card that has none. Whether that block came from the card has to be asked of
    // the card's own count.
    m_subBlockCount = std::max<BYTE>(cardCount, 1);
    m_subBlocks.assign(m_subBlockCount, CFormatSubBlock());
    if (raw != nullptr) {
        const std::vector<CFormatSubBlock>& cardSubs = raw->GetPrimarySubBlocks();
        // Both sizes limit the copy, because the card's count and its list of blocks are separate
        // values. Blocks not covered by the list stay as constructed.
        for (std::size_t i = 0; i < cardSubs.size() && i < m_subBlocks.size(); ++i) {
            m_subBlocks[i] = cardSubs[i];
        }
    }
}

// Reloads with the same preparation as OnInitDialog but without its one-time control setup. The
// sub-blocks must be taken first, since LoadControls reads the front one.
void CQLFNCfgDLG::Open() {
    TakeImageFromData();
    SetOutputCamera(false);
    m_eventTimeRule = kEventTimeRuleAtOpen;
    LoadControls();
}

BOOL CQLFNCfgDLG::OnInitDialog() {
    TakeImageFromData();
    // The sliders and the spin control used below are attached by DoDataExchange during the base
    // initialisation, so this call has to come before them.
    CCfgDlgFrame::OnInitDialog();
    for (CSliderCtrl& slider : m_ctrlSliders) {
        slider.SetPos(50);
    }
    // The three sliders that the extended range widens keep their narrow place, so that leaving
    // the range puts them back exactly where they were.
    const std::array<int, 3> rangeSliders = {kStart, kBraking, kSharpTurn};
    // The places must be recorded before the first MoveRangeSliders, which works from them and
    // skips sliders without one.
    for (std::size_t i = 0; i < rangeSliders.size(); ++i) {
        if (const CWnd* slider = GetDlgItem(rangeSliders[i])) {
            // GetWindowRect answers in screen coordinates, while SetWindowPos expects a child's
            // place relative to its parent, so the rectangle is converted right away.
            slider->GetWindowRect(&m_rangeSliderPlaces[i]);
            ScreenToClient(&m_rangeSliderPlaces[i]);
        }
    }
    MoveRangeSliders(false);
    m_eventTimeRule = kEventTimeRuleAtOpen;
    // Range and starting value are set before LoadControls, which overwrites the 30 only if the
    // card holds a limit in minutes. A stored value outside 1 to 60 is pulled to the nearest end
    // by the control.
    m_ctrlMinutesSpin.SetRange32(1, 60);
    m_ctrlMinutesSpin.SetPos(30);
    SetOutputCamera(false);
    if (auto* password = dynamic_cast<CEdit*>(GetDlgItem(kIdcPassword))) {
        password->LimitText(4);
    }
    SetTextUtf8(kEndLabelSensitive, "敏感");
    SetTextUtf8(kEndLabelDull, "鈍感");
    if (m_bReadOnly != 0) {
        EnableAll({kIdcFormat, kIdcDeleteData, kIdcBackup, static_cast<int>(IDOK), kIdcModelChange}, false);
        SetTextUtf8(IDCANCEL, "閉じる");
    }
    LoadControls();
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) {
        NextDlgCtrl();
        GotoDlgCtrl(cancel);
    }
    WriteControls();
    // FALSE tells the dialog manager that the focus has already been placed, here on the cancel
    // button. TRUE would move it to the first control in the tab order.
    return FALSE;
}

// --- Load ---

BOOL CQLFNCfgDLG::LoadControls() {
    // The load runs in stages: empty the lists, turn the image into selections, fill lists that
    // suit those selections, write everything out, read it back and keep the result for the save.
    // Filling depends on selections throughout, so the stages cannot be swapped.
    for (int id : kIndexCombos) {
        if (CComboBox* combo = Combo(id)) {
            combo->ResetContent();
        }
    }
    for (int id : kRateCombos) {
        if (CComboBox* combo = Combo(id)) {
            combo->ResetContent();
        }
    }
    const int model = ControlModelNumber();
    FillModelCombo(model);

    // The selections the image holds.
    const CRecSettings& rec = m_image.GetRecSettings();
    const BYTE kinds = rec.GetByte(CRecSettings::kRecordingKinds);
    // 1 and 2 select the first two methods, and every other value, 0 included, selects the third.
    m_sel[kMethod] = kinds == 1 ? 0 : (kinds == 2 ? 1 : 2);
    m_sel[kMainRes] = ResolutionOfSize(rec.GetByte(CRecSettings::kContinuousSize));
    m_sel[kMainRate] = RateIndex(rec.GetByte(CRecSettings::kContinuousRateUnit),
                                 rec.GetWord(CRecSettings::kContinuousFrameRate));
    m_sel[kMainCamera] = CameraTypeOfCode(rec.GetByte(CRecSettings::kByte50));
    m_sel[kEventTime] =
        EventTimeOf(m_image.GetWord46(), m_image.GetWord44(), m_image.GetWord54(), m_image.GetWord52());
    m_sel[kAudio] = rec.GetByte(CRecSettings::kAudio) == 1 ? 0 : 1;
    const BYTE periodClass = m_image.GetRecordablePeriodClass();
    // Classes 5, 6 and 3 select items 1, 2 and 3, anything else item 0. Item 3 is the placeholder
    // that FillHistoryLists and the kind of data sent both test for.
    m_sel[kHistoryTime] = periodClass == 3 ? 3 : (periodClass == 5 ? 1 : (periodClass == 6 ? 2 : 0));
    m_sel[kHistoryRate] =
        m_image.GetValue(FormatField::logRateUnit) == 0 && m_image.GetWord143() == 1 ? 1 : 0;
    m_sel[kSplit] =
        m_image.GetValue(FormatField::option148) == 2 && m_image.GetValue(FormatField::option149) == 2 ? 1
                                                                                                       : 0;
    // Only the value 1 in the low two bits selects item 1; 0, 2 and 3 all select item 0. Bit 0x04
    // of the same three bytes belongs to the transmission and is read further down.
    m_sel[kOwContinuous] = (m_image.GetByte57() & 0x3) == 1 ? 1 : 0;
    m_sel[kOwEvent] = (m_image.GetByte58() & 0x3) == 1 ? 1 : 0;
    m_sel[kOwHistory] = (m_image.GetByte59() & 0x3) == 1 ? 1 : 0;
    const BYTE volume = m_image.GetByte79();
    m_sel[kVolume] = volume == 3 ? 1 : (volume == 7 ? 2 : (volume == 12 ? 3 : 0));
    const BYTE output = m_image.GetByte338();
    // 0 means no output. Otherwise bits 1 and 2 select one of items 1 to 4: for 5 the shift gives
    // 2 and the item is 3.
    m_sel[kOutput] = output == 0 ? 0 : ((output >> 1) & 3) + 1;
    m_sel[kOsd] = rec.GetWord(CRecSettings::kWord34) != 0 ? 1 : 0;
    const WORD options = rec.GetWord(CRecSettings::kOptionBits);
    // The lists have enabled as item 0, so a set bit becomes 0 and a clear bit 1. Later tests for
    // these sensors being on therefore compare with 0.
    m_sel[kGSensor] = (options & 0x0100) != 0 ? 0 : 1;
    m_sel[kGyro] = (options & 0x2000) != 0 ? 0 : 1;
    m_sel[kAccSwitch] = (options & 0x0800) != 0 ? 0 : 1;
    m_extendedRange = m_image.GetValue(FormatField::option197) != 0 ? 1 : 0;
    // Without bit 0x08 no unit is selected, whatever the word holds. With it, words 1 and 2 select
    // units 2 and 3, and any other word unit 1.
    if ((m_image.GetValue(FormatField::option139) & 0x08) == 0) {
        m_sel[kUnit] = 0;
    } else {
        const WORD kind = m_image.GetWord411();
        m_sel[kUnit] = kind == 1 ? 2 : (kind == 2 ? 3 : 1);
    }
    const WORD extension = m_image.GetWord63();
    m_sel[kExtension] = extension == 60 ? 1 : (extension == 180 ? 2 : (extension == 300 ? 3 : 0));
    // A value without a case leaves the selection as it was before this load.
    switch (m_image.GetByte284()) {
    case 0:
    case 1:
    case 3:
        m_sel[kSendLimit] = 0;
        break;
    case 2:
        // A limit of no minutes sends nothing.
        if (const WORD minutes = m_image.GetWord285(); minutes != 0) {
            m_sel[kSendLimit] = 1;
            m_ctrlMinutesSpin.SetPos(minutes);
        } else {
            m_sel[kSendLimit] = 0;
        }
        break;
    case 7:
        m_sel[kSendLimit] = 2;
        break;
    default:
        break;
    }
    // This has to be settled before the voltage is looked up here and before FillVoltageList,
    // which both depend on it.
    m_sel[kVoltageMonitor] = m_image.GetBit1At83() != 0 ? 0 : 1;
    if (m_sel[kVoltageMonitor] == 0) {
        SelectVoltage(m_image.GetWord390());
    }
    m_cardId = m_image.GetText101();
    m_halfWidthId = rec.GetByte69() != 0 ? 1 : 0;
    m_ctrlCardId.SetAsciiOnly(m_halfWidthId != 0 ? TRUE : FALSE);
    // With the flag clear the field stays empty, even if the image still holds a password text.
    m_password = m_image.GetValue(FormatField::passwordFlag) != 0 ? m_image.GetPasswordText() : CString();

    // G-sensor levels.
    const bool extended = m_extendedRange != 0;
    // Maps a stored level to a slider position. A stored 5 stands at 9 in the extended range and
    // at 5 in the normal one; a stored -2 stands at 3 in the extended range.
    auto level = [&](signed char stored) {
        return extended ? ExtendedPosition(stored) : static_cast<int>(static_cast<BYTE>(stored));
    };
    if (m_sel[kGSensor] == 0) {
        m_gSensorMode = m_image.GetByte70();
        m_slider[kShock] = m_image.GetByte71();
        m_slider[kSteering] = m_image.GetByte73();
        // Modes 0 and 3 keep separate levels for start and braking. In the other modes both
        // sliders take the one shared byte.
        if (m_gSensorMode != 0 && m_gSensorMode != 3) {
            m_slider[kStart] = m_image.GetByte72();
            m_slider[kBraking] = m_image.GetByte72();
        } else {
            m_slider[kStart] = level(m_image.GetByte188());
            m_slider[kBraking] = level(m_image.GetByte189());
        }
    } else {
        // Position 9 in the extended range is level 5 (5 + 4), so the default is the same
        // sensitivity in both ranges.
        m_slider[kStart] = extended ? 9 : 5;
        m_slider[kBraking] = extended ? 9 : 5;
    }
    if (m_sel[kGyro] == 0) {
        m_gyroMode = m_image.GetByte74();
        if (extended && m_gyroMode == 1) {
            m_gyroMode = 2;
        }
        m_slider[kSharpTurn] = level(m_image.GetByte77());
    } else {
        m_gyroMode = 0;
        const auto stored = static_cast<BYTE>(m_image.GetByte77());
        m_slider[kSharpTurn] = stored != 0 ? stored : (extended ? 9 : 5);
    }
    EnableSensitivityControls();
    if (extended) {
        for (int id : {kStart, kBraking, kSharpTurn}) {
            if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(id))) {
                slider->SetRange(1, 13, FALSE);
            }
        }
        MoveRangeSliders(true);
    }

    // The sub camera of the first sub-block.
    const bool cardHasSubBlocks = m_pData != nullptr && m_pData->GetRawCard().GetSubBlockCount() > 0;
    const CFormatSubBlock& sub = m_subBlocks.front();
    // The front block exists even without a card, so the card's count decides whether it is read.
    // Otherwise the sub camera is shown as disabled, which is item 1.
    if (cardHasSubBlocks) {
        m_sel[kSubCamera] = sub.GetByte22() != 0 ? 1 : 0;
        const BYTE size = sub.GetByte33();
        // Here 10 is the highest class and an unknown size the lowest, which is why
        // ResolutionOfSize cannot be used.
        const int subRes = size == 7 ? 1 : (size == 10 ? 3 : (size == 12 ? 2 : 0));
        // The sub camera's list ends at the main camera's resolution, so the selection is cut to
        // fit it. Size 10 next to a main class of 1 gives min(3, 1) = 1.
        m_sel[kSubRes] = std::min(subRes, m_sel[kMainRes]);
        m_sel[kSubRate] = RateIndex(sub.GetByte36(), sub.GetWord37());
        m_sel[kSubCameraType] = CameraTypeOfCode(sub.GetByte82());
        // The main block's output setting takes precedence, and the sub-block is consulted only
        // when that one is 0.
        if (m_sel[kOutput] == 0 && sub.GetByte339() != 0) {
            m_sel[kOutput] = ((sub.GetByte339() >> 1) & 3) + 1;
        }
    } else {
        m_sel[kSubCamera] = 1;
        m_sel[kSubRes] = 0;
        m_sel[kSubRate] = 0;
        m_sel[kSubCameraType] = 0;
    }
    const bool subOn = m_sel[kSubCamera] == 0;
    const bool unit = m_sel[kUnit] != 0;

    // The transmission: the route, the kind of data sent and the cameras.
    int route = m_image.HasBit2At164Or165() ? 1 : 0;
    // Each route has its own pair of send bytes in the main block. The history flag comes from one
    // byte whichever route is in use.
    BYTE continuousByte = route == 1 ? m_image.GetByte164() : m_image.GetByte57();
    BYTE eventByte = route == 1 ? m_image.GetByte165() : m_image.GetByte58();
    const bool historySent = (m_image.GetByte59() & 0x04) != 0;
    // Adds 1 for continuous, 2 for event and 4 for history data, so all three give 7. History
    // counts only when a history time is selected, so m_sel[kHistoryTime] must be set before this
    // is called.
    auto kindOf = [&](BYTE continuous, BYTE event) {
        const int sent = ((continuous & 0x04) != 0 ? 1 : 0) + ((event & 0x04) != 0 ? 2 : 0);
        return historySent && m_sel[kHistoryTime] != 3 ? 4 + sent : sent;
    };
    // Only kinds 1 and 5, continuous data without events, read the response from bit 0x20: set
    // gives item 0, clear gives item 1. Kinds 3 and 7 always give 1, the rest 0.
    auto methodOf = [](int kind, BYTE continuous) {
        if (kind == 1 || kind == 5) {
            return (continuous & 0x20) != 0 ? 0 : 1;
        }
        return kind == 3 || kind == 7 ? 1 : 0;
    };
    m_sel[kKind] = kindOf(continuousByte, eventByte);
    m_sel[kSendMethod] = methodOf(m_sel[kKind], continuousByte);
    const bool mainSent = route == 1 ? m_image.HasBit2At164Or165() : m_image.HasBit2At57Or58();
    m_sel[kSendMainRes] = 0;
    m_sel[kSendAudio] = route == 1 ? ((m_image.GetByte183() & 0x02) != 0 ? 1 : 0) : m_sel[kAudio];
    bool subSent = false;
    if (cardHasSubBlocks) {
        // The sub camera's flags are read on the route the main block names; only then does a
        // sub camera sent on the second route switch the route shown.
        subSent = route == 1 ? sub.HasBit2At165Or166() : sub.HasBit2At58Or59();
        // Main counts 1 and sub 2, so 1, 2 and 3 become the items main only, sub only and both.
        // Nothing sent also shows as item 0.
        const int cameras = (mainSent ? 1 : 0) + (subSent ? 2 : 0);
        m_sel[kSendCameras] = cameras != 0 ? cameras - 1 : 0;
        // When only the sub camera is sent, the main block's bytes say nothing about the kind, so
        // kind and method are worked out again from the sub-block. Its bytes sit one higher than
        // their counterparts in the main block.
        if (cameras == 2) {
            const BYTE subContinuous = route == 1 ? sub.GetByte165() : sub.GetByte58();
            const BYTE subEvent = route == 1 ? sub.GetByte166() : sub.GetByte59();
            m_sel[kKind] = std::max(kindOf(subContinuous, subEvent), 1);
            m_sel[kSendMethod] = methodOf(m_sel[kKind], subContinuous);
        }
        if (route == 0 && sub.HasBit2At165Or166()) {
            route = 1;
        }
        m_sel[kSendSubRes] = 0;
        const int subSendRate = RateIndex(sub.GetByte161(), sub.GetWord162());
        // RateIndex would turn a rate of 0 into 4. Here a zero rate outside units 2 and 3 shows as
        // 3 when the sub camera is sent and as 4 when it is not.
        const bool perSecondZero = sub.GetByte161() != 2 && sub.GetByte161() != 3 && sub.GetWord162() == 0;
        m_sel[kSendSubRate] = perSecondZero ? (subSent ? 3 : 4) : subSendRate;
        // A send rate for the sub camera has meaning only with the camera on, a unit selected, the
        // second route in use and the sub camera among those sent. In all other cases it is reset.
        if (!(subOn && unit && route == 1 && m_sel[kSendCameras] != 0)) {
            m_sel[kSendSubRate] = 0;
        }
    } else {
        m_sel[kSendCameras] = 0;
        m_sel[kSendSubRes] = 0;
        m_sel[kSendSubRate] = 0;
    }
    m_sel[kRoute] = route;
    const BYTE sendUnit = static_cast<BYTE>(m_image.GetValue(FormatField::option161));
    const auto sendRate = static_cast<WORD>(m_image.GetValue(FormatField::option162));
    m_sel[kSendMainRate] =
        sendUnit != 2 && sendUnit != 3 && sendRate == 0 ? 3 : RateIndex(sendUnit, sendRate);
    // The same holds for the main camera, where item 1 of the camera list means that only the sub
    // camera is sent.
    if (!unit || route == 0 || m_sel[kSendCameras] == 1) {
        m_sel[kSendMainRate] = 0;
    }

    // Schedule and person detection.
    m_image.GetStandbySchedule(m_schedule);
    m_workSchedule = m_schedule;
    DctDetectionValues& dv = m_workDetectionValues;
    std::uint64_t rectangle = 0;
    std::uint64_t drawn = 0;
    WORD circleA = 0;
    WORD circleB = 0;
    m_image.GetFNPackedOptions(dv.v4, rectangle, circleA, circleB, dv.v9, dv.v10, dv.v11, dv.v12, dv.v13,
                               dv.v3, drawn);
    // The two 64-bit values are split into halves, the low one first: 0x0000000200000001 gives v5
    // = 1 and v6 = 2.
    dv.v5 = static_cast<DWORD>(rectangle);
    dv.v6 = static_cast<DWORD>(rectangle >> 32);
    dv.v7 = circleA;
    dv.v8 = circleB;
    dv.v14 = static_cast<DWORD>(drawn);
    dv.v15 = static_cast<DWORD>(drawn >> 32);
    dv.v2 = rec.GetByte(CRecSettings::kByte51);

    // The lists every model of the dialog shows.
    const bool fiveTypes = model == 62 || model == 63;
    FillCameraTypes(kMainCamera, fiveTypes);
    FillHistoryLists(!unit);
    FillList(kSplit, {kSplits[0], kSplits[1]});
    FillList(kOsd, {kOnOff[0], kOnOff[1]});
    ShowAll({kOsd, 20707, kOutput, 20702, kIdcOutputMain, kIdcOutputSub, 21113}, true);
    // The output is forced on before the test below, so the camera buttons are set for this model
    // too. They are then locked together with the output list.
    if (model == 63) {
        m_sel[kOutput] = 1;
    }
    if (m_sel[kOutput] != 0) {
        EnableCtl(kIdcOutputMain, true);
        // The sub camera can be chosen as the source only while it is enabled.
        EnableCtl(kIdcOutputSub, subOn);
        SetOutputCamera(sub.GetByte339() != 0);
    } else {
        EnableAll({kIdcOutputMain, kIdcOutputSub}, false);
    }
    if (model == 63) {
        EnableAll({20702, kOutput, kIdcOutputMain, kIdcOutputSub}, false);
        // Needs the buttons as SetOutputCamera left them, so it must stay after that block. With
        // the output set to 1 above, this gives 1 for the sub camera and 0 for the main one.
        dv.v1 = m_sel[kOutput] == 0 ? 255 : (OutputFromSub() ? 1 : 0);
        Placeholder(kOsd, 20707);
        ShowCtl(kIdcPersonDetection, true);
    } else {
        EnableAll({20702, kOutput, 20707, kOsd}, true);
        ShowCtl(kIdcPersonDetection, false);
    }
    FillList(kAccSwitch, {kEnabled[0], kEnabled[1]});
    FillList(kUnit, {kUnits[0], kUnits[1], kUnits[2], kUnits[3]});

    // The main recording lists.
    const bool twoFast1080 =
        m_sel[kMainRes] == 3 && m_sel[kSubRes] == 3 && subOn && m_sel[kMainRate] == 0 && m_sel[kSubRate] == 0;
    // With both cameras at the highest resolution and rate, the third method is not offered. A
    // stored third method then has no item and reads back as the first.
    if (twoFast1080) {
        FillList(kMethod, {kMethods[0], kMethods[1]});
    } else {
        FillList(kMethod, {kMethods[0], kMethods[1], kMethods[2]});
    }
    FillList(kSubCamera, {kEnabled[0], kEnabled[1]});
    FillList(kMainRes, {kResolutions[0], kResolutions[1], kResolutions[2], kResolutions[3]});
    // The slow rates are left out for item 1, the event-only method; the same rule applies to the
    // sub camera.
    FillRateList(kMainRate, m_sel[kMethod] != 1);
    // Taken while m_sel still holds the card's selections, because the placeholders below reset
    // theirs to 0. It is applied only after all the rate lists have been filled.
    const BYTE limit = CurrentLimitCode();
    FillEventTimeList(m_sel[kMethod], m_sel[kMainRes], m_sel[kMainRate], m_sel[kSubCamera], m_sel[kUnit]);
    FillList(kAudio, {kOnOff[0], kOnOff[1]});

    // The sub camera's lists.
    if (!subOn) {
        Placeholder(kSubRes);
        Placeholder(kSubRate);
        Placeholder(kSubCameraType);
        SetTextUtf8(kIdcSubEventFrames, kPlaceholder);
        EnableAll({21101, 20501, 20502, 20503, 20507}, false);
    } else {
        FillResolutionsUpTo(kSubRes, m_sel[kMainRes]);
        FillRateList(kSubRate, m_sel[kMethod] != 1);
        FillCameraTypes(kSubCameraType, fiveTypes);
        EnableAll({kSubRes, kSubRate, kSubCameraType, 21101, 20501, 20502, 20503, 20507}, true);
    }

    // The transmission lists.
    if (CClrComboBox* kind = ColourCombo(kKind)) {
        kind->m_limit = 7;
    }
    if (!unit) {
        // Without a unit there is nothing to send, so each of these lists is replaced and its
        // selection becomes 0.
        for (int id : {kKind, kRoute, kSendMethod, kSendCameras, kSendMainRes, kSendSubRes, kSendAudio}) {
            Placeholder(id);
        }
        EnableAll({21105, 21106, 20723, 20731, 20721, 20722, 20725, 20732, 20724}, false);
    } else {
        const int kind = m_sel[kKind];
        FillList(kKind, std::vector<std::string>(kKinds.begin(), kKinds.end()));
        EnableAll({kKind, 20723}, true);
        UpdateKindRule();
        if (kind == 1 || kind == 5 || kind == 3 || kind == 7) {
            FillList(kSendMethod, {kResponses[0], kResponses[1]});
            // The response can be chosen only for kinds 1 and 5. Kinds 3 and 7 show the same list
            // locked on the value methodOf gave them.
            EnableCtl(kSendMethod, kind == 1 || kind == 5);
            EnableCtl(20722, true);
        } else {
            Placeholder(kSendMethod, 20722);
        }
        FillList(kRoute, {kRoutes[0], kRoutes[1]});
        if (subOn) {
            FillList(kSendCameras, {kSendCameraItems[0], kSendCameraItems[1], kSendCameraItems[2]});
        } else {
            FillList(kSendCameras, {kSendCameraItems[0]});
        }
        EnableAll({kRoute, 20721, kSendCameras, 20731, kSendAudio, 20724, 21105, 20725, 21106, 20732}, true);
        FillList(kSendAudio, {kOnOff[0], kOnOff[1]});
        EnableCtl(kSendAudio, route == 1);
        // Kept in a local, like the kind and the route, because Placeholder may reset the
        // selection in m_sel before the tests below are done.
        const int cameras = m_sel[kSendCameras];
        // Slow rates are dropped when only events are recorded, and also when both are recorded
        // but only events are sent, which are kinds 2 and 6.
        const bool slowSend = m_sel[kMethod] != 1 && !(m_sel[kMethod] == 2 && (kind == 2 || kind == 6));
        if (cameras != 1) {
            if (route == 1) {
                FillSendResolution(kSendMainRes, m_sel[kMainRes], true);
                FillRateList(kSendMainRate, slowSend);
            } else if (kind != 0 && kind != 4) {
                // On the first route the resolution is shown but cannot be changed. Kinds 0 and 4
                // send neither continuous nor event data, and there the route and camera choices
                // give way to placeholders too.
                FillSendResolution(kSendMainRes, m_sel[kMainRes], false);
                EnableCtl(kSendMainRes, false);
            } else {
                for (int id : {kRoute, kSendCameras, kSendMainRes, kSendAudio}) {
                    Placeholder(id);
                }
                EnableAll({21105, 20721, 20722, 20731, 20724, 20725}, false);
            }
        }
        if (cameras != 0) {
            if (route == 1) {
                FillSendResolution(kSendSubRes, m_sel[kSubRes], true);
                FillRateList(kSendSubRate, slowSend);
            } else if (kind == 4) {
                Placeholder(kSendSubRes);
            } else {
                FillSendResolution(kSendSubRes, m_sel[kSubRes], false);
                EnableCtl(kSendSubRes, false);
            }
        }
        if (cameras == 0) {
            Placeholder(kSendSubRes);
            EnableAll({21106, 20732}, false);
        } else if (cameras == 1) {
            Placeholder(kSendMainRes);
            EnableAll({21105, 20725}, false);
        }
    }

    // ACC-OFF send limit.
    if (unit) {
        FillList(kSendLimit, {kSendLimits[0], kSendLimits[1], kSendLimits[2]});
        EnableAll({kSendLimit, 20740}, true);
    } else {
        Placeholder(kSendLimit);
    }
    const bool byMinutes = unit && m_sel[kSendLimit] == 1;
    EnableAll({kIdcMinutes, kIdcMinutesSpin, 20775}, byMinutes);
    // Setting the text of an edit control raises EN_CHANGE, so OnEnChangeSendLimitMinutes runs in
    // the middle of the load.
    SetDlgItemText(kIdcMinutes,
                   byMinutes ? CStringFormat("%d", m_ctrlMinutesSpin.GetPos()) : J(kPlaceholder));
    m_keptMinutes = static_cast<WORD>(m_ctrlMinutesSpin.GetPos());

    ApplyFrameRateLimit(limit);

    FillList(kVolume, {kVolumes[0], kVolumes[1], kVolumes[2], kVolumes[3]});
    FillList(kOutput, std::vector<std::string>(kOutputs.begin(), kOutputs.end()));
    FillList(kGyro, {kEnabled[0], kEnabled[1]});
    FillList(kExtension, {kExtensions[0], kExtensions[1], kExtensions[2], kExtensions[3]});
    FillList(kVoltageMonitor, {kEnabled[0], kEnabled[1]});
    FillVoltageList();
    FillList(kGSensor, {kEnabled[0], kEnabled[1]});

    // The ranges must be right before WriteControls, since a slider pulls its position into its
    // range: a level at 13 would end up at 9.
    for (int id : kSliderIds) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(id))) {
            slider->SetRange(1, SliderRangeMax(id), TRUE);
        }
    }
    SetSliderTexts();

    // Overwriting can be set only for the kinds the method records: item 0 continuous, item 1
    // events, item 2 both. The list that does not apply loses its selection.
    switch (m_sel[kMethod]) {
    case 0:
        FillList(kOwContinuous, {kOnOff[0], kOnOff[1]});
        EnableAll({kOwContinuous, 20310}, true);
        Placeholder(kOwEvent, 20311);
        break;
    case 1:
        Placeholder(kOwContinuous, 20310);
        FillList(kOwEvent, {kOnOff[0], kOnOff[1]});
        EnableAll({kOwEvent, 20311}, true);
        break;
    default:
        FillList(kOwContinuous, {kOnOff[0], kOnOff[1]});
        FillList(kOwEvent, {kOnOff[0], kOnOff[1]});
        EnableAll({kOwContinuous, 20310, kOwEvent, 20311}, true);
        break;
    }

    // Texts.
    m_loadedCardId = m_cardId;
    SetDlgItemText(kIdcCardId, m_cardId);
    m_loadedPassword = m_password;
    // Name and entry come from the image, not from ControlModelNumber, so they can differ from the
    // model list when the dialog was launched with a model number.
    m_loadedModelEntry = DialogEntryOfModel(m_image.GetModelNumber());
    const char* name = DialogModelName(m_loadedModelEntry);
    SetTextUtf8(kIdcModelName, name != nullptr ? name : kNotSet);

    // The recorder's clock and the angle detection from the card's config folder.
    EnableAll({kIdcDate, kIdcTime}, false);
    const CTime minTime(2000, 1, 1, 0, 0, 0);
    const CTime maxTime(2099, 12, 31, 23, 59, 59);
    for (int id : {kIdcDate, kIdcTime}) {
        if (auto* picker = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(id))) {
            picker->SetRange(&minTime, &maxTime);
        }
    }
    CCardConfigFiles config(m_roots);
    std::optional<CTime> localTime;
    bool selfAdjust = false;
    // Without a card or an opened config folder, the time stays empty and the angle detection is
    // off; neither stops the load.
    if (m_pData != nullptr && config.Open(m_pData->GetSourcePath())) {
        if (const std::optional<std::string> text = config.ReadFile("time.ini")) {
            localTime = LocalTimeOfTimeIni(*text);
        }
        // The presence of the file is the setting, and its content is not read.
        selfAdjust = config.Exists("selfadj.ini");
    }
    // A missing time.ini, or one that yields no time, shows the current time with the box
    // unchecked and both pickers disabled.
    m_loadedTime = localTime.value_or(CTime::GetCurrentTime());
    m_setDateTime = localTime.has_value() ? 1 : 0;
    EnableAll({kIdcDate, kIdcTime}, localTime.has_value());
    // Both pickers get the full time, so each member also carries a part that its picker does not
    // edit.
    m_dateValue = m_loadedTime;
    m_timeValue = m_loadedTime;
    m_angleDetection = selfAdjust ? 1 : 0;

    // What the controls hold now is what a save compares against: the members go into the
    // controls and are read back, so that a value a control cannot show counts as it shows.
    WriteControls();
    // A stored camera type 3, for example, has no item in a list of two: the selection is cleared
    // and comes back as 0. The values compared on saving must therefore be taken after this line.
    UpdateData(TRUE);
    m_loadedSetDateTime = m_setDateTime;
    m_loadedExtendedSensitivity = m_extendedRange;
    m_loadedAngleDetection = m_angleDetection;
    m_loaded = PackAll(m_loaded);
    m_loadedSendLimitMinutes = SendLimitMinutes();
    // The working values are complete only now, since v1 was set while the lists were being
    // filled.
    m_detectionValues = m_workDetectionValues;
    for (std::size_t i = 0; i < m_loaded.w.size(); ++i) {
        // Zero marks a word that has no value yet. Words already set survive when the controls are
        // loaded again.
        if (m_optionWords.w[i] == 0) {
            m_optionWords.w[i] = m_loaded.w[i];
        }
    }
    if (m_optionWords.sensitivity == 0) {
        m_optionWords.sensitivity = m_loaded.sensitivity;
    }
    if (m_optionWords.gyro == 0) {
        m_optionWords.gyro = m_loaded.gyro;
    }
    // 1 counts as empty too: it is the low bit used below with no voltage in the upper half.
    if (m_optionWords.voltage == 0 || m_optionWords.voltage == 1) {
        // With monitoring off, the stored voltage goes in the upper 16 bits and the low bit is
        // set: 1200 gives 1200 * 65536 + 1 = 78643201.
        m_optionWords.voltage =
            m_sel[kVoltageMonitor] == 0 ? m_loaded.voltage : m_image.GetWord390() << 16 | 1u;
    }

    // Backing up needs recordings newer than the block's counters.
    if (m_pData != nullptr && m_pData->GetRawCard().HasNewerRecordings() == 0) {
        // The button is only ever switched off here, so a read-only dialog does not get it back.
        EnableCtl(kIdcBackup, false);
    }
    return TRUE;
}
