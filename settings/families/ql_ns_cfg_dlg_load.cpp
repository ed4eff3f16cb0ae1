// CQLNSCfgDLG: loading the controls from the working copy of the card's settings image, the lists
// that follow from them, and the controls the dialog keeps disabled.
#include "cardformat/format_block.h"
#include "loading/raw_card_data.h"
#include "playback/loaded_source.h"
#include "records/rec_settings.h"
#include "settings/families/family_cfg_support.h"
#include "settings/families/ql_ns_cfg_dlg.h"

#include <array>

using namespace family_cfg;
using R = CRecSettings;
using F = FormatField;

namespace {

// Turns the card's stored settings into list positions and slider levels, then builds the lists
// and texts that match them. LoadFields comes first because LoadSensitivities depends on its
// G-sensor choice and BuildLists on nearly all its results. BuildLists and its helpers read
// members, not the image, which is why the factory settings can use them too. These steps enable
// controls as the values suggest; DisableAllControls then closes most of them and so has to run
// after them.
constexpr std::array<int, 27> kNsCombos = {20850, 20851, 20852, 20807, 20810, 20805, 20811, 20858, 20910,
                                           20913, 20915, 20916, 20941, 20905, 20863, 20812, 20813, 20814,
                                           20818, 20819, 20815, 20945, 20946, 20947, 20930, 20931, 20817};

// The first two items equal those of the long list, so positions 0 and 1 mean the same rate
// whichever list is shown.
const std::vector<std::string> kTransRatesShort = {"5コマ/秒", "1コマ/秒"};
const std::vector<std::string> kTransRates = {"5コマ/秒", "1コマ/秒",  "2コマ/分",
                                              "1コマ/分", "12コマ/時", "6コマ/時"};

} // namespace

BOOL CQLNSCfgDLG::LoadControls() {
    // Every combo starts empty, including those that a later step fills only in some cases.
    for (int id : kNsCombos) {
        m_panel.Fill(id, {});
    }
    FillModelList(true);
    LoadFields();
    LoadSensitivities();
    LoadTransmissionLayout();
    BuildLists(false);
    LoadCardModelText(true);
    LoadDateTime();
    // Disabled before the snapshot, so that the snapshot holds what the controls show.
    DisableAllControls();
    FinishLoad();
    // Backup is closed when the card reports no newer recordings. Without card data the button is
    // left as FinishLoad had it.
    if (m_pData != nullptr && m_pData->GetRawCard().HasNewerRecordings() == 0) {
        m_panel.Enable(kIdcBackup, false);
    }
    return TRUE;
}

// The on/off members are list positions with 0 for on and 1 for off, the reverse of the stored
// bits. Unexpected stored values fall to one of the offered items in most tests below, so loading
// does not fail on them.
void CQLNSCfgDLG::LoadFields() {
    const CRecSettings& rec = m_image.GetRecSettings();
    const BYTE kinds = rec.GetByte(R::kRecordingKinds);
    // Position 0 records no events, 1 no normal recording, 2 both. Every stored value other than 1
    // and 2 counts as both.
    m_nRecMode = kinds == 1 ? 0 : kinds == 2 ? 1 : 2;
    const BYTE size = rec.GetByte(R::kContinuousSize);
    // Five stored size codes share the 1024x720 item; any other code shows as 2048x1440.
    m_nMainResolution = size == 2 || size == 4 || size == 7 || size == 17 || size == 18 ? 0 : 1;
    m_nStoredFrameCode = FrameCode(rec.GetByte(R::kContinuousRateUnit), rec.GetWord(R::kContinuousFrameRate));
    // 30 and 10 frames a second are the list's own; any other stored rate is its third item, so
    // that it is shown and kept as stored.
    m_nMainFrameRate = m_nStoredFrameCode == 0 ? 0 : m_nStoredFrameCode == 2 ? 1 : 2;
    const int before = SecondsOf(rec.GetWord(R::kPreEventFrameCount), rec.GetWord(R::kEventFrameRate));
    const int after = SecondsOf(rec.GetWord(R::kPostEventFrameCount), rec.GetWord(R::kPostEventFrameRate));
    // The longer choice needs 30 seconds on both sides; 30 before and 10 after still shows as the
    // 10,10 item.
    m_nEventRecTime = before == 30 && after == 30 ? 1 : 0;
    m_nAudioRec = rec.GetByte(R::kAudio) == 1 ? 0 : 1;
    const BYTE period = m_image.GetRecordablePeriodClass();
    m_nHistoryRecTime = period == 5 || period == 8 ? 1 : period == 6 || period == 9 ? 2 : 0;
    m_nHistoryFrameRate =
        m_image.GetValue(F::logRateUnit) == 0 && m_image.GetValue(F::logRateCount) == 1 ? 1 : 0;
    // One word carries three switches: 0x01 parking recording, 0x08 transmission, 0x10 time-lapse.
    // A value of 0x11 means parking and time-lapse on, transmission off.
    const DWORD switches = m_image.GetValue(F::option139);
    m_nParkingRec = (switches & 0x01) != 0 ? 0 : 1;
    // Only the low two bits hold the overwrite mode. The history byte uses 0x04 as well, for
    // sending the history, so a stored 5 gives overwrite off and sending on.
    m_nOverwriteNormal = (rec.GetByte(R::kContinuousOverwrite) & 3) == 1 ? 1 : 0;
    m_nOverwriteEvent = (rec.GetByte(R::kEventOverwrite) & 3) == 1 ? 1 : 0;
    m_nOverwriteHistory = (rec.GetByte(R::kHistoryOverwrite) & 3) == 1 ? 1 : 0;
    m_nBeep = rec.GetByte(R::kBeep) == 0 ? 1 : 0;
    m_nGSensorRec = (rec.GetWord(R::kOptionBits) & 0x100) != 0 ? 0 : 1;
    // Set to off whatever the card holds; BuildLists keeps the gyro list disabled to match.
    m_nGyroRec = 1;

    m_nTimeLapse = (switches & 0x10) != 0 ? 0 : 1;
    m_nMonitorTime = 0;
    m_nSettingSource = 0;
    if (m_nTimeLapse == 0) {
        // 0 and 3 minutes are codes 7 and 8, which the list does not offer: they stay as stored.
        constexpr std::array<WORD, 8> kMinutes = {60, 120, 180, 240, 360, 720, 0, 3};
        const WORD minutes = static_cast<WORD>(m_image.GetValue(F::option152));
        for (std::size_t i = 0; i < kMinutes.size(); ++i) {
            if (kMinutes[i] == minutes) {
                // The position is one past the table index because the list begins with half an
                // hour, which the table lacks: 60 minutes gives 1, 720 gives 6. A value not in the
                // table, such as 90, leaves position 0.
                m_nMonitorTime = static_cast<int>(i) + 1;
            }
        }
        m_nSettingSource = m_image.GetValue(F::option154) != 0 ? 1 : 0;
    }
    m_nVoltageMonitor = (rec.GetByte(R::kByte52) & 0x02) != 0 ? 0 : 1;
    m_nDetectVoltage = VoltageIndex(static_cast<WORD>(m_image.GetValue(F::option391)));

    m_nTransmission = (switches & 0x08) != 0 ? 0 : 1;
    // The low two bits give methods 0 to 3. With transmission off the method is forced to 0, so
    // later tests on the method alone also come out as not sending.
    m_nTransMethod = m_nTransmission == 1 ? 0 : static_cast<int>(m_image.GetValue(F::option164) & 3);
    const DWORD unit = m_image.GetValue(F::option161);
    const DWORD count = m_image.GetValue(F::option162);
    // The position depends on which rate list the method gets. In the short list, rates per minute
    // or hour have no item and become position 0. In the long list unit 2 is per minute and unit 3
    // per hour: unit 3 with count 6 gives position 5, six an hour, and with count 12 position 4.
    if (m_nTransMethod == 2) {
        m_nTransFrameRate = unit == 2 || unit == 3 ? 0 : count < 5 ? 1 : 0;
    } else if (unit == 2) {
        m_nTransFrameRate = count >= 2 ? 2 : 3;
    } else if (unit == 3) {
        m_nTransFrameRate = count >= 12 ? 4 : 5;
    } else {
        m_nTransFrameRate = count >= 5 ? 0 : 1;
    }
    m_nTransResolution = m_image.GetValue(F::option158) == 18 ? 1 : 0;
    const DWORD resume = m_image.GetValue(F::option282);
    // A stored 2 means minutes, split by the count: below 5 shows one minute, from 5 on five
    // minutes. Codes other than 1 and 2 show as no resumption.
    m_nResumeTime = resume == 1 ? 1 : resume == 2 ? (m_image.GetValue(F::option283) < 5 ? 2 : 3) : 0;
    m_nHistorySend = (rec.GetByte(R::kHistoryOverwrite) & 0x04) != 0 ? 0 : 1;
    const DWORD frames = m_image.GetValue(F::option341);
    // The 15-frame item, position 2, also takes any count the list does not offer.
    m_nHistorySendFrames = frames == 5 ? 0 : frames == 10 ? 1 : frames == 30 ? 3 : 2;
    m_strSdCardId = m_image.GetText101();
}

// Mode 3 is the four-axis form, with a brake level and the start level in a byte of its own; the
// other modes use three axes. With the G-sensor off the levels are not taken from the card, and
// only the easy mode is cleared.
void CQLNSCfgDLG::LoadSensitivities() {
    const CRecSettings& rec = m_image.GetRecSettings();
    m_bySensMode = rec.GetByte(R::kGSensorMode);
    const int shock = rec.GetByte(R::kSensitivity1);
    const int start =
        m_bySensMode == 3 ? static_cast<BYTE>(m_image.GetByte188()) : rec.GetByte(R::kSensitivity2);
    const int handle = rec.GetByte(R::kSensitivity3);
    const int brake = static_cast<BYTE>(m_image.GetByte189());
    const std::initializer_list<int> axes = {20405, 20411, 20406, 20412, 20407, 20413, 20409, 20415};
    if (m_nGSensorRec == 1) {
        m_bEasyMode = 0;
        EnableAll(m_panel, {kIdcEasyMode, 20404, 20410, 20402, 20403, 20780, 20781, 20782, 20783, 20785},
                  false);
        EnableAll(m_panel, axes, false);
    } else {
        // Mode 2 is easy by definition. Mode 3 has no flag for it, so four equal levels count as
        // easy: 5, 5, 5, 5 does, 5, 5, 5, 6 does not.
        const bool easy =
            m_bySensMode == 2 || (m_bySensMode == 3 && shock == start && start == handle && handle == brake);
        m_bEasyMode = easy ? 1 : 0;
        if (easy) {
            m_nSensAll = CappedSensitivity(shock);
            m_nSensShock = CappedSensitivity(shock);
            m_nSensStart = CappedSensitivity(start);
            m_nSensHandle = CappedSensitivity(handle);
            if (m_bySensMode == 3) {
                m_nSensBrake = CappedSensitivity(brake);
            }
        } else {
            // Every other stored level up to 9 is one the trackbars show, in either mode.
            m_nSensAll = m_bySensMode == 3 ? 5 : CappedSensitivity(shock);
            m_nSensShock = CappedSensitivity(shock);
            m_nSensStart = CappedSensitivity(start);
            m_nSensHandle = CappedSensitivity(handle);
            if (m_bySensMode == 3) {
                m_nSensBrake = CappedSensitivity(brake);
            }
        }
        EnableAll(m_panel, {kIdcEasyMode, 20402, 20403}, true);
        // DisableAllControls does not list these ids, so the common level stays open in easy mode
        // and closed otherwise.
        EnableAll(m_panel, {20404, 20410, 20780}, easy);
        EnableAll(m_panel, axes, !easy);
        EnableAll(m_panel, {20781, 20782, 20783, 20785}, !easy);
    }
    const int turn = static_cast<BYTE>(m_image.GetByte77());
    // A level outside 1 to 9 becomes 5, the middle of the scale.
    m_nSensTurn = turn == 0 || turn > 9 ? 5 : turn;
    if (m_nGSensorRec == 1) {
        EnableAll(m_panel, {20402, 20403}, false);
    }
    EnableAll(m_panel, {20408, 20414, 20784}, false);
}

// Moves the transmission rows to fixed places. Without a window there is no dialog font to map
// units by, so the raw pixel values are passed on.
void CQLNSCfgDLG::LoadTransmissionLayout() {
    struct Place {
        int id;
        int x, y, width, height;
    };
    static constexpr Place kPlaces[] = {
        {20725, 360, 133, 114, 15},  {20915, 474, 129, 130, 72}, {20726, 360, 163, 114, 15},
        {20916, 474, 159, 130, 120}, {20727, 360, 193, 114, 15}, {20105, 474, 189, 130, 23},
        {20771, 360, 223, 114, 15},  {20941, 474, 219, 130, 72}, {20705, 360, 248, 114, 30},
        {20905, 474, 249, 130, 120},
    };
    for (const Place& place : kPlaces) {
        CRect rect(place.x, place.y, place.x + place.width, place.y + place.height);
        if (GetSafeHwnd() != 0) {
            // The places are pixels of the recorder's own screen (1.5 pixels a dialog unit, a
            // combo box's height with its open list); here they follow the dialog's font, and a
            // combo box keeps its closed height.
            const bool combo =
                place.id == 20915 || place.id == 20916 || place.id == 20941 || place.id == 20905;
            // Divides by 1.5 in whole numbers, rounding to the nearest: 133 becomes 267 / 3 = 89.
            const auto unit = [](int pixels) { return (pixels * 2 + 1) / 3; };
            // Edges are converted rather than widths, so a label ending at 474 and a combo
            // starting there both land on 316 and no rounding gap opens.
            rect = CRect(unit(place.x), unit(place.y), unit(place.x + place.width),
                         combo ? unit(place.y) + 12 : unit(place.y + place.height));
            MapDialogRect(&rect);
        }
        m_panel.Move(place.id, rect);
    }
    ShowAll(m_panel, {20913, 20723}, true);
}

// Codes 0 and 2 are fixed at positions 0 and 1. A stored code of 4, for example, is added as
// position 2, and MainFrameCode turns that position back into 4; the two methods must keep the
// same order.
void CQLNSCfgDLG::BuildMainRateList() {
    std::vector<std::string> rates = {kFrameCodeTexts[0], kFrameCodeTexts[2]};
    if (m_nStoredFrameCode != 0 && m_nStoredFrameCode != 2) {
        rates.push_back(kFrameCodeTexts[static_cast<std::size_t>(m_nStoredFrameCode)]);
    }
    m_panel.Fill(kIdcMainFrameRate, rates);
}

int CQLNSCfgDLG::MainFrameCode() const {
    return m_nMainFrameRate == 0   ? 0
           : m_nMainFrameRate == 1 ? 2
           : m_nMainFrameRate == 2 ? m_nStoredFrameCode
                                   : m_nMainFrameRate;
}

void CQLNSCfgDLG::MainEventFramesText() {
    // Events are recorded at the main rate; from one a minute down, at one a second.
    const int code = MainFrameCode();
    // Codes outside 0 to 4 use the last of these texts, which also keeps the table index in range.
    m_strMainEventFrames = J(kFrameCodeTexts[static_cast<std::size_t>(code >= 0 && code <= 4 ? code : 4)]);
}

// Needs every member loaded or set beforehand. The defaults flag is merely passed on to
// BuildTransmission.
void CQLNSCfgDLG::BuildLists(bool defaults) {
    m_panel.Fill(kIdcMainResolution, {"中(1024x720)", "高(2048x1440)"});
    BuildMainRateList();
    FillOn(m_panel, kIdcOverwriteHistory, kOnOff, {20312});
    FillOn(m_panel, kIdcHistoryRecTime, kHistoryTimes, {20304});
    FillOn(m_panel, kIdcHistoryFrameRate, kHistoryRates, {20309});
    EnableAll(m_panel, {kIdcGyroRec, 20401, 20408, 20414, kIdcTrackbarTurn}, false);
    // Hidden, yet the list is still filled below and its member keeps the loaded value.
    ShowAll(m_panel, {kIdcResumeTime, 20650}, false);
    FillOn(m_panel, kIdcParkingRec, kOnOff, {20504});
    m_panel.Fill(kIdcVoltageMonitor, kEnabledDisabled);
    if (m_nVoltageMonitor != 1) {
        FillOn(m_panel, kIdcDetectVoltage, kVoltages, {20774});
    } else {
        Dash(m_panel, kIdcDetectVoltage, {20774});
    }

    // The separate event rate is shown only when both normal and event recording are made.
    ShowAll(m_panel, {20313, kIdcMainEventFrames}, m_nRecMode == 2);
    m_panel.Enable(kIdcMainEventFrames, false);
    MainEventFramesText();

    BuildTransmission(defaults);

    m_panel.Fill(kIdcRecMode, kMethods);
    m_panel.Fill(kIdcTransmission, kEnabledDisabled);
    m_panel.Fill(kIdcResumeTime, {"再開しない", "30秒", "1分", "5分"});
    m_panel.Fill(kIdcAudioRec, kOnOff);
    m_panel.Fill(kIdcBeep, kOnOff);
    m_panel.Fill(kIdcGyroRec, kEnabledDisabled);
    m_panel.Fill(kIdcGSensorRec, kEnabledDisabled);

    const bool sendsEvents = TransmissionOn() && (m_nTransMethod == 2 || m_nTransMethod == 3);
    // Event length matters if events are recorded or merely sent; the dash appears only when
    // neither happens.
    if (m_nRecMode == 0 && !sendsEvents) {
        Dash(m_panel, kIdcEventRecTime, {20306});
    } else {
        FillOn(m_panel, kIdcEventRecTime, {"10,10 [20秒]", "30,30 [60秒]"}, {20306});
    }

    // The shock level has fifteen steps, the others nine. On loading, DisableAllControls
    // afterwards narrows the common one.
    m_panel.SetRange(kIdcTrackbarShock, 1, 15);
    for (int id :
         {kIdcTrackbarAll, kIdcTrackbarStart, kIdcTrackbarHandle, kIdcTrackbarBrake, kIdcTrackbarTurn}) {
        m_panel.SetRange(id, 1, 9);
    }
    m_strSensAllValue.Format("%d", m_nSensAll);
    m_strSensShockValue.Format("%d", m_nSensShock);
    m_strSensStartValue.Format("%d", m_nSensStart);
    m_strSensHandleValue.Format("%d", m_nSensHandle);
    m_strSensTurnValue.Format("%d", m_nSensTurn);
    m_strSensBrakeValue.Format("%d", m_nSensBrake);

    // Overwrite of a recording the method does not make (and the recorder does not send) is off.
    const bool sendsNormal = TransmissionOn() && (m_nTransMethod == 1 || m_nTransMethod == 3);
    // With events-only recording (1) and method 1, normal pictures are still sent, so their
    // overwrite choice stays available.
    const bool normalOn = m_nRecMode != 1 || sendsNormal;
    const bool eventOn = m_nRecMode != 0 || sendsEvents;
    if (normalOn) {
        FillOn(m_panel, kIdcOverwriteNormal, kOnOff, {20310});
    } else {
        Dash(m_panel, kIdcOverwriteNormal, {20310});
        // The member is set to off along with the dash, so an earlier "on" does not linger behind
        // it.
        m_nOverwriteNormal = 1;
    }
    if (eventOn) {
        FillOn(m_panel, kIdcOverwriteEvent, kOnOff, {20311});
    } else {
        Dash(m_panel, kIdcOverwriteEvent, {20311});
        m_nOverwriteEvent = 1;
    }

    m_panel.Fill(kIdcTimeLapse, kEnabledDisabled);
    if (m_nTimeLapse != 1) {
        EnableAll(m_panel, {20777, 20778}, true);
        FillOn(m_panel, kIdcMonitorTime, {"0.5時間", "1時間", "2時間", "3時間", "4時間", "6時間", "12時間"},
               {});
        m_panel.Fill(kIdcSettingSource, {"Corvane設定", "ディップスイッチ設定"});
        // The source is filled for display only and cannot be chosen here.
        m_panel.Enable(kIdcSettingSource, false);
    } else {
        Dash(m_panel, kIdcMonitorTime, {20777});
        Dash(m_panel, kIdcSettingSource, {20778});
    }
}

// Sets the lists up as if sending were on, then dashes or hides what the switch, the method and
// the history choice rule out.
void CQLNSCfgDLG::BuildTransmission(bool defaults) {
    m_panel.SetText(20723, J("送信方法"));
    m_panel.Fill(kIdcTransResolution, {"低(640x450)", "中(1024x720)"});
    m_panel.Fill(kIdcTransFrameRate, m_nTransMethod == 2 ? kTransRatesShort : kTransRates);
    m_panel.Enable(kIdcTransEventFrames, false);
    m_strTransEventFrames = J(m_nTransFrameRate == 0 ? "5コマ/秒" : "1コマ/秒");
    const std::vector<std::string> methods = {defaults ? "なし" : kDash, "常時録画", "イベント記録",
                                              "常時＋イベント"};
    if (!TransmissionOn()) {
        // Of the choices dashed here only the frame rate is reset; resolution and history keep
        // their members.
        m_nTransFrameRate = 0;
        Dash(m_panel, kIdcTransMethod, {20723});
        Dash(m_panel, kIdcTransResolution, {20725});
        Dash(m_panel, kIdcTransFrameRate, {20726});
        m_strTransEventFrames = J(kDash);
        Dash(m_panel, kIdcHistorySend, {20771});
        Dash(m_panel, kIdcHistorySendFrames, {20705});
    } else {
        FillOn(m_panel, kIdcTransMethod, methods, {20723});
        if (m_nTransMethod == 0) {
            Dash(m_panel, kIdcTransResolution, {20725});
            Dash(m_panel, kIdcTransFrameRate, {20726});
            m_strTransEventFrames = J(kDash);
            ShowAll(m_panel, {20727, kIdcTransEventFrames}, false);
        } else {
            EnableAll(m_panel, {kIdcTransResolution, 20725, kIdcTransFrameRate, 20726}, true);
        }
        // Only method 3 sends normal pictures and events together, so only there does the event
        // rate need a field of its own.
        if (m_nTransMethod == 3) {
            ShowAll(m_panel, {20727, kIdcTransEventFrames}, true);
        }
        FillOn(m_panel, kIdcHistorySend, kOnOff, {20771});
        if (m_nHistorySend == 1) {
            Dash(m_panel, kIdcHistorySendFrames, {20705});
        } else {
            FillOn(m_panel, kIdcHistorySendFrames, {"5コマ", "10コマ", "15コマ", "30コマ"}, {20705});
        }
    }
    if (m_nTransMethod != 3) {
        ShowAll(m_panel, {20727, kIdcTransEventFrames}, false);
    }
}

// Works from an explicit list, so a control added to the dialog stays open until its id is put
// here. It only disables and never re-enables, which lets it follow any loaded state.
BOOL CQLNSCfgDLG::DisableAllControls() {
    for (int id :
         {20850, 20807, 20805, 20811, 20941, 20858, 20812, 20813, 20814, 20910, 20913, 20915, 20916, 20905,
          20815, 20817, 20818, 20819, 20863, 20930, 20931, 20945, 20946, 20947, 20103, 20100, 20202, 20200,
          20201, 20781, 20782, 20785, 20783, 20784, 20300, 20313, 20306, 20304, 20309, 20504, 20720, 20723,
          20725, 20726, 20727, 20771, 20705, 20310, 20311, 20312, 20400, 20405, 20411, 20406, 20412, 20409,
          20415, 20407, 20413, 20401, 20408, 20414, 20315, 20316, 20776, 20777, 20778, 20773, 20774, 20005}) {
        m_panel.Enable(id, false);
    }
    // Replaces the 1 to 9 that BuildLists gave, so it must come later; TrackbarLimits then reports
    // 4 and 9.
    m_panel.SetRange(kIdcTrackbarAll, 4, 9);
    return TRUE;
}
