// CDRCfgDLG: opening, the controls filled from the settings model and the side files, and the
// words the controls pack into.
#include "loading/file_card_data.h"
#include "settings/dr_cfg_dlg.h"

#include "cardformat/recorder_models.h"
#include "loading/card_config_files.h"
#include "loading/management_area.h"
#include "platform/core/paths.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/date_time_ctrl.h"
#include "playback/loaded_source.h"
#include "settings/combo_drop_width.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <algorithm>

using namespace cfg_dlg_texts;

namespace {

// Indexed by the Combo values, just as m_combos and m_sel are, so the order here has to follow
// that enumeration.
constexpr std::array<int, CDRCfgDLG::kComboCount> kComboIds = {
    CDRCfgDLG::kIdcMethod,    CDRCfgDLG::kIdcImageSize, CDRCfgDLG::kIdcFrameRate, CDRCfgDLG::kIdcQuality,
    CDRCfgDLG::kIdcOverwrite, CDRCfgDLG::kIdcEventTime, CDRCfgDLG::kIdcHistory,   CDRCfgDLG::kIdcParkingRate,
    CDRCfgDLG::kIdcPulse,     CDRCfgDLG::kIdcModel};

// The latest year of a recorder clock that time.ini may set.
constexpr int kLastClockYear = 2998;

// kModelNoAudioCard counts as an old model whatever the table says. A model without a table row is
// otherwise neither old nor new, and LoadControls then runs neither of the two model loaders.
bool IsOldModel(int model) {
    const RecorderModel* row = FindRecorderModel(model);
    return (row != nullptr && IsDrOldEntry(row->olderDialog.entry)) || model == kModelNoAudioCard;
}

bool IsNewModel(int model) {
    const RecorderModel* row = FindRecorderModel(model);
    return row != nullptr && IsDrNewEntry(row->olderDialog.entry);
}

} // namespace

BEGIN_MESSAGE_MAP(CDRCfgDLG, CCfgDlgFrame)
ON_BN_CLICKED(IDOK, &CDRCfgDLG::OnBnClickedSaveToCard)
ON_BN_CLICKED(IDCANCEL, &CDRCfgDLG::OnBnClickedCancel)
ON_BN_CLICKED(CDRCfgDLG::kIdcFormat, &CDRCfgDLG::OnBnClickedFormat)
ON_BN_CLICKED(CDRCfgDLG::kIdcDeleteData, &CDRCfgDLG::OnBnClickedDeleteData)
ON_BN_CLICKED(CDRCfgDLG::kIdcModelChange, &CDRCfgDLG::OnBnClickedModelChange)
ON_BN_CLICKED(CDRCfgDLG::kIdcParking, &CDRCfgDLG::OnBnClickedParkingMode)
ON_BN_CLICKED(CDRCfgDLG::kIdcEasyMode, &CDRCfgDLG::OnBnClickedEasyMode)
ON_BN_CLICKED(CDRCfgDLG::kIdcSetDateTime, &CDRCfgDLG::OnBnClickedSetDateTime)
ON_CBN_SELCHANGE(CDRCfgDLG::kIdcMethod, &CDRCfgDLG::OnCbnSelchangeRecordingMethod)
ON_CBN_SELCHANGE(CDRCfgDLG::kIdcImageSize, &CDRCfgDLG::OnCbnSelchangeImageSize)
ON_CBN_SELCHANGE(CDRCfgDLG::kIdcFrameRate, &CDRCfgDLG::OnCbnSelchangeFrameRate)
ON_NOTIFY(NM_CUSTOMDRAW, CDRCfgDLG::kIdcFirstSlider, &CDRCfgDLG::OnCustomDrawOverallSlider)
ON_NOTIFY_RANGE(NM_CUSTOMDRAW, CDRCfgDLG::kIdcFirstSlider + 1, CDRCfgDLG::kIdcFirstSlider + 3,
                &CDRCfgDLG::OnCustomDrawDetailSlider)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CDRCfgDLG::CDRCfgDLG(SystemRoots roots) : CCfgDlgFrame(IDD, std::move(roots)) {}

CDRCfgDLG::~CDRCfgDLG() = default;

// Runs in both directions: UpdateData(FALSE) shows the members, UpdateData(TRUE) reads the
// controls into them. Changing a member alone therefore shows nothing until the next exchange.
void CDRCfgDLG::DoDataExchange(CDataExchange* pDX) {
    CCfgDlgFrame::DoDataExchange(pDX);
    for (int i = 0; i < kComboCount; ++i) {
        DDX_Control(pDX, kComboIds[i], m_combos[i]);
        DDX_CBIndex(pDX, kComboIds[i], m_sel[i]);
    }
    DDX_Text(pDX, kIdcPassword, m_strPassword);
    DDV_MaxChars(pDX, m_strPassword, 4);
    DDX_Check(pDX, kIdcRecordAudio, m_bRecordAudio);
    DDX_Check(pDX, kIdcEventBeep, m_bEventBeep);
    DDX_Check(pDX, kIdcParking, m_bParking);
    DDX_Check(pDX, kIdcSetDateTime, m_bSetDateTime);
    DDX_DateTimeCtrl(pDX, kIdcDate, m_dateValue);
    DDX_DateTimeCtrl(pDX, kIdcTime, m_timeValue);
    DDX_Check(pDX, kIdcEasyMode, m_bEasyMode);
    DDX_Check(pDX, kIdcAngleDetection, m_bAngleDetection);
    DDX_Check(pDX, kIdcCardFormat, m_bCardFormat);
    DDX_Text(pDX, kIdcCardId, m_strCardId);
    for (int i = 0; i < 4; ++i) {
        DDX_Control(pDX, kIdcFirstSlider + i, m_sliders[i]);
        DDX_Slider(pDX, kIdcFirstSlider + i, m_sensitivity[i]);
    }
    DDX_Text(pDX, kIdcModelName, m_strModelName);
    DDX_Text(pDX, kIdcEndLabelLow, m_strEndLabelLow);
    DDX_Text(pDX, kIdcEndLabelHigh, m_strEndLabelHigh);
    for (int i = 0; i < 4; ++i) {
        DDX_Text(pDX, kIdcFirstValueText + i, m_strValueTexts[i]);
    }
    if (pDX->m_bSaveAndValidate) {
        // An empty list reads as no selection; the words take item 0 for it.
        for (int i = 0; i < kModel; ++i) {
            // The model is left out of this loop, because SelectedEntry takes a negative selection
            // as no model.
            m_sel[i] = std::max(m_sel[i], 0);
        }
    }
}

BOOL CDRCfgDLG::OnInitDialog() {
    CCfgDlgFrame::OnInitDialog();
    if (m_pData != nullptr) {
        m_settings = m_pData->GetFileCard().GetSetIni();
    }
    // DDX_Control ties m_sliders and m_combos to their windows, which has to be done before the
    // loop below and LoadControls use them.
    UpdateData(FALSE);
    for (CSliderCtrl& slider : m_sliders) {
        slider.SetPos(50);
    }
    LoadControls();
    // Read-only turns off what acts on the card itself: formatting, deleting and changing the
    // model. The settings can still be saved, so the two buttons are only relabelled as saving the
    // settings and closing, and the group as the settings of the file.
    if (m_bReadOnly != 0) {
        for (int id : {kIdcFormat, kIdcDeleteData, kIdcModelChange, kIdcModel}) {
            Enable(id, false);
        }
        SetDlgItemText(IDOK, J("設定を保存"));
        SetDlgItemText(IDCANCEL, J("閉じる"));
        SetDlgItemText(kIdcCardSettingsLabel, J("ファイルの設定"));
    }
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    UpdateData(FALSE);
    // FALSE keeps the focus on Cancel, where it was just put.
    return FALSE;
}

// A model number set in m_nModelNumber goes before that of the loaded data. -1 means none is set,
// and it is also the result when there is no data either.
int CDRCfgDLG::ControlModel() const {
    if (m_nModelNumber != -1 || m_pData == nullptr) {
        return m_nModelNumber;
    }
    return m_pData->GetModel();
}

// The entry by which the loaded values are packed. A card of kModelNoAudioCard is treated as VT06,
// in line with LoadControls showing it as model 6, and an unknown model falls back to VT13.
int CDRCfgDLG::LoadedLayoutEntry() const {
    const int model = ControlModel();
    if (model == kModelNoAudioCard) {
        return kDrEntryVT06;
    }
    const int entry = DrEntryOfModelCode(model);
    return entry >= 0 ? entry : kDrEntryVT13;
}

// The combo holds only the allowed models, so its selection is a position in m_modelEntries and
// not an entry itself. No selection, or one beyond the list, gives kDrEntryNone.
int CDRCfgDLG::SelectedEntry() const {
    const int sel = m_sel[kModel];
    if (sel < 0 || sel >= static_cast<int>(m_modelEntries.size())) {
        return kDrEntryNone;
    }
    return m_modelEntries[static_cast<std::size_t>(sel)];
}

std::string CDRCfgDLG::RootFolder() const {
    return m_pData != nullptr ? ToNativePath(m_pData->GetFileCard().GetRootPath().ToUtf8()) : std::string();
}

// The old selection has to be saved before the exchange overwrites m_sel[kModel];
// RestoreModelSelection can then undo a model choice while the other controls keep what was read.
void CDRCfgDLG::ReadControlsKeepingModel() {
    m_nPrevModelSel = m_sel[kModel];
    UpdateData(TRUE);
}

// Changes the member only; the combo follows at the next UpdateData(FALSE).
void CDRCfgDLG::RestoreModelSelection() {
    m_sel[kModel] = m_nPrevModelSel;
}

// Replaces the items but sets no selection: the caller puts it in m_sel, and the next
// UpdateData(FALSE) shows it. The drop width is fitted last because it depends on the items.
void CDRCfgDLG::FillCombo(Combo combo, const std::vector<std::string>& items) {
    CComboBox& box = m_combos[combo];
    box.ResetContent();
    for (const std::string& item : items) {
        box.AddString(J(item.c_str()));
    }
    FitComboDropWidth(box);
}

// For a setting that does not apply: one placeholder item, selected, in a disabled combo.
// FillCombo does not enable the box again, so whoever fills it with real items later has to do so,
// as LoadEventTimes does.
void CDRCfgDLG::FillPlaceholder(Combo combo) {
    FillCombo(combo, {dr_items::kPlaceholder});
    m_sel[combo] = 0;
    m_combos[combo].EnableWindow(FALSE);
}

// An id without a control is passed over, here and in Show.
void CDRCfgDLG::Enable(int id, bool enable) {
    if (CWnd* control = GetDlgItem(id)) {
        control->EnableWindow(enable ? TRUE : FALSE);
    }
}

void CDRCfgDLG::Show(int id, bool show) {
    if (CWnd* control = GetDlgItem(id)) {
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

int CDRCfgDLG::Ask(const std::string& utf8Text, const char* utf8Title, UINT type) {
    return MessageBox(J(utf8Text.c_str()), J(utf8Title), type);
}

void CDRCfgDLG::ShowUnsupportedModel() {
    Ask(kUnsupportedModel, kTitle, MB_OK);
}

void CDRCfgDLG::ShowWriteProtected() {
    Ask(kWriteProtected, kTitle, MB_OK);
}

void CDRCfgDLG::EnableEasyControls(bool easy) {
    // The trackbars in use show their tick marks; the overall one is in use in easy mode only.
    for (int i = 0; i < 4; ++i) {
        // In easy mode only trackbar 0 is in use, otherwise only trackbars 1 to 3.
        const bool used = (i == 0) == easy;
        for (int id : {kIdcFirstSlider + i, kIdcFirstSliderLabel + i, kIdcFirstValueText + i}) {
            Enable(id, used);
        }
        if (used) {
            m_sliders[i].SetTicFreq(1);
        } else {
            m_sliders[i].ClearTics(TRUE);
        }
    }
}

// Sets the scale for all four trackbars, 5 steps for the old models and 9 for the new.
// ShowSliderPositions limits to m_nSliderMax, so this has to come first. Position 1 is the most
// sensitive end.
void CDRCfgDLG::SetSliderMaximum(int maximum) {
    m_nSliderMax = maximum;
    for (CSliderCtrl& slider : m_sliders) {
        slider.SetRange(1, maximum, TRUE);
    }
    // The end labels name the scale the trackbars now have.
    m_strEndLabelLow = J("敏感\n(1)");
    m_strEndLabelHigh = CStringFormat("%s(%d)", J("鈍感\n").GetString(), maximum);
}

void CDRCfgDLG::ShowSliderPositions() {
    for (int i = 0; i < 4; ++i) {
        // The loaders may leave positions outside the scale, such as 0 or -1 from an empty axis
        // value; they are pulled to the nearest end here, before anything is shown or packed.
        m_sensitivity[i] = std::clamp(m_sensitivity[i], 1, m_nSliderMax);
        m_strValueTexts[i] = CStringFormat("%d", m_sensitivity[i]);
    }
}

// Reads the settings kept in files of their own beside set.ini. Each value starts at its default,
// so a missing card or file simply leaves that default.
void CDRCfgDLG::LoadSideFiles() {
    m_bAngleDetection = FALSE;
    m_strCardId.Empty();
    std::optional<CTime> clock;
    CCardConfigFiles config(m_roots);
    if (m_pData != nullptr && config.Open(m_pData->GetFileCard().GetRootPath())) {
        // The mere presence of the file switches angle detection on; its content is not read.
        m_bAngleDetection = config.Exists("selfadj.ini") ? TRUE : FALSE;
        if (const std::optional<std::string> bytes = config.ReadFile("sdid.ini")) {
            m_strCardId = DrCardIdOfSdidIni(*bytes).value_or(CString());
        }
        if (const std::optional<std::string> text = config.ReadFile("time.ini")) {
            clock = LocalTimeOfTimeIni(*text, kLastClockYear);
        }
    }
    // Without a usable time.ini the current time stands in and the box stays unticked.
    // m_loadedTime is kept for TimeToStore and for the change test in IsUnchanged.
    m_loadedTime = clock.value_or(CTime::GetCurrentTime());
    m_bSetDateTime = clock.has_value() ? TRUE : FALSE;
    m_dateValue = m_loadedTime;
    m_timeValue = m_loadedTime;
    const CTime first(2000, 1, 1, 0, 0, 0);
    const CTime last(2099, 12, 31, 23, 59, 59);
    for (int id : {kIdcDate, kIdcTime}) {
        if (auto* picker = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(id))) {
            picker->SetRange(&first, &last);
        }
        // The pickers can be used only when the card brought a time to set.
        Enable(id, clock.has_value());
    }
}

// Works in a fixed order: raw values into the members, then the model's own loader, which fits
// them to its lists, then the event times, which depend on method and frame rate. Only after the
// positions are limited and shown are the values packed as the baseline for later change tests.
BOOL CDRCfgDLG::LoadControls() {
    const CSetIni& s = m_settings;
    const int model = ControlModel();
    const bool oldModel = IsOldModel(model);
    const bool newModel = IsNewModel(model);
    for (CComboBox& combo : m_combos) {
        combo.ResetContent();
    }

    // The models offered, and the one shown.
    m_modelEntries.clear();
    for (const DrModelRow& row : DrModelRows()) {
        // Each model row has one mask bit; only rows allowed by m_nAllowedMask are offered, and
        // m_modelEntries grows in step with the combo.
        if ((row.maskBit & m_nAllowedMask) != 0) {
            m_combos[kModel].AddString(J(row.name));
            m_modelEntries.push_back(row.entry);
        }
    }
    // With no model allowed the combo shows a single "not set" item, and SelectedEntry gives
    // kDrEntryNone because m_modelEntries is empty.
    if (m_modelEntries.empty()) {
        m_combos[kModel].AddString(J(dr_items::kNotSet.c_str()));
        m_sel[kModel] = kDrEntryNone;
    }
    const int wanted = model == kModelNoAudioCard ? 6 : model;
    for (std::size_t i = 0; i < m_modelEntries.size(); ++i) {
        if (DrModelNumberOfEntry(m_modelEntries[i]) == wanted) {
            m_sel[kModel] = static_cast<int>(i);
            break;
        }
    }
    m_nPrevModelSel = m_sel[kModel];

    // The values of set.ini; the frame rate first as its index in the full list.
    m_sel[kMethod] = s.RECINGMODE1 == 1   ? kDrMethodContinuous
                     : s.RECINGMODE1 == 3 ? kDrMethodBoth
                                          : kDrMethodEvent;
    if (s.PREFIELD1 == 2) {
        m_sel[kSize] = 0;
    } else if (s.PREFIELD1 == 4) {
        // The value 4 is item 0 for a new model but item 1 otherwise. PackSettingWord adds 1 for
        // the new models, so both pack as size 1.
        m_sel[kSize] = newModel ? 0 : 1;
    } else if (s.PREFIELD1 == 6) {
        m_sel[kSize] = 1;
    }
    // An interval that matches no rate leaves the selection as it was.
    if (const int rate = DrFrameRateOfInterval(s.PRERECINT1); rate >= 0) {
        m_sel[kRate] = rate;
    }
    m_sel[kQuality] = s.VIDEOQUALITY == 3 ? 1 : 0;
    // Only the lowest bit of RECMOD decides about overwriting.
    m_sel[kOverwrite] = (s.RECMOD & 1) != 0 ? 1 : 0;
    m_bRecordAudio = s.RECAUDIO != 0 ? TRUE : FALSE;
    m_bEventBeep = s.BEEPRECORD != 0 ? TRUE : FALSE;

    // Bit 0 of ACCSEN is easy mode, and the next four bits hold the overall position less 1. An
    // ACCSEN of 9 means easy mode on and position 5: 9 >> 1 is 4, plus 1.
    m_bEasyMode = (s.ACCSEN & 1) != 0 ? TRUE : FALSE;
    EnableEasyControls(m_bEasyMode != FALSE);
    m_sel[kPulse] = 0;
    m_sensitivity[0] = ((s.ACCSEN >> 1) & 0xF) + 1;

    // Other values leave the selection untouched.
    if (s.GPSRECTIME == 24 || s.GPSRECTIME == 168 || s.GPSRECTIME == 480) {
        m_sel[kHistory] = s.GPSRECTIME == 24 ? 0 : s.GPSRECTIME == 168 ? 1 : 2;
    }
    m_bCardFormat = s.SDFORMAT != 0 ? TRUE : FALSE;
    LoadSideFiles();

    // This is the model named in the settings themselves, which may differ from ControlModel.
    // IsUnchanged compares the chosen model with it.
    const int cardEntry = DrEntryOfModelCode(s.CODEID);
    if (cardEntry >= 0) {
        m_nCardModelEntry = cardEntry;
        m_strModelName = J(DrModelName(cardEntry));
    }

    FillCombo(kQuality, dr_items::kQualities);
    FillCombo(kOverwrite, dr_items::kOverwrite);
    FillCombo(kHistory, dr_items::kHistoryTimes);
    // The item order has to match the kDrMethod values, since these are used directly as
    // selections. LoadOldModel adds the third item, continuous with events.
    m_combos[kMethod].AddString(J("常時録画"));
    m_combos[kMethod].AddString(J("イベント記録"));
    if (oldModel) {
        LoadOldModel(model, s.ACCSEN);
    } else if (newModel) {
        LoadNewModel(model);
    }
    // Runs after the model loaders because it needs the final method and the fitted frame rate.
    LoadEventTimes(newModel);
    ShowSliderPositions();
    UpdateData(FALSE);

    // The values as loaded, for the change tests, and the memories of what a model change or a
    // method hides.
    const int layout = LoadedLayoutEntry();
    m_nShownEntry = layout;
    // Packed in the same way as IsUnchanged packs it later, including whether the history goes in.
    // If the two differed, untouched settings would count as changed.
    m_nLoadedWord = PackSettingWord(layout, IsDrNewEntry(layout));
    m_nLoadedSensitivity = PackSensitivityWord(layout, true);
    // A sensitivity remembered from an earlier load is kept; only an empty memory is filled.
    if (m_nSensitivityMemory == 0) {
        m_nSensitivityMemory = m_nLoadedSensitivity;
    }
    // Unlike the word for the change test, the memory always includes the history, even for a
    // model that does not show it.
    m_nMemoryWord = PackSettingWord(layout, true);
    // The stored event time and parking rate wait in the memory while the method hides them.
    if (const int eventTime = DrEventTimeItem(s.PRERECTIME1, s.POSTRECTIME1);
        m_sel[kMethod] == kDrMethodContinuous && eventTime >= 0) {
        m_nMemoryWord = DrWithField(m_nMemoryWord, 9, 3, static_cast<DWORD>(eventTime));
    }
    if (const int parkingRate = DrParkingItemOfRate(s.PARKFPS); m_bParking == 0 && parkingRate >= 0) {
        m_nMemoryWord = DrWithField(m_nMemoryWord, 15, 3, static_cast<DWORD>(parkingRate));
    }
    // The m_strLoaded and m_bLoaded members are the baseline IsUnchanged compares with; the
    // memories below them are separate copies.
    m_strLoadedCardId = m_strCardId;
    m_strLoadedPassword = m_strPassword;
    m_bLoadedSetDateTime = m_bSetDateTime;
    m_bLoadedEasyMode = m_bEasyMode;
    m_bRecordAudioMemory = m_bRecordAudio;
    m_strPasswordMemory = m_strPassword;
    return TRUE;
}

// Sets up the controls for the old models. What these do not have, namely password, parking and
// audio, is cleared as well as disabled, so that a value left in a disabled control does not get
// packed. model decides the few differences between them.
void CDRCfgDLG::LoadOldModel(int model, int accSen) {
    const CSetIni& s = m_settings;
    m_combos[kMethod].AddString(J("常時＋イベント"));
    FillCombo(kSize, dr_items::kSizesOld);
    FillCombo(kRate, DrFrameRateItems(false, m_sel[kMethod], m_sel[kSize]));
    // The rates offered depend on method and size, so the full-list index is fitted to the
    // shortened list. PackSettingWord goes back through DrFullFrameRate.
    m_sel[kRate] = DrFitFrameRate(m_sel[kRate], false, m_sel[kMethod], m_sel[kSize]);

    m_strPassword.Empty();
    Enable(kIdcPassword, false);
    Enable(kIdcPasswordLabel, false);
    m_bParking = FALSE;
    m_bParkingMemory = FALSE;
    Enable(kIdcParking, false);
    Enable(kIdcParkingRateLabel, false);
    FillPlaceholder(kParkRate);
    m_bRecordAudio = FALSE;
    Enable(kIdcRecordAudio, false);
    Show(kIdcHistoryLabel, false);
    Show(kIdcHistory, false);
    Show(kIdcPulseLabel, true);
    Show(kIdcPulse, true);
    // Only model 8 has a choice of pulses; the others get a placeholder, and PackSettingWord
    // stores pulses for the VT08 entry alone.
    if (model == 8) {
        FillCombo(kPulse, dr_items::kPulses);
        m_sel[kPulse] = DrPulseItemOfCount(s.pulsesPerTurn);
        Enable(kIdcPulse, true);
        Enable(kIdcPulseLabel, true);
    } else {
        FillPlaceholder(kPulse);
        Enable(kIdcPulseLabel, false);
    }
    const bool vt05 = model == 5;
    if (vt05) {
        m_bAngleDetection = FALSE;
    }
    Enable(kIdcAngleDetection, !vt05);
    if (model == 8) {
        m_bCardFormat = FALSE;
    }
    Enable(kIdcCardFormat, model != 8);
    SetSliderMaximum(5);
    // The per-axis positions: ACCSENX holds the position - 1 as this dialog saves it; a card that
    // holds 0 there gives the position from the nine-step SEN1X.
    const std::array<BYTE, 3> axis = {s.ACCSENX, s.ACCSENY, s.ACCSENZ};
    const std::array<BYTE, 3> nineStep = {s.SEN3X, s.SEN3Y, s.SEN3Z};
    for (int i = 0; i < 3; ++i) {
        // An ACCSENX of 3 gives position 4, and anything from 4 up gives 5. With ACCSENX at 0, a
        // SEN3X of 7 gives (7 + 1) / 2 = 4 and 9 gives 5.
        m_sensitivity[i + 1] = axis[i] != 0 ? std::min(axis[i] + 1, 5) : (nineStep[i] + 1) / 2;
    }
    const int overall = ((accSen >> 1) & 0xF) + 1;
    // An overall position above 5 must come from the nine-step scale and is halved, rounding up: 6
    // becomes 3 and 9 becomes 5.
    m_sensitivity[0] = overall > 5 ? (overall + 1) / 2 : overall;
}

// Sets up the controls for the new models, which have password, parking, audio and history but no
// pulses. The method is settled first, because the frame rates and the parking controls depend on
// it.
void CDRCfgDLG::LoadNewModel(int model) {
    const CSetIni& s = m_settings;
    if (m_sel[kMethod] == kDrMethodBoth) {
        // The new models record continuously or by events only; the recorder takes "both" as events.
        m_sel[kMethod] = kDrMethodEvent;
    }
    FillCombo(kSize, dr_items::kSizesNew);
    FillCombo(kRate, DrFrameRateItems(true, m_sel[kMethod], m_sel[kSize]));
    m_sel[kRate] = DrFitFrameRate(m_sel[kRate], true, m_sel[kMethod], m_sel[kSize]);

    // 0 stands for no password and shows as an empty field.
    m_strPassword = s.PASSWORD != 0 ? CStringFormat("%d", s.PASSWORD) : CString();
    Enable(kIdcPassword, true);
    Enable(kIdcPasswordLabel, true);
    const bool continuous = m_sel[kMethod] == kDrMethodContinuous;
    // The memory keeps the card's parking setting even when the method does not allow parking,
    // while m_bParking holds what is shown: on only if it is stored and the method is continuous.
    m_bParkingMemory = s.PARKMODE != 0 ? TRUE : FALSE;
    m_bParking = s.PARKMODE != 0 && continuous ? TRUE : FALSE;
    Enable(kIdcParking, continuous);
    Enable(kIdcParkingRateLabel, m_bParking != FALSE);
    if (m_bParking != FALSE) {
        FillCombo(kParkRate, dr_items::kParkingRates);
        // A stored rate that is not in the list falls back to the first item.
        m_sel[kParkRate] = std::max(DrParkingItemOfRate(s.PARKFPS), 0);
        Enable(kIdcParkingRate, true);
    } else {
        FillPlaceholder(kParkRate);
    }
    Enable(kIdcRecordAudio, true);
    Show(kIdcHistoryLabel, true);
    Show(kIdcHistory, true);
    Enable(kIdcHistoryLabel, true);
    Enable(kIdcHistory, true);
    Show(kIdcPulseLabel, false);
    Show(kIdcPulse, false);
    Enable(kIdcAngleDetection, true);
    // Model 14 has no card format setting, so it is cleared and disabled.
    if (model == 14) {
        m_bCardFormat = FALSE;
    }
    Enable(kIdcCardFormat, model != 14);
    SetSliderMaximum(9);
    const std::array<BYTE, 3> nineStep = {s.SEN3X, s.SEN3Y, s.SEN3Z};
    const std::array<BYTE, 3> axis = {s.ACCSENX, s.ACCSENY, s.ACCSENZ};
    for (int i = 0; i < 3; ++i) {
        // The nine-step value is used when there is one. Otherwise the five-step value is spread
        // over nine: 1 gives 1, 3 gives 5 and 5 gives 9. A 0 in both gives -1, which
        // ShowSliderPositions raises to 1.
        m_sensitivity[i + 1] = nineStep[i] != 0 ? nineStep[i] : 2 * axis[i] - 1;
    }
}

void CDRCfgDLG::LoadEventTimes(bool newModel) {
    // Continuous recording has no event time, so the placeholder takes the place of the list and
    // the selection becomes 0. LoadControls keeps the stored time in m_nMemoryWord.
    if (m_sel[kMethod] == kDrMethodContinuous) {
        FillPlaceholder(kEventTime);
        return;
    }
    const std::vector<std::string> items = DrEventTimeItems(newModel || m_sel[kRate] <= 1);
    FillCombo(kEventTime, items);
    Enable(kIdcEventTime, true);
    const int item = DrEventTimeItem(m_settings.PRERECTIME1, m_settings.POSTRECTIME1);
    // Times on the card that match no item leave the selection as it was.
    if (item >= 0) {
        m_sel[kEventTime] = item;
    }
    // A stored 30-second time at 30 frames per second is not offered: the first time stands in.
    if (m_sel[kEventTime] >= static_cast<int>(items.size())) {
        m_sel[kEventTime] = 0;
    }
}

// Packs the members, not the controls, so UpdateData(TRUE) has to come first if the user may have
// changed something. entry decides the model-dependent fields, and withHistory whether the history
// goes in or counts as 0.
DWORD CDRCfgDLG::PackSettingWord(int entry, bool withHistory) const {
    const bool newModel = IsDrNewEntry(entry);
    DrSettingWord word;
    word.method = m_sel[kMethod];
    // Brings the new models' size list onto the numbering of the old one, where it starts one step
    // later.
    word.size = m_sel[kSize] + (newModel ? 1 : 0);
    word.frameRate = DrFullFrameRate(m_sel[kRate], m_sel[kMethod]);
    word.quality = m_sel[kQuality];
    word.overwrite = m_sel[kOverwrite];
    word.eventTime = m_sel[kEventTime];
    // The on/off fields are stored inverted: set means the feature is off.
    word.noAudio = m_bRecordAudio == 0;
    word.noBeep = m_bEventBeep == 0;
    // Old models always pack as having no parking, whatever m_bParking holds.
    word.noParking = !newModel || m_bParking == 0;
    word.parkingRate = m_sel[kParkRate];
    word.noAngle = m_bAngleDetection == 0;
    word.history = withHistory ? m_sel[kHistory] : 0;
    word.noCardFormat = m_bCardFormat == 0;
    // Item 0 means 1 pulse; 0 is left for the models without this setting.
    word.pulses = entry == kDrEntryVT08 ? m_sel[kPulse] + 1 : 0;
    return word.Pack();
}

WORD CDRCfgDLG::PackSensitivityWord(int entry, bool compare) const {
    const std::array<int, 4>& p = m_sensitivity;
    // For comparison, positions 1 to 5 become 1, 3, 5, 7 and 9, so an old and a new model can be
    // compared on one scale. Without compare the positions are packed as they stand.
    if (compare && IsDrOldEntry(entry)) {
        // The old models' five steps on the nine-step scale of the new ones.
        return DrSensitivityWord(2 * p[0] - 1, 2 * p[1] - 1, 2 * p[2] - 1, 2 * p[3] - 1);
    }
    return DrSensitivityWord(p[0], p[1], p[2], p[3]);
}

// While the box is unticked this gives the loaded time, so moving the pickers does not count as a
// change. Otherwise the day comes from one picker and the time of day from the other.
CTime CDRCfgDLG::TimeToStore() const {
    if (m_bSetDateTime == 0) {
        return m_loadedTime;
    }
    return CTime(m_dateValue.GetYear(), m_dateValue.GetMonth(), m_dateValue.GetDay(), m_timeValue.GetHour(),
                 m_timeValue.GetMinute(), m_timeValue.GetSecond());
}

// Tests whether saving would change anything, against the baseline taken at the end of
// LoadControls. The controls have to be read into the members first.
bool CDRCfgDLG::IsUnchanged(int entry, bool forCancel) const {
    // A card with the combined entry matches neither VT06 nor VT07 exactly. On cancelling, both
    // count as the same model, so that nothing is reported as changed; for any other use they
    // count as different.
    const bool sameModel =
        entry == m_nCardModelEntry || (forCancel && m_nCardModelEntry == kDrEntryCombined &&
                                       (entry == kDrEntryVT06 || entry == kDrEntryVT07));
    // The sensitivity is compared in its nine-step form, the same form in which the baseline was
    // packed.
    return sameModel && PackSettingWord(entry, IsDrNewEntry(entry)) == m_nLoadedWord &&
           m_strCardId == m_strLoadedCardId && m_strPassword == m_strLoadedPassword &&
           m_bSetDateTime == m_bLoadedSetDateTime && TimeToStore().GetTime() == m_loadedTime.GetTime() &&
           PackSensitivityWord(entry, true) == m_nLoadedSensitivity && m_bEasyMode == m_bLoadedEasyMode;
}
