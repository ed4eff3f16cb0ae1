#include "settings/ql_cfg_dlg.h"

#include "cardformat/card_password.h"
#include "cardformat/dialog_model_table.h"
#include "loading/physical_drive.h"
#include "playback/play_data.h"
#include "platform/core/app_messages.h"
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/slider_ctrl.h"
#include "settings/card_side_files.h"
#include "settings/cfg_backup_runner.h"
#include "settings/combo_drop_width.h"
#include "settings/passwd_dlg.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

CString J(const char* utf8) {
    return CString::FromUtf8(utf8);
}

constexpr const char* kTitle = "記録設定";
constexpr const char* kUnsupportedModel =
    "設定が非対応の機種です。\nCorvaneが最新のバージョンかどうか確認してください。";
constexpr const char* kWriteProtected =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
constexpr const char* kWriteFailed =
    "SDカードへの書き込みに失敗しました。\nライトプロテクトスイッチ等を確認してください。";
constexpr const char* kNotSet = "未設定";

// The history-time and AUX bits of setting word 1, compared to decide a wipe.
DWORD HistoryAndAux(DWORD word1) {
    return (word1 >> 23) & 0x103;
}

// Entries of models outside this dialog's group: their recordings do not follow this group's
// settings.
bool IsOtherModelEntry(int entry) {
    return (entry >= 4 && entry <= 6) || (entry >= 12 && entry <= 16) || entry >= 19;
}

} // namespace

BEGIN_MESSAGE_MAP(CQLCfgDLG, CDialog)
ON_BN_CLICKED(IDOK, &CQLCfgDLG::OnBnClickedSaveToCard)
ON_BN_CLICKED(IDCANCEL, &CQLCfgDLG::OnBnClickedCancel)
ON_BN_CLICKED(CQLCfgDLG::kIdcDefaults, &CQLCfgDLG::OnBnClickedDefaults)
ON_BN_CLICKED(CQLCfgDLG::kIdcEasyMode, &CQLCfgDLG::OnBnClickedEasyMode)
ON_BN_CLICKED(CQLCfgDLG::kIdcSetDateTime, &CQLCfgDLG::OnBnClickedSetDateTime)
ON_CBN_SELCHANGE(20800, &CQLCfgDLG::OnCbnSelchangeRecordingMethod)
ON_CBN_SELCHANGE(20802, &CQLCfgDLG::OnCbnSelchangeQuality)
ON_CBN_SELCHANGE(20818, &CQLCfgDLG::OnCbnSelchangeGSensorRecording)
ON_WM_HSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(kMsgCloseDialogs, &CQLCfgDLG::OnAbortMessage)
END_MESSAGE_MAP()

CQLCfgDLG::CQLCfgDLG(SystemRoots roots) : CDialog(IDD, nullptr), m_roots(std::move(roots)) {}

CQLCfgDLG::~CQLCfgDLG() = default;

BOOL CQLCfgDLG::SetLaunchParameters(CPlayData* data, BYTE listsLoaded, int modelNumber, DWORD allowedMask,
                                    const CString& dataPath, BYTE readOnly, void* callerA, void* callerB) {
    m_pData = data;
    m_bListsLoaded = listsLoaded;
    m_nModelNumber = modelNumber;
    m_nAllowedMask = allowedMask;
    m_strDataPath = dataPath;
    m_bReadOnly = readOnly;
    m_pCallerA = callerA;
    m_pCallerB = callerB;
    return TRUE;
}

BOOL CQLCfgDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_pData != nullptr) {
        const CFileCardData& fileCard = m_pData->GetFileCard();
        if (m_bReadOnly != 0 && m_nModelNumber == fileCard.GetModelNumber()) {
            m_image = fileCard.GetSetIni().ToFormatBlock();
        } else {
            m_image = m_pData->GetRawCard().GetPrimaryBlock();
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFirstSlider + i))) {
            slider->SetPos(50);
        }
    }
    LoadControls();
    if (m_bReadOnly != 0) {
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
    return FALSE;
}

CComboBox* CQLCfgDLG::Combo(int id) const {
    return dynamic_cast<CComboBox*>(GetDlgItem(id));
}

int CQLCfgDLG::SelectedEntry() const {
    if (m_nModelSel < 0 || m_nModelSel >= static_cast<int>(m_modelEntries.size())) {
        return kDialogEntryNoModel;
    }
    return m_modelEntries[m_nModelSel];
}

int CQLCfgDLG::ControlModelNumber() const {
    return m_nModelNumber != -1 ? m_nModelNumber : m_image.GetModelNumber();
}

BOOL CQLCfgDLG::LoadControls() {
    // The model combo: the offered models in row order, and the selection.
    m_modelEntries.clear();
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
    if (m_modelEntries.empty() && models != nullptr) {
        models->AddString(J(kNotSet));
    }
    const int wanted = ControlModelNumber();
    m_nModelSel = -1;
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
    LoadCfgControls(m_image, model, m_controls);
    m_nCardModelEntry = IsCfgFamilyModel(model) ? DialogEntryOfModel(m_image.GetModelNumber()) : kDialogEntryNoModel;
    const char* name = DialogModelName(DialogEntryOfModel(m_image.GetModelNumber()));
    SetDlgItemText(kIdcModelName, J(name != nullptr ? name : kNotSet));

    // The card's config folder: the time to set and the angle detection.
    const CCardSideFiles config(m_pData != nullptr ? m_pData->GetRawCard().GetSourcePath() : CString(), m_roots);
    const std::optional<CTime> localTime = config.ReadLocalTime();
    m_loadedTime = localTime.value_or(CTime::GetCurrentTime());
    m_bDateTimeCheck = localTime.has_value() ? TRUE : FALSE;
    m_dateValue = m_loadedTime;
    m_timeValue = m_loadedTime;
    m_controls.angleDetection = config.HasSelfAdjust();

    const int entry = SelectedEntry();
    if (entry == 0 || entry == 1) {
        m_controls.easyMode = false;
        UpdateSensitivityPart(m_controls, model);
    }
    ShowControls();

    // The values as loaded.
    DWORD word1 = 0;
    DWORD word2 = 0;
    PackSettingWords(word1, word2);
    m_nLoadedWord1 = word1;
    m_nLoadedWord2 = word2;
    m_nDefaultWord = word1;
    WORD sensitivity = m_nLoadedSensitivity;
    PackSensitivityWord(sensitivity);
    m_nLoadedSensitivity = sensitivity;
    if (m_nIndividualSensitivity == 0) {
        m_nIndividualSensitivity = sensitivity;
    }
    m_nEasyModeMemory = m_controls.easyMode ? 1 : 0;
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

void CQLCfgDLG::ShowControls() {
    for (int i = 0; i < kCfgComboCount; ++i) {
        const CfgComboState& state = m_controls.combos[i];
        const int id = CfgComboControlId(static_cast<CfgCombo>(i));
        if (CComboBox* combo = Combo(id)) {
            combo->ResetContent();
            for (const std::string& item : state.items) {
                combo->AddString(J(item.c_str()));
            }
            combo->SetCurSel(state.sel);
            FitComboDropWidth(*combo);
            combo->EnableWindow(state.enabled ? TRUE : FALSE);
            combo->ShowWindow(state.shown ? SW_SHOW : SW_HIDE);
        }
        if (CWnd* label = GetDlgItem(id - kCfgLabelOffset)) {
            label->EnableWindow(state.labelEnabled ? TRUE : FALSE);
            label->ShowWindow(state.shown ? SW_SHOW : SW_HIDE);
        }
    }
    if (CComboBox* models = Combo(kIdcModel)) {
        models->SetCurSel(m_nModelSel);
    }
    const bool sensitivityOffered = m_controls.easyModeEnabled || m_controls.sensitivityMode != kSensitivityNone;
    for (int i = 0; i < 4; ++i) {
        const BOOL enabled = m_controls.sliderEnabled[i] ? TRUE : FALSE;
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFirstSlider + i))) {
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

void CQLCfgDLG::ReadControls() {
    for (int i = 0; i < kCfgComboCount; ++i) {
        CfgComboState& state = m_controls.combos[i];
        if (CComboBox* combo = Combo(CfgComboControlId(static_cast<CfgCombo>(i)))) {
            state.sel = std::max(combo->GetCurSel(), 0);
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

void CQLCfgDLG::ReadControlsKeepingModel() {
    m_nPrevModelSel = m_nModelSel;
    ReadControls();
}

void CQLCfgDLG::RestoreModelSelection() {
    m_nModelSel = m_nPrevModelSel;
    if (CComboBox* models = Combo(kIdcModel)) {
        models->SetCurSel(m_nModelSel);
    }
}

BOOL CQLCfgDLG::PackSettingWords(DWORD& word1, DWORD& word2) const {
    return PackCfgSettingWords(m_controls, SelectedEntry(), m_nDefaultWord, word1, word2) ? TRUE : FALSE;
}

void CQLCfgDLG::PackSensitivityWord(WORD& word) const {
    word = PackCfgSensitivityWord(m_controls, SelectedEntry());
}

CTime CQLCfgDLG::TimeToStore() const {
    if (m_bDateTimeCheck == FALSE) {
        return m_loadedTime;
    }
    return CTime(m_dateValue.GetYear(), m_dateValue.GetMonth(), m_dateValue.GetDay(), m_timeValue.GetHour(),
                 m_timeValue.GetMinute(), m_timeValue.GetSecond());
}

bool CQLCfgDLG::IsUnchanged(DWORD word1, DWORD word2, WORD sensitivity, CTime time) const {
    const bool customKept = m_controls.customPulseCount != 0;
    const bool customSelected = m_controls[CfgCombo::pulse].sel == 7;
    return word1 == m_nLoadedWord1 && word2 == m_nLoadedWord2 && m_controls.cardId == m_strLoadedCardId &&
           m_controls.password == m_strLoadedPassword && SelectedEntry() == m_nCardModelEntry &&
           m_bDateTimeCheck == m_bLoadedDateTimeCheck && time.GetTime() == m_loadedTime.GetTime() &&
           (m_controls.angleDetection ? TRUE : FALSE) == m_bLoadedAngleDetection &&
           sensitivity == m_nLoadedSensitivity && customKept == customSelected;
}

int CQLCfgDLG::Ask(const char* utf8Text, const char* utf8Title, UINT type) {
    return MessageBox(J(utf8Text), J(utf8Title), type);
}

void CQLCfgDLG::OnBnClickedCancel() {
    if (m_bReadOnly != 0) {
        EndDialog(IDCANCEL);
        return;
    }
    ReadControlsKeepingModel();
    if (SelectedEntry() == kDialogEntryNoModel) {
        EndDialog(IDCANCEL);
        return;
    }
    DWORD word1 = 0;
    DWORD word2 = 0;
    PackSettingWords(word1, word2);
    WORD sensitivity = m_nLoadedSensitivity;
    PackSensitivityWord(sensitivity);
    if (IsUnchanged(word1, word2, sensitivity, TimeToStore())) {
        EndDialog(IDCANCEL);
        return;
    }
    if (Ask("設定が変更されています。SDカードへ保存せずに終了してよろしいですか？", kTitle, MB_YESNO) == IDYES) {
        EndDialog(IDCANCEL);
        return;
    }
    RestoreModelSelection();
    ShowControls();
}

LRESULT CQLCfgDLG::OnAbortMessage(WPARAM, LPARAM) {
    OnCancel();
    return 0;
}

void CQLCfgDLG::ShowWriteProtected() {
    Ask(kWriteProtected, kTitle, MB_OK);
}

void CQLCfgDLG::OnBnClickedSaveToCard() {
    ReadControlsKeepingModel();
    const int entry = SelectedEntry();
    if (entry == kDialogEntryNoModel) {
        Ask(kUnsupportedModel, kTitle, MB_OK);
        RestoreModelSelection();
        return;
    }
    if (m_nModelSel != m_nPrevModelSel) {
        const char* name = DialogModelName(entry);
        const std::string text = std::string(name != nullptr ? name : "") +
                                 "用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。";
        Ask(text.c_str(), kTitle, MB_OK);
        RestoreModelSelection();
        return;
    }
    DWORD word1 = 0;
    DWORD word2 = 0;
    PackSettingWords(word1, word2);
    WORD sensitivity = m_nLoadedSensitivity;
    PackSensitivityWord(sensitivity);
    const CTime time = TimeToStore();
    if (IsUnchanged(word1, word2, sensitivity, time)) {
        EndDialog(IDOK);
        return;
    }

    // The password: cleared after a question, otherwise 1000..9999 and typed twice.
    const CString& password = m_controls.password;
    if (password.IsEmpty()) {
        if (!m_strLoadedPassword.IsEmpty() &&
            Ask("パスワードがクリアされます。\nよろしいですか？", "パスワード", MB_YESNO) != IDYES) {
            return;
        }
    } else {
        const long number = std::strtol(password.GetString(), nullptr, 10);
        if (number < 1000) {
            Ask("パスワードは1000～9999の範囲で入力してください。", "エラー", MB_OK);
            return;
        }
        if (password != m_strLoadedPassword) {
            CPasswdDLG repeat(m_roots);
            repeat.m_strPrompt =
                J("パスワードが変更されています。\n確認のためもう一度パスワードを入力してください。");
            repeat.m_nStoredCode = EncodeCardPassword(static_cast<WORD>(number));
            repeat.m_hOwnerDialog = GetSafeHwnd();
            if (repeat.DoModal() != IDOK) {
                return;
            }
            if (!repeat.CheckPassword()) {
                Ask("パスワードが間違っています。", "エラー", MB_OK);
                return;
            }
        }
    }
    if (m_controls.cardId.GetLength() > 24) {
        Ask("SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。", "エラー", MB_OK);
        return;
    }
    if (Ask("設定変更します。\nSDカードに保存しますか？", kTitle, MB_YESNO) != IDYES) {
        return;
    }
    if (!DecideWipe(word1)) {
        return;
    }
    const bool blockChanged = word1 != m_nLoadedWord1 || word2 != m_nLoadedWord2 ||
                              m_controls.cardId != m_strLoadedCardId || password != m_strLoadedPassword ||
                              entry != m_nCardModelEntry || sensitivity != m_nLoadedSensitivity;
    if (blockChanged && !WriteFormatBlock(word1, word2, sensitivity)) {
        return;
    }
    if (!WriteSideFiles(time)) {
        return;
    }
    const int model = DialogModelNumberOfEntry(entry);
    if (IsCfgFamilyModel(model)) {
        m_nModelNumber = model;
    }
    EndDialog(IDOK);
}

bool CQLCfgDLG::DecideWipe(DWORD word1) {
    if (m_pData == nullptr) {
        return true;
    }
    const BYTE newer = m_pData->GetRawCard().HasNewerRecordings();
    if (newer == 5) {
        // Without the check the save could wipe recordings unasked or keep ones that no longer
        // match: nothing is written and the edits stay.
        Ask("SDカードの記録データを確認できませんでした。\nSDカードが挿入されているか確認してください。", kTitle, MB_OK);
        return false;
    }
    if (newer != 1) {
        return true;
    }
    const bool recordingChanged = (word1 & 0x3) != (m_nLoadedWord1 & 0x3) ||
                                  HistoryAndAux(word1) != HistoryAndAux(m_nLoadedWord1);
    if (!recordingChanged && !IsOtherModelEntry(m_nCardModelEntry)) {
        return true;
    }
    const int answer = Ask("設定が変更されたためデータを削除します。バックアップしますか？", kTitle, MB_YESNOCANCEL);
    if (answer == IDCANCEL) {
        return false;
    }
    if (answer == IDYES) {
        INT_PTR result = 0;
        if (CfgBackupRunner runner = GetCfgBackupRunner()) {
            CfgBackupRequest request;
            request.data = m_pData;
            request.family = 0x10;
            request.listsLoaded = m_bListsLoaded != 0;
            request.listContext = m_pCallerB;
            request.owner = GetSafeHwnd();
            result = runner(request, m_strDataPath);
        }
        if (result != IDOK) {
            Ask("バックアップは作成されませんでした。", kTitle, MB_OK);
        }
    }
    if (Ask("録画データが削除されます。続行しますか？", kTitle, MB_YESNO) != IDYES) {
        return false;
    }
    m_bDeleteOnSave = 1;
    return true;
}

bool CQLCfgDLG::WriteFormatBlock(DWORD word1, DWORD word2, WORD sensitivity) {
    m_image.ApplyCfgDialogValues(word1, word2, sensitivity, m_controls.customPulseCount, m_controls.cardId,
                                 m_controls.password, SelectedEntry(), m_controls.aux ? 1 : 0);
    CRawCardData& card = m_pData->GetRawCard();
    CPhysicalDrive drive(m_roots);
    if (!drive.Open(card.GetSourcePath()) || card.GetAreaFirstSector() == 0 || card.GetAreaLastSector() == 0) {
        if (drive.GetLastError().status == SysStatus::DeviceAccessDenied ||
            drive.GetLastError().status == SysStatus::AccessDenied) {
            Ask("SDカードを開く権限がありません。", kTitle, MB_OK);
            return false;
        }
        Ask("SDカードが挿入されていません。", kTitle, MB_OK);
        EndDialog(IDCANCEL);
        return false;
    }
    if (m_bDeleteOnSave != 0) {
        // The new generation: the card's counters and format id, advanced, so that everything
        // recorded under the old settings no longer counts.
        card.ScanFormatArea(0, drive, 1);
        BYTE formatId = 0;
        DWORD counters[3] = {};
        m_pData->GetFormatCounters(formatId, counters[0], counters[1], counters[2]);
        m_image.SetByte(FormatField::formatId, static_cast<BYTE>(formatId + 1));
        m_image.SetByte(FormatField::tailFormatId, static_cast<BYTE>(formatId + 1));
        m_image.SetUInt(FormatField::normalPassCounter, counters[0] + 1);
        m_image.SetUInt(FormatField::eventPassCounter, counters[1] + 1);
        m_image.SetUInt(FormatField::logPassCounter, counters[2] + 1);
    }
    m_image.UpdateChecksum();
    std::array<BYTE, kFormatBlockSize> sector{};
    m_image.Serialize(sector, 0);
    const BYTE primary = drive.WriteSector(sector, card.GetAreaFirstSector());
    if (primary == RAW_WRITE_PROTECTED) {
        ShowWriteProtected();
        return false;
    }
    if (primary != RAW_WRITE_DONE) {
        Ask(kWriteFailed, kTitle, MB_OK);
        EndDialog(IDCANCEL);
        return false;
    }
    const BYTE mirror = drive.WriteSector(sector, card.GetAreaLastSector());
    if (mirror != RAW_WRITE_DONE) {
        // The card now holds a block without its mirror, which the recorder and the loader refuse:
        // the dialog stays open so that saving again writes both.
        Ask("SDカードの設定の控えを書き込めませんでした。\n"
            "もう一度保存するまで、このSDカードの設定は読み込めません。\n"
            "ライトプロテクトスイッチ等を確認してください。",
            kTitle, MB_OK);
        return false;
    }
    drive.Close();
    return true;
}

bool CQLCfgDLG::WriteSideFiles(CTime time) {
    const CCardSideFiles config(m_pData != nullptr ? m_pData->GetRawCard().GetSourcePath() : CString(), m_roots);
    auto done = [&](SideFileResult result, const char* name) {
        if (result == SideFileResult::done) {
            return true;
        }
        if (result == SideFileResult::writeProtected) {
            ShowWriteProtected();
        } else {
            const std::string text = std::string("SDカードのconfig\\") + name +
                                     "を書き込めませんでした。\nSDカードのファイルシステムを確認してください。";
            Ask(text.c_str(), kTitle, MB_OK);
        }
        return false;
    };
    if (m_bDateTimeCheck != FALSE) {
        if (!done(config.WriteLocalTime(time), "time.ini")) {
            return false;
        }
    } else if (!done(config.Remove("time.ini"), "time.ini")) {
        return false;
    }
    if (m_controls.angleDetection) {
        if (!done(config.CreateSelfAdjust(), "selfadj.ini")) {
            return false;
        }
    } else if (!done(config.Remove("selfadj.ini"), "selfadj.ini")) {
        return false;
    }
    if (SelectedEntry() != 10 || m_controls[CfgCombo::pulse].sel == 1) {
        return done(config.Remove("carpulsetype.ini"), "carpulsetype.ini");
    }
    return true;
}

void CQLCfgDLG::OnCbnSelchangeRecordingMethod() {
    using C = CfgCombo;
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
        const DWORD mask = ((1u << bits) - 1u) << first;
        m_nDefaultWord = (m_nDefaultWord & ~mask) | ((static_cast<DWORD>(m_controls[combo].sel) << first) & mask);
    };
    auto take = [&](C combo, int first, int bits) {
        m_controls[combo].choice = static_cast<int>((m_nDefaultWord >> first) & ((1u << bits) - 1u));
    };
    const bool zmq15 = ControlModelNumber() == 15;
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
    FillRecordingLists(m_controls, ControlModelNumber());
    ShowControls();
}

void CQLCfgDLG::OnCbnSelchangeQuality() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    FillRecordingLists(m_controls, ControlModelNumber());
    ShowControls();
}

void CQLCfgDLG::OnCbnSelchangeGSensorRecording() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    UpdateSensitivityPart(m_controls, ControlModelNumber());
    ShowControls();
}

void CQLCfgDLG::OnBnClickedEasyMode() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    std::array<int, 4>& values = m_controls.sensitivity;
    if (m_controls.easyMode) {
        // The individual values wait in the memory while easy mode is on.
        m_nIndividualSensitivity =
            static_cast<WORD>((m_nIndividualSensitivity & 0xF) | (values[1] << 4) | (values[2] << 8) | (values[3] << 12));
    } else {
        const WORD memory = m_nIndividualSensitivity != 0 ? m_nIndividualSensitivity : 0x5552;
        for (int i = 1; i < 4; ++i) {
            values[i] = std::clamp((memory >> (4 * i)) & 0xF, 1, 9);
        }
    }
    UpdateSensitivityPart(m_controls, ControlModelNumber());
    ShowControls();
}

void CQLCfgDLG::OnBnClickedDefaults() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    const int entry = SelectedEntry();
    if (entry == kDialogEntryNoModel) {
        Ask(kUnsupportedModel, kTitle, MB_OK);
        return;
    }
    if (!ApplyCfgDefaults(m_controls, entry, ControlModelNumber(), m_nDefaultWord)) {
        return;
    }
    m_nIndividualSensitivity = 0x5552;
    m_bDateTimeCheck = FALSE;
    ShowControls();
}

void CQLCfgDLG::OnBnClickedSetDateTime() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    for (int id : {kIdcDate, kIdcTime}) {
        if (CWnd* picker = GetDlgItem(id)) {
            picker->EnableWindow(m_bDateTimeCheck);
        }
    }
}

void CQLCfgDLG::OnHScroll(UINT, UINT, CWnd*) {
    for (int i = 0; i < 4; ++i) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFirstSlider + i))) {
            m_controls.sensitivity[i] = slider->GetPos();
            SetDlgItemText(kIdcFirstValueText + i, CStringFormat("%d", m_controls.sensitivity[i]));
        }
    }
}

void CQLCfgDLG::OnLButtonDown(UINT, CPoint point) {
    SetCapture();
    m_dragStart = point;
    m_nDragging = 1;
    Default();
}

void CQLCfgDLG::OnLButtonUp(UINT, CPoint) {
    m_nDragging = 0;
    ReleaseCapture();
    Default();
}

void CQLCfgDLG::OnMouseMove(UINT, CPoint point) {
    if (m_nDragging != 0) {
        RECT rect{};
        GetWindowRect(&rect);
        const int dx = point.x - m_dragStart.x;
        const int dy = point.y - m_dragStart.y;
        SetWindowPos(nullptr, rect.left + dx, rect.top + dy, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    Default();
}
