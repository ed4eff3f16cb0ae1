// CQLCfgDLG: the buttons that work on the card through other dialogs (format, data delete,
// backup) and the model change.
#include "backup/backup_dlg.h"
#include "cardformat/dialog_model_table.h"
#include "loading/raw_card_data.h"
#include "platform/core/job_codes.h"
#include "platform/ui/combo_box.h"
#include "playback/loaded_source.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/ql_cfg_dlg.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"

using namespace cfg_dlg_texts;

namespace {

// Families whose dialog takes over once the card holds one of their models.
bool IsOtherFamilyDialog(CfgFamily family) {
    // A chooser or olderGroup model, like a firstCard one, does not bring up another dialog here,
    // so TakeCardAgain reloads this dialog in place for it.
    return family != CfgFamily::firstCard && family != CfgFamily::chooser && family != CfgFamily::olderGroup;
}

} // namespace

// Gets the members in step with the controls before a button acts. The model combo is then set
// back to the selection it had before the read, so a model that was picked but not confirmed with
// the model change button does not count. The read has to come first, because it stores the
// selection that the restore goes back to.
bool CQLCfgDLG::ReadyForButton(bool onCard, bool cardFirst) {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    if (onCard && cardFirst && !CheckCardPresent()) {
        return false;
    }
    if (SelectedEntry() == kDialogEntryNoModel) {
        ShowUnsupportedModel();
        return false;
    }
    // With cardFirst the card was already looked for above, so it is not checked a second time.
    return !onCard || cardFirst || CheckCardPresent();
}

// Runs after the card's content has changed, so nothing loaded earlier may be kept: either the
// dialog ends, another family's dialog takes over, or block and controls are loaded anew.
void CQLCfgDLG::TakeCardAgain(bool reloaded, BYTE deleteOnSave) {
    if (!reloaded) {
        // The card's block is unknown now; editing an old copy of it could undo what was done.
        Ask("SDカードの設定を読み込めませんでした。\n記録設定を終了します。", kTitle, MB_OK);
        EndDialog(IDCANCEL);
        return;
    }
    const int model = m_pData->GetModel();
    if (IsOtherFamilyDialog(CfgFamilyOfModel(model))) {
        SwitchToFamilyOf(model);
        return;
    }
    if (IsCfgFamilyModel(model)) {
        m_nModelNumber = model;
    }
    // The image must be replaced before LoadControls, which fills the controls and the values for
    // change detection from it.
    m_image = m_pData->GetRawCard().GetPrimaryBlock();
    LoadControls();
    // A non-zero value makes the next save advance the format id and counters in WriteFormatBlock,
    // and write the areas as the controls lay them out instead of keeping the card's.
    m_bDeleteOnSave = deleteOnSave;
}

void CQLCfgDLG::OnBnClickedFormat() {
    if (!ReadyForButton(true, false)) {
        return;
    }
    const int entry = SelectedEntry();
    // The settings the format writes: the controls, on the card's generation and area table.
    CRawCardData& raw = m_pData->GetRawCard();
    const CFormatBlock& card = raw.GetPrimaryBlock();
    DWORD word1 = 0;
    DWORD word2 = 0;
    WORD sensitivity = 0;
    PackFor(entry, word1, word2, sensitivity);
    CFormatBlock image;
    // Format id and counters come from the dialog's own image, while the area table below comes
    // from the card's primary block.
    image.SetFormatId(m_image.GetFormatId());
    image.SetRecordCounters(m_image.GetNormalCounter(), m_image.GetEventCounter(), m_image.GetLogCounter());
    image.SetModel(m_pData->GetModel());
    image.SetAreaLayout(card.GetValue(FormatField::normalAreaStart),
                        card.GetValue(FormatField::eventAreaStart), card.GetValue(FormatField::logAreaEnd),
                        raw.GetSubBlockCount(), raw.GetCopyCount());
    image.ApplyCfgDialogValues(word1, word2, sensitivity, m_controls.customPulseCount, m_controls.cardId,
                               m_controls.password, entry, m_controls.aux ? 1 : 0);
    image.SetSelfAdjustPresent(m_controls.angleDetection);
    image.SetLocalTime(m_bDateTimeCheck != FALSE, TimeToStore());

    CSDFmtDLG format(m_roots);
    format.m_strDrivePath = m_pData->GetSourcePath();
    format.m_target.block = image;
    format.m_bCallerSettings = 1;
    format.m_nCardState = 1;
    format.m_nModelNumber = image.GetModelNumber();
    format.AllocSubBlocks(static_cast<BYTE>(image.GetValue(FormatField::subBlockCount)));
    format.CopySettingsFromCard(*m_pData);
    if (m_bListsLoaded != 0) {
        DWORD normal = 0;
        DWORD event = 0;
        DWORD log = 0;
        raw.GetRecordCounters(normal, event, log);
        format.SetRecordCounters(normal, event, log);
    }
    format.m_hOwnerWindow = m_hOwnerWindow;
    const INT_PTR result = format.DoModal();
    // Any result other than these two leaves the dialog open with its edits as they are.
    if (result == IDOK) {
        TakeCardAgain(m_pData->LoadCardFormat(m_pData->GetSourcePath(), true), 1);
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
}

void CQLCfgDLG::OnBnClickedDeleteData() {
    if (!ReadyForButton(true, true)) {
        return;
    }
    CSDDataDelDLG erase(m_roots);
    erase.m_pData = m_pData;
    erase.m_bListsLoaded = m_bListsLoaded;
    erase.m_nFamily = 0x10;
    // The cast is not checked at run time: m_pCallerB has to be null or point to a CCardReader.
    erase.m_pListReader = static_cast<CCardReader*>(m_pCallerB);
    erase.m_nModelNumber = ControlModelNumber();
    erase.m_nSubBlocks = m_pData->GetRawCard().GetSubBlockCount();
    const INT_PTR result = erase.DoModal();
    if (result == IDOK) {
        TakeCardAgain(m_pData->LoadCardFormat(m_pData->GetSourcePath(), true), erase.m_bWiped);
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
}

void CQLCfgDLG::OnBnClickedBackup() {
    if (!ReadyForButton(true, true)) {
        return;
    }
    // EnsureCardLists would return at once for loaded lists; the outer test limits the model
    // update to the case where the list job has just run.
    if (m_bListsLoaded == 0) {
        if (!EnsureCardLists()) {
            return;
        }
        m_nModelNumber = m_pData->GetModel();
    }
    const CString folder = m_strDataPath;
    const INT_PTR result = RunBackupDialog(m_pData->GetModel());
    if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    } else if (result != IDOK) {
        // Only a finished backup moves the data folder.
        m_strDataPath = folder;
    }
}

void CQLCfgDLG::OnBnClickedModelChange() {
    // Must be taken before the controls are read, since the read replaces the selection that
    // SelectedEntry works from.
    const int oldEntry = SelectedEntry();
    ReadControlsKeepingModel();
    const int newEntry = SelectedEntry();
    if (newEntry == oldEntry) {
        ShowControls();
        return;
    }
    const int newModel = DialogModelNumberOfEntry(newEntry);
    if (newEntry == kDialogEntryNoModel) {
        ShowUnsupportedModel();
        RestoreModelSelection();
        return;
    }
    if (!IsCfgFamilyModel(newModel)) {
        // The other family's dialog starts from the card's settings: edits made here would be
        // lost without a word.
        if (!IsUnchanged(false) && Ask(kUnsavedChanges, kTitle, MB_YESNO) != IDYES) {
            RestoreModelSelection();
            ShowControls();
            return;
        }
        SwitchToFamilyOf(newModel);
        return;
    }
    // m_nShownModel is still the old model here, which the change needs as its starting point, so
    // it is updated only afterwards.
    ChangeCfgModel(m_controls, m_nShownModel, newModel, m_parking);
    m_nShownModel = newModel;
    // From here on RestoreModelSelection goes back to the new model, not the old one.
    m_nPrevModelSel = m_nModelSel;
    ShowControls();
    // Reads the controls back, so that the members match what the new layout shows.
    ReadControls();
}
