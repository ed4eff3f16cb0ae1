/*
 * Runs the window side of the card settings dialog. LoadControls turns the settings image and the
 * card's config folder into m_controls, ShowControls paints that state into the window, and
 * ReadControls brings it back. The handlers for combos and check boxes follow one order: read the
 * window, put the model selection back, recompute the dependent part of m_controls, show it again.
 * Values that are switched off for the moment wait in m_parking and m_nIndividualSensitivity. To
 * tell whether something was edited, the state is packed into setting words and compared with the
 * words packed at load.
 */
#include "settings/ql_cfg_dlg.h"

#include "cardformat/card_password.h"
#include "cardformat/dialog_model_table.h"
#include "loading/card_config_files.h"
#include "loading/management_area.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/slider_ctrl.h"
#include "playback/loaded_source.h"
#include "settings/combo_drop_width.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <algorithm>
#include <array>
#include <cstdlib>

using namespace cfg_dlg_texts;

// The three combos listed here change what other controls offer, so they are handled at once; the
// other values are picked up when a handler calls ReadControls. Messages without an entry go on to
// CCfgDlgFrame.
BEGIN_MESSAGE_MAP(CQLCfgDLG, CCfgDlgFrame)
ON_BN_CLICKED(IDOK, &CQLCfgDLG::OnBnClickedSaveToCard)
ON_BN_CLICKED(IDCANCEL, &CQLCfgDLG::OnBnClickedCancel)
ON_BN_CLICKED(CQLCfgDLG::kIdcModelChange, &CQLCfgDLG::OnBnClickedModelChange)
ON_BN_CLICKED(CQLCfgDLG::kIdcFormat, &CQLCfgDLG::OnBnClickedFormat)
ON_BN_CLICKED(CQLCfgDLG::kIdcDeleteData, &CQLCfgDLG::OnBnClickedDeleteData)
ON_BN_CLICKED(CQLCfgDLG::kIdcBackup, &CQLCfgDLG::OnBnClickedBackup)
ON_BN_CLICKED(CQLCfgDLG::kIdcDefaults, &CQLCfgDLG::OnBnClickedDefaults)
ON_BN_CLICKED(CQLCfgDLG::kIdcEasyMode, &CQLCfgDLG::OnBnClickedEasyMode)
ON_BN_CLICKED(CQLCfgDLG::kIdcSetDateTime, &CQLCfgDLG::OnBnClickedSetDateTime)
ON_CBN_SELCHANGE(20800, &CQLCfgDLG::OnCbnSelchangeRecordingMethod)
ON_CBN_SELCHANGE(20802, &CQLCfgDLG::OnCbnSelchangeQuality)
ON_CBN_SELCHANGE(20818, &CQLCfgDLG::OnCbnSelchangeGSensorRecording)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CQLCfgDLG::CQLCfgDLG(SystemRoots roots) : CCfgDlgFrame(IDD, std::move(roots)) {}

CQLCfgDLG::~CQLCfgDLG() = default;

// The image is fetched before LoadControls, which takes the model and the values from it.
// LoadControls also ends up painting the window, so the read-only changes to buttons and labels
// come after it.
BOOL CQLCfgDLG::OnInitDialog() {
    CCfgDlgFrame::OnInitDialog();
    m_image = CardSettingsImage();
    for (int i = 0; i < 4; ++i) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFirstSlider + i))) {
            // Provisional position: ShowControls later sets the range 1 to 9 and the loaded value.
            slider->SetPos(50);
        }
    }
    LoadControls();
    if (m_bReadOnly != 0) {
        // Cancel stays out of this list, as it is the way to close a read-only dialog; it is
        // relabelled below to say so.
        for (int id : {kIdcFormat, kIdcDeleteData, kIdcBackup, static_cast<int>(IDOK), kIdcModelChange}) {
            if (CWnd* button = GetDlgItem(id)) {
                button->EnableWindow(FALSE);
            }
        }
        SetDlgItemText(kIdcCardSettingsLabel, J("ファイルの設定"));
        SetDlgItemText(IDCANCEL, J("閉じる"));
    }
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) {
        GotoDlgCtrl(cancel);
    }
    // FALSE tells the framework that the focus has been placed here; TRUE would move it to the
    // first control in tab order.
    return FALSE;
}

// Null when the dialog has no such control or it is not a combo box, so callers test the result.
CComboBox* CQLCfgDLG::Combo(int id) const {
    return dynamic_cast<CComboBox*>(GetDlgItem(id));
}

// Translates the row of the model combo into a table entry. Rows left out by the allowed mask
// shift the later ones, so a row number must not be used as an entry. With no model offered,
// m_nModelSel is 0 but the list is empty, and the result is kDialogEntryNoModel.
int CQLCfgDLG::SelectedEntry() const {
    if (m_nModelSel < 0 || m_nModelSel >= static_cast<int>(m_modelEntries.size())) {
        return kDialogEntryNoModel;
    }
    return m_modelEntries[m_nModelSel];
}

// A model number set in m_nModelNumber overrides the one in the image; -1 means there is no
// override.
int CQLCfgDLG::ControlModelNumber() const {
    return m_nModelNumber != -1 ? m_nModelNumber : m_image.GetModelNumber();
}

// Fills the whole state in a fixed order: model list, values, config folder, window, and last the
// loaded values that IsUnchanged compares with. Whatever adjusts m_controls has to come before
// that last step, or an untouched dialog would count as edited.
BOOL CQLCfgDLG::LoadControls() {
    // The model combo: the offered models in row order, and the selection.
    m_modelEntries.clear();
    // These two lists run parallel to m_modelEntries and to the combo's rows, so one index serves
    // all of them; a skipped row must be skipped in each.
    std::vector<int> modelNumbers;
    std::vector<bool> firstChoices;
    CComboBox* models = Combo(kIdcModel);
    if (models != nullptr) {
        models->ResetContent();
    }
    for (const DialogModelRow& row : DialogModelRows()) {
        if ((row.maskBit & m_nAllowedMask) == 0) {
            continue;
        }
        if (models != nullptr) {
            models->AddString(row.name);
        }
        m_modelEntries.push_back(row.entry);
        modelNumbers.push_back(row.modelNumber);
        firstChoices.push_back(row.firstChoice);
    }
    // The combo then shows a single "not set" row that has no entry behind it, which SelectedEntry
    // reports as no model.
    if (m_modelEntries.empty() && models != nullptr) {
        models->AddString(J(kNotSet));
    }
    const int wanted = ControlModelNumber();
    m_nModelSel = -1;
    // The loop condition stops at the first match. If no offered row has the wanted number, the
    // first row marked firstChoice is taken, and failing that row 0.
    for (std::size_t i = 0; i < modelNumbers.size() && m_nModelSel < 0; ++i) {
        if (modelNumbers[i] == wanted) {
            m_nModelSel = static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < firstChoices.size() && m_nModelSel < 0; ++i) {
        if (firstChoices[i]) {
            m_nModelSel = static_cast<int>(i);
        }
    }
    m_nModelSel = std::max(m_nModelSel, 0);
    m_nPrevModelSel = m_nModelSel;

    // The values and the controls the model offers.
    const int model = ControlModelNumber();
    // Kept for the handlers, which refill lists for the model the controls were loaded for,
    // whatever row the model combo shows.
    m_nShownModel = model;
    LoadCfgControls(m_image, model, m_controls);
    // The entry comes from the image's own model even when an override is shown, so IsUnchanged
    // with the model included sees a differing selection as a change.
    m_nCardModelEntry =
        IsCfgFamilyModel(model) ? DialogEntryOfModel(m_image.GetModelNumber()) : kDialogEntryNoModel;
    const char* name = DialogModelName(DialogEntryOfModel(m_image.GetModelNumber()));
    SetDlgItemText(kIdcModelName, J(name != nullptr ? name : kNotSet));

    // The card's config folder: the time to set and the angle detection.
    CCardConfigFiles config(m_roots);
    std::optional<CTime> localTime;
    // The setting is the mere presence of selfadj.ini. It is cleared first, so without a card or
    // config folder it is off.
    m_controls.angleDetection = false;
    if (m_pData != nullptr && config.Open(m_pData->GetSourcePath())) {
        if (const std::optional<std::string> text = config.ReadFile("time.ini")) {
            localTime = LocalTimeOfTimeIni(*text);
        }
        m_controls.angleDetection = config.Exists("selfadj.ini");
    }
    // Without a usable time.ini the pickers start at the current time and the box is unchecked.
    // TimeToStore returns m_loadedTime while the box is unchecked, so the passing of time is not
    // taken for an edit.
    m_loadedTime = localTime.value_or(CTime::GetCurrentTime());
    m_bDateTimeCheck = localTime.has_value() ? TRUE : FALSE;
    m_dateValue = m_loadedTime;
    m_timeValue = m_loadedTime;

    const int entry = SelectedEntry();
    // Entries 0 and 1 run without easy mode; the sensitivity part is worked out again to match
    // before it is shown and packed.
    if (entry == 0 || entry == 1) {
        m_controls.easyMode = false;
        UpdateSensitivityPart(m_controls, model);
    }
    ShowControls();

    // The values as loaded.
    DWORD word1 = 0;
    DWORD word2 = 0;
    // The words to compare with are packed from the controls, not copied from the image, so a
    // value that loading had to adjust does not look like an edit.
    PackSettingWords(word1, word2);
    m_nLoadedWord1 = word1;
    m_nLoadedWord2 = word2;
    // The parked word starts from the loaded settings, so the first change of recording method
    // finds values to take.
    m_parking.defaultWord = word1;
    m_parking.secondWord = word2;
    WORD sensitivity = m_nLoadedSensitivity;
    PackSensitivityWord(sensitivity);
    m_nLoadedSensitivity = sensitivity;
    // 0 means nothing is remembered yet; a memory that is already filled survives another load.
    if (m_nIndividualSensitivity == 0) {
        m_nIndividualSensitivity = sensitivity;
    }
    m_parking.easyModeMemory = m_controls.easyMode ? 1 : 0;
    m_strLoadedCardId = m_controls.cardId;
    m_strLoadedPassword = m_controls.password;
    m_bLoadedDateTimeCheck = m_bDateTimeCheck;
    m_bLoadedAngleDetection = m_controls.angleDetection ? TRUE : FALSE;

    // Backing up needs recordings newer than the block's counters.
    if (m_pData != nullptr && m_pData->GetRawCard().HasNewerRecordings() == 0) {
        if (CWnd* backup = GetDlgItem(kIdcBackup)) {
            backup->EnableWindow(FALSE);
        }
    }
    return TRUE;
}

// Copies m_controls to the window and changes nothing in it. Edits not yet fetched by ReadControls
// are overwritten, so handlers read first. Controls the dialog does not have are skipped.
void CQLCfgDLG::ShowControls() {
    for (int i = 0; i < kCfgComboCount; ++i) {
        const CfgComboState& state = m_controls.combos[i];
        const int id = CfgComboControlId(static_cast<CfgCombo>(i));
        if (CComboBox* combo = Combo(id)) {
            // The items are rebuilt each time because they vary with model, method and quality.
            // Clearing a combo drops its selection, so the selection is set after the items are
            // in.
            combo->ResetContent();
            for (const std::string& item : state.items) {
                combo->AddString(J(item.c_str()));
            }
            combo->SetCurSel(state.sel);
            FitComboDropWidth(*combo);
            combo->EnableWindow(state.enabled ? TRUE : FALSE);
            combo->ShowWindow(state.shown ? SW_SHOW : SW_HIDE);
        }
        // A label's id lies kCfgLabelOffset below that of its combo. It is shown and hidden with
        // the combo but has an enabled state of its own.
        if (CWnd* label = GetDlgItem(id - kCfgLabelOffset)) {
            label->EnableWindow(state.labelEnabled ? TRUE : FALSE);
            label->ShowWindow(state.shown ? SW_SHOW : SW_HIDE);
        }
    }
    if (CComboBox* models = Combo(kIdcModel)) {
        models->SetCurSel(m_nModelSel);
    }
    const bool sensitivityOffered =
        m_controls.easyModeEnabled || m_controls.sensitivityMode != kSensitivityNone;
    for (int i = 0; i < 4; ++i) {
        const BOOL enabled = m_controls.sliderEnabled[i] ? TRUE : FALSE;
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFirstSlider + i))) {
            // The range goes first, so that the position is set against 1 to 9 and not against an
            // earlier range.
            slider->SetRange(1, 9, TRUE);
            slider->SetPos(m_controls.sensitivity[i]);
            slider->EnableWindow(enabled);
            // Tick marks show on the sliders that the sensitivity mode uses.
            if (enabled) {
                slider->SetTicFreq(1);
            } else {
                slider->ClearTics(TRUE);
            }
        }
        for (int id : {kIdcFirstSliderLabel + i, kIdcFirstValueText + i}) {
            if (CWnd* label = GetDlgItem(id)) {
                label->EnableWindow(enabled);
            }
        }
        SetDlgItemText(kIdcFirstValueText + i, CStringFormat("%d", m_controls.sensitivity[i]));
    }
    for (int id : {kIdcEndLabelLow, kIdcEndLabelHigh}) {
        if (CWnd* label = GetDlgItem(id)) {
            label->EnableWindow(m_controls.sensitivityMode != kSensitivityNone ? TRUE : FALSE);
        }
    }
    SetDlgItemText(kIdcEndLabelLow, J("敏感\n(1)"));
    SetDlgItemText(kIdcEndLabelHigh, J("鈍感\n(9)"));
    auto check = [&](int id, bool on, bool enabled) {
        if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id))) {
            button->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
            button->EnableWindow(enabled ? TRUE : FALSE);
        }
    };
    check(kIdcEasyMode, m_controls.easyMode, sensitivityOffered && m_controls.easyModeEnabled);
    check(kIdcAngleDetection, m_controls.angleDetection, m_controls.angleDetectionEnabled);
    check(kIdcAux, m_controls.aux, m_controls.auxShown);
    if (CWnd* aux = GetDlgItem(kIdcAux)) {
        aux->ShowWindow(m_controls.auxShown ? SW_SHOW : SW_HIDE);
    }
    check(kIdcSetDateTime, m_bDateTimeCheck != FALSE, m_controls.dateTimeEnabled);
    const CTime minTime(2000, 1, 1, 0, 0, 0);
    const CTime maxTime(2099, 12, 31, 23, 59, 59);
    for (int id : {kIdcDate, kIdcTime}) {
        if (auto* picker = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(id))) {
            // The pickers get their limits before their value. Both hold a full date and time, of
            // which TimeToStore uses one half each.
            picker->SetRange(&minTime, &maxTime);
            picker->SetTime(id == kIdcDate ? &m_dateValue : &m_timeValue);
            picker->EnableWindow(m_bDateTimeCheck != FALSE && m_controls.dateTimeEnabled ? TRUE : FALSE);
        }
    }
    SetDlgItemText(kIdcCardId, m_controls.cardId);
    SetDlgItemText(kIdcPassword, m_controls.password);
    for (int id : {kIdcCardId, kIdcPassword}) {
        if (CWnd* edit = GetDlgItem(id)) {
            edit->EnableWindow(m_controls.editsEnabled ? TRUE : FALSE);
        }
    }
}

// The reverse of ShowControls. A missing combo or slider leaves its old value, while a missing
// check box reads as off. A combo without a selection reports -1, which is stored as 0 to keep it
// usable as an index.
void CQLCfgDLG::ReadControls() {
    for (int i = 0; i < kCfgComboCount; ++i) {
        CfgComboState& state = m_controls.combos[i];
        if (CComboBox* combo = Combo(CfgComboControlId(static_cast<CfgCombo>(i)))) {
            state.sel = std::max(combo->GetCurSel(), 0);
            // A placeholder item is not a choice of the user. With choice 3 and a placeholder at
            // row 0, sel becomes 0 but choice stays 3.
            if (!state.placeholder) {
                state.choice = state.sel;
            }
        }
    }
    if (CComboBox* models = Combo(kIdcModel)) {
        m_nModelSel = std::max(models->GetCurSel(), 0);
    }
    for (int i = 0; i < 4; ++i) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFirstSlider + i))) {
            m_controls.sensitivity[i] = slider->GetPos();
        }
    }
    auto checked = [&](int id) {
        const auto* button = dynamic_cast<CButton*>(GetDlgItem(id));
        return button != nullptr && button->GetCheck() == BST_CHECKED;
    };
    m_controls.easyMode = checked(kIdcEasyMode);
    m_controls.angleDetection = checked(kIdcAngleDetection);
    m_controls.aux = checked(kIdcAux);
    m_bDateTimeCheck = checked(kIdcSetDateTime) ? TRUE : FALSE;
    for (int id : {kIdcDate, kIdcTime}) {
        if (auto* picker = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(id))) {
            picker->GetTime(id == kIdcDate ? m_dateValue : m_timeValue);
        }
    }
    GetDlgItemText(kIdcCardId, m_controls.cardId);
    GetDlgItemText(kIdcPassword, m_controls.password);
}

// Saves the model selection before ReadControls overwrites it, for RestoreModelSelection to put
// back. Two calls without a restore between them would lose the model in force, as the second
// saves the newly picked row.
void CQLCfgDLG::ReadControlsKeepingModel() {
    m_nPrevModelSel = m_nModelSel;
    ReadControls();
}

// Undoes a model picked in the combo but not put in force, leaving the other values just read as
// they are.
void CQLCfgDLG::RestoreModelSelection() {
    m_nModelSel = m_nPrevModelSel;
    if (CComboBox* models = Combo(kIdcModel)) {
        models->SetCurSel(m_nModelSel);
    }
}

// Packs for the selected model, with the parked word supplying the defaults; FALSE when the
// packing reports failure.
BOOL CQLCfgDLG::PackSettingWords(DWORD& word1, DWORD& word2) const {
    return PackCfgSettingWords(m_controls, SelectedEntry(), m_parking.defaultWord, word1, word2) ? TRUE
                                                                                                 : FALSE;
}

void CQLCfgDLG::PackSensitivityWord(WORD& word) const {
    word = PackCfgSensitivityWord(m_controls, SelectedEntry());
}

// Joins the day of the date picker with the clock time of the time picker; with the box unchecked
// it is the time found at load.
CTime CQLCfgDLG::TimeToStore() const {
    if (m_bDateTimeCheck == FALSE) {
        return m_loadedTime;
    }
    return CTime(m_dateValue.GetYear(), m_dateValue.GetMonth(), m_dateValue.GetDay(), m_timeValue.GetHour(),
                 m_timeValue.GetMinute(), m_timeValue.GetSecond());
}

void CQLCfgDLG::ShowUnsupportedModel() {
    Ask(kUnsupportedModel, kTitle, MB_OK);
}

void CQLCfgDLG::ShowWriteProtected() {
    Ask(kWriteProtected, kTitle, MB_OK);
}

// The words start as the loaded ones, so a word that the packing leaves alone compares as
// unchanged.
void CQLCfgDLG::PackFor(int entry, DWORD& word1, DWORD& word2, WORD& sensitivity) const {
    word1 = m_nLoadedWord1;
    word2 = m_nLoadedWord2;
    PackCfgSettingWords(m_controls, entry, m_parking.defaultWord, word1, word2);
    sensitivity = PackCfgSensitivityWord(m_controls, entry);
}

// True only if every part matches its value at load. The model is left out of the comparison when
// withModel is false.
bool CQLCfgDLG::IsUnchanged(int entry, DWORD word1, DWORD word2, WORD sensitivity, CTime time,
                            bool withModel) const {
    // The pulse choice counts as kept exactly while the custom item shows the card's own count.
    const bool customKept = m_controls.customPulseCount != 0;
    // Row 7 is the custom item. A custom count with row 7 selected is kept; the same count with
    // row 3 selected is a change; no custom count and row 3 is again kept.
    const bool customSelected = m_controls[CfgCombo::pulse].sel == 7;
    return word1 == m_nLoadedWord1 && word2 == m_nLoadedWord2 && m_controls.cardId == m_strLoadedCardId &&
           m_controls.password == m_strLoadedPassword && (!withModel || entry == m_nCardModelEntry) &&
           m_bDateTimeCheck == m_bLoadedDateTimeCheck && time.GetTime() == m_loadedTime.GetTime() &&
           (m_controls.angleDetection ? TRUE : FALSE) == m_bLoadedAngleDetection &&
           sensitivity == m_nLoadedSensitivity && customKept == customSelected;
}

// Needs ReadControlsKeepingModel to have run: it works on the values in m_controls, and without
// the model it takes the row saved in m_nPrevModelSel.
bool CQLCfgDLG::IsUnchanged(bool withModel) const {
    // Without the model, the values are packed for the model in force.
    const int entry = withModel
                          ? SelectedEntry()
                          : (m_nPrevModelSel >= 0 && m_nPrevModelSel < static_cast<int>(m_modelEntries.size())
                                 ? m_modelEntries[m_nPrevModelSel]
                                 : kDialogEntryNoModel);
    DWORD word1 = 0;
    DWORD word2 = 0;
    WORD sensitivity = 0;
    PackFor(entry, word1, word2, sensitivity);
    return IsUnchanged(entry, word1, word2, sensitivity, TimeToStore(), withModel);
}

// Yes to the question drops the edits and closes. No returns to the dialog with the edits intact,
// because they were read into m_controls, but with the model selection put back.
void CQLCfgDLG::OnBnClickedCancel() {
    if (m_bReadOnly != 0) {
        EndDialog(IDCANCEL);
        return;
    }
    ReadControlsKeepingModel();
    // With no model selected there is no entry to pack for, so the dialog closes without asking.
    if (SelectedEntry() == kDialogEntryNoModel || IsUnchanged(true)) {
        EndDialog(IDCANCEL);
        return;
    }
    if (Ask(kUnsavedChanges, kTitle, MB_YESNO) == IDYES) {
        EndDialog(IDCANCEL);
        return;
    }
    RestoreModelSelection();
    ShowControls();
}

void CQLCfgDLG::OnCbnSelchangeRecordingMethod() {
    using C = CfgCombo;
    // Has to be fetched before the controls are read, which replaces it. Picking the same method
    // again then ends early and leaves the parked values alone.
    const int oldMethod = m_controls[C::method].sel;
    ReadControlsKeepingModel();
    RestoreModelSelection();
    const int method = m_controls[C::method].sel;
    if (method == oldMethod) {
        return;
    }
    // The kind switched off parks its values in the default word; the kind switched on takes them
    // from there.
    auto park = [&](C combo, int first, int bits) {
        // Replaces only the bits of one field. For normalRate (first 6, 4 bits) the mask is 0x3C0,
        // and row 5 is stored as 0x140. The final mask keeps an oversized row from spilling into
        // the next field.
        const DWORD mask = ((1u << bits) - 1u) << first;
        m_parking.defaultWord =
            (m_parking.defaultWord & ~mask) | ((static_cast<DWORD>(m_controls[combo].sel) << first) & mask);
    };
    auto take = [&](C combo, int first, int bits) {
        // Sets choice, not sel, because the lists are filled again below. From 0x140, normalRate
        // gets (0x140 >> 6) & 15 = 5.
        m_controls[combo].choice = static_cast<int>((m_parking.defaultWord >> first) & ((1u << bits) - 1u));
    };
    const bool zmq15 = m_nShownModel == 15;
    // Method 1 parks the normal values, method 0 the event values, and any other method parks
    // neither and takes both.
    if (method == 1) {
        if (zmq15) {
            park(C::start, 2, 1);
        }
        park(C::normalRate, 6, 4);
        park(C::owNormal, 20, 1);
    } else if (method == 0) {
        park(C::eventRate, 11, 3);
        park(C::eventTime, 14, 3);
        park(C::owEvent, 21, 1);
    }
    if (method != 1) {
        if (zmq15) {
            take(C::start, 2, 1);
        } else {
            // Only model 15 has its start choice parked in bit 2; for other models it goes back to
            // the first item.
            m_controls[C::start].choice = 0;
        }
        take(C::normalRate, 6, 4);
        take(C::owNormal, 20, 1);
    }
    if (method != 0) {
        take(C::eventRate, 11, 3);
        take(C::eventTime, 14, 3);
        take(C::owEvent, 21, 1);
    }
    FillRecordingLists(m_controls, m_nShownModel);
    ShowControls();
}

// The quality decides what the recording lists offer, so they are refilled; no kind of recording
// is switched, so nothing is parked.
void CQLCfgDLG::OnCbnSelchangeQuality() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    FillRecordingLists(m_controls, m_nShownModel);
    ShowControls();
}

void CQLCfgDLG::OnCbnSelchangeGSensorRecording() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    UpdateSensitivityPart(m_controls, m_nShownModel);
    ShowControls();
}

// Swaps sliders 1 to 3 between individual and easy mode values. Slider 0 is neither saved nor
// restored, and the low four bits of the memory stay as they were.
void CQLCfgDLG::OnBnClickedEasyMode() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    std::array<int, 4>& values = m_controls.sensitivity;
    if (m_controls.easyMode) {
        // The individual values wait in the memory while easy mode is on.
        m_nIndividualSensitivity = static_cast<WORD>((m_nIndividualSensitivity & 0xF) | (values[1] << 4) |
                                                     (values[2] << 8) | (values[3] << 12));
    } else {
        // An empty memory falls back to 0x5552, which puts sliders 1 to 3 at 5.
        const WORD memory = m_nIndividualSensitivity != 0 ? m_nIndividualSensitivity : 0x5552;
        for (int i = 1; i < 4; ++i) {
            // Four bits can hold 0 to 15, but the sliders run from 1 to 9, so 0 becomes 1 and 12
            // becomes 9.
            values[i] = std::clamp((memory >> (4 * i)) & 0xF, 1, 9);
        }
    }
    UpdateSensitivityPart(m_controls, m_nShownModel);
    ShowControls();
}

// If the defaults cannot be applied, the parked values and the window are left alone. Otherwise
// the memories are reset with the controls, so that leaving easy mode later does not bring back
// old sensitivities.
void CQLCfgDLG::OnBnClickedDefaults() {
    if (!ReadyForButton(false, false)) {
        return;
    }
    if (!ApplyCfgDefaults(m_controls, SelectedEntry(), m_nShownModel, m_parking.defaultWord)) {
        return;
    }
    m_parking.secondWord = 0;
    m_nIndividualSensitivity = 0x5552;
    // With the box off, TimeToStore gives the loaded time again.
    m_bDateTimeCheck = FALSE;
    ShowControls();
}

// Only the enabling of the pickers hangs on this box, so they are switched directly without
// repainting the dialog.
void CQLCfgDLG::OnBnClickedSetDateTime() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    for (int id : {kIdcDate, kIdcTime}) {
        if (CWnd* picker = GetDlgItem(id)) {
            picker->EnableWindow(m_bDateTimeCheck);
        }
    }
}

// Serves all four sliders without asking which one moved: each is read again and its number
// updated. Only the sensitivities in m_controls change, so the model selection needs no saving.
void CQLCfgDLG::OnHScroll(UINT, UINT, CWnd*) {
    for (int i = 0; i < 4; ++i) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFirstSlider + i))) {
            m_controls.sensitivity[i] = slider->GetPos();
            SetDlgItemText(kIdcFirstValueText + i, CStringFormat("%d", m_controls.sensitivity[i]));
        }
    }
}
