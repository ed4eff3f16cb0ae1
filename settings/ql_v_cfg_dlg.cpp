/*
 * Fills the chooser's model list, picks the row to start on and hands the chosen model to
 * SwitchToFamilyOf. m_rowEntries runs parallel to the combo's rows, so a row added or removed in
 * one must be added or removed in the other. m_nModelRow is the selected row as of the last data
 * exchange; handlers call UpdateData(TRUE) before they trust it and translate it with EntryOfRow.
 * LoadModelList needs m_image set first, because the card's model is read from it.
 */
#include "settings/ql_v_cfg_dlg.h"

#include "cardformat/dialog_model_table.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "settings/combo_drop_width.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <string>

using cfg_dlg_texts::J;
using cfg_dlg_texts::kNotSet;
using cfg_dlg_texts::kTitle;

namespace {

// Models the chooser never falls back to when the launch model is not offered.
bool IsNoFallbackModel(int modelNumber) {
    // Model 20, for example, is passed over as a fallback but is still selected when it is the
    // wanted model and is offered.
    return (modelNumber >= 19 && modelNumber <= 21) || (modelNumber >= 27 && modelNumber <= 31);
}

} // namespace

BEGIN_MESSAGE_MAP(CQLVCfgDLG, CCfgDlgFrame)
ON_BN_CLICKED(IDOK, &CQLVCfgDLG::OnBnClickedOk)
ON_BN_CLICKED(CQLVCfgDLG::kIdcModelChange, &CQLVCfgDLG::OnBnClickedModelChange)
ON_CBN_DROPDOWN(CQLVCfgDLG::kIdcModel, &CQLVCfgDLG::OnCbnDropdownModel)
ON_CBN_SELCHANGE(CQLVCfgDLG::kIdcModel, &CQLVCfgDLG::OnCbnSelchangeModel)
END_MESSAGE_MAP()

CQLVCfgDLG::CQLVCfgDLG(SystemRoots roots) : CCfgDlgFrame(IDD, std::move(roots)) {}

CQLVCfgDLG::~CQLVCfgDLG() = default;

void CQLVCfgDLG::DoDataExchange(CDataExchange* pDX) {
    CCfgDlgFrame::DoDataExchange(pDX);
    DDX_Control(pDX, kIdcModel, m_ctrlModel);
    DDX_CBIndex(pDX, kIdcModel, m_nModelRow);
}

BOOL CQLVCfgDLG::OnInitDialog() {
    CCfgDlgFrame::OnInitDialog();
    m_image = CardSettingsImage();
    UpdateData(FALSE);
    LoadModelList();
    if (m_bReadOnly != 0) {
        if (CWnd* change = GetDlgItem(kIdcModelChange)) {
            change->EnableWindow(FALSE);
        }
        SetDlgItemText(IDCANCEL, J("閉じる"));
    }
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) {
        GotoDlgCtrl(cancel);
    }
    UpdateData(FALSE);
    // FALSE tells the framework that the focus was already set, here to the cancel button.
    return FALSE;
}

int CQLVCfgDLG::EntryOfRow(int row) const {
    // A row outside the list, such as -1 for no selection, counts as no model.
    return row >= 0 && row < static_cast<int>(m_rowEntries.size()) ? m_rowEntries[row] : kDialogEntryNoModel;
}

void CQLVCfgDLG::LoadModelList() {
    m_ctrlModel.ResetContent();
    m_rowEntries.clear();
    std::vector<int> rowModels;
    for (const DialogModelRow& row : DialogModelRows()) {
        if ((row.maskBit & m_nAllowedMask) != 0) {
            m_ctrlModel.AddString(J(row.name));
            m_rowEntries.push_back(row.entry);
            rowModels.push_back(row.modelNumber);
        }
    }
    m_ctrlModel.AddString(J(kNotSet));
    m_rowEntries.push_back(kDialogEntryNoModel);
    // The placeholder counts as "no model" (-2) when the wanted model is looked up.
    rowModels.push_back(-2);
    FitComboDropWidth(m_ctrlModel);

    // The launch model takes precedence; the card's own model is used only when none was given
    // (-1).
    const int wanted = m_nModelNumber != -1 ? m_nModelNumber : m_image.GetModelNumber();
    const int placeholder = static_cast<int>(rowModels.size()) - 1;
    int row = -1;
    for (int i = 0; i < static_cast<int>(rowModels.size()) && row < 0; ++i) {
        if (rowModels[i] == wanted) {
            row = i;
        }
    }
    // Without a launch model, an unlisted card model ends on the placeholder. With one that is not
    // offered, the first row that IsNoFallbackModel lets through is taken: for offered models 19
    // and 22, row 0 is skipped and row 1 selected. If no row passes, the placeholder is used.
    if (row < 0 && m_nModelNumber == -1) {
        row = placeholder;
    }
    for (int i = 0; i < placeholder && row < 0; ++i) {
        if (!IsNoFallbackModel(rowModels[i])) {
            row = i;
        }
    }
    m_nModelRow = row < 0 ? placeholder : row;
    m_ctrlModel.SetCurSel(m_nModelRow);
    // This is the entry of the card's model, not of the selected row; the two differ after a
    // fallback.
    m_nCurrentEntry = DialogEntryOfModel(m_image.GetModelNumber());
}

void CQLVCfgDLG::RestoreRow(int row) {
    m_nModelRow = row;
    m_ctrlModel.SetCurSel(row);
}

void CQLVCfgDLG::OnCbnDropdownModel() {
    UpdateData(TRUE);
    // "未設定" is a state, not a choice: it leaves the list the first time the list opens.
    if (m_nModelRow >= 0 && EntryOfRow(m_nModelRow) == kDialogEntryNoModel && m_rowEntries.size() > 1) {
        m_ctrlModel.DeleteString(static_cast<UINT>(m_nModelRow));
        m_rowEntries.erase(m_rowEntries.begin() + m_nModelRow);
        m_nModelRow = 0;
        UpdateData(FALSE);
    }
}

// Takes a pick into m_nModelRow at once, so EntryOfRow already answers for it when a button is
// clicked.
void CQLVCfgDLG::OnCbnSelchangeModel() {
    UpdateData(TRUE);
}

void CQLVCfgDLG::OnBnClickedOk() {
    const int before = m_nModelRow;
    UpdateData(TRUE);
    const int entry = EntryOfRow(m_nModelRow);
    if (entry == kDialogEntryNoModel) {
        MessageBox(J("設定が非対応の機種です。\nCorvaneが最新のバージョンかどうか確認してください。"),
                   J(kTitle), MB_OK);
        RestoreRow(before);
        return;
    }
    if (m_nModelRow != before) {
        const std::string text =
            std::string(DialogModelName(entry)) +
            "用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。";
        MessageBox(J(text.c_str()), J(kTitle), MB_OK);
        RestoreRow(before);
        return;
    }
    EndDialog(IDOK);
}

void CQLVCfgDLG::OnBnClickedModelChange() {
    const int before = EntryOfRow(m_nModelRow);
    UpdateData(TRUE);
    const int entry = EntryOfRow(m_nModelRow);
    // Nothing happens when the card's own model is still selected. A preselected fallback differs
    // from m_nCurrentEntry, so it can be opened without touching the list first.
    if ((entry == before && entry == m_nCurrentEntry) || entry == kDialogEntryNoModel) {
        return;
    }
    SwitchToFamilyOf(DialogModelNumberOfEntry(entry));
}
