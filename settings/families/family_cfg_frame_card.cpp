// CFamilyCfgFrame: the model change with the hand-over to another family's dialog, and the card's
// format, data deletion and backup, with the dialog taken in line with the card afterwards.
#include "cardformat/dialog_model_table.h"
#include "loading/raw_card_data.h"
#include "platform/core/job_codes.h"
#include "playback/loaded_source.h"
#include "settings/families/family_cfg_frame.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"

#include <string>

using namespace cfg_dlg_texts;

// Serves four buttons of the settings dialog: model change, card format, data deletion and backup.
// A model change converts the settings in place or, for another family's model, ends in
// SwitchToFamilyOf. Format and deletion each run their own modal dialog; after IDOK the card is
// reloaded from the same source path and goes to TakeCardAgain, which refills this dialog or
// switches family. The format first turns the controls into blocks through BuildFormatSettings, so
// ReadControls must have run. A removed source closes the dialog with IDCANCEL.
void CFamilyCfgFrame::OnBnClickedChangeModel() {
    const int oldEntry = SelectedEntry();
    BeforeModelRead();
    ReadControls();
    const int newEntry = SelectedEntry();
    if (newEntry == kEntryNone) {
        // The list offers no model to change to.
        ShowUnsupportedModel();
        WriteControls();
        return;
    }
    if (newEntry == oldEntry) {
        WriteControls();
        return;
    }
    BeforeModelDispatch(oldEntry, newEntry);
    const int model = DialogModelNumberOfEntry(newEntry);
    if (CfgFamilyOfModel(model) == Family()) {
        // The dialog stays on the new model; the load snapshot stays the card's, so that Cancel
        // asks and the save writes for the new model.
        ConvertWithinFamily(oldEntry, newEntry);
        WriteControls();
        ReadControls();
        return;
    }
    SwitchToFamilyOf(model);
}

bool CFamilyCfgFrame::StaysForModel(int modelNumber) const {
    // Every family's dialog gives a card of another family's model to that family's dialog; a
    // card without a model, or of a model no dialog edits, stays here.
    const CfgFamily family = CfgFamilyOfModel(modelNumber);
    return family == Family() || family == CfgFamily::chooser || family == CfgFamily::olderGroup;
}

// Expects the card to be reloaded already. The model is tested first, because the reloaded card
// may carry one that another family edits, and this family's image and controls must then stay
// unfilled.
void CFamilyCfgFrame::TakeCardAgain(BYTE rewritten) {
    const int model = m_pData->GetModel();
    if (!StaysForModel(model)) {
        SwitchToFamilyOf(model);
        return;
    }
    TakeImageFromData();
    LoadControls();
    WriteControls();
    // Nonzero makes the next save that writes the block give the recordings up: WriteImage then
    // advances the format generation.
    m_bCardRewritten = rewritten;
}

// Returns false, after telling the user, with the output arguments untouched. modelInEffect is the
// list selection from before ReadControls; it separates a foreign model already in effect, which
// is refused as unsupported, from one picked but not yet changed to.
bool CFamilyCfgFrame::BuildFormatSettings(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks,
                                          std::vector<CFormatBlock>& extraImages,
                                          std::vector<CFormatSubBlock>& extraSubBlocks, int modelInEffect) {
    const int entry = SelectedEntry();
    if (entry == kEntryNone || (!IsFamilyEntry(entry) && m_nModelSel == modelInEffect)) {
        ShowUnsupportedModel();
        return false;
    }
    if (!IsFamilyEntry(entry)) {
        // Another family's model picked in the list but not changed to: the controls are this
        // family's and cannot stand for it.
        const char* name = DialogModelName(entry);
        const std::string text = std::string(name != nullptr ? name : "") + kChangeModelFirst;
        Ask(text.c_str(), kTitle, MB_OK);
        m_nModelSel = modelInEffect;
        WriteControls();
        return false;
    }
    if (!PackCurrentWords()) {
        ShowUnsupportedModel();
        return false;
    }
    const CRawCardData& raw = m_pData->GetRawCard();
    const CFormatBlock& card = raw.GetPrimaryBlock();
    // The format id and counters come from the working image, the model from the loaded source and
    // the area layout from the card's primary block, so all three must belong to the same card.
    image.SetFormatId(m_image.GetFormatId());
    image.SetRecordCounters(m_image.GetNormalCounter(), m_image.GetEventCounter(), m_image.GetLogCounter());
    image.SetModel(m_pData->GetModel());
    image.SetAreaLayout(card.GetUInt445(), card.GetUInt453(), card.GetUInt465(), raw.GetSubBlockCount(),
                        raw.GetCopyCount());
    // Starts from blank sub-blocks, as many as the working image has, which ApplyWords then fills;
    // the extra sets follow because they take the finished image as input.
    subBlocks.assign(m_subBlocks.size(), CFormatSubBlock());
    ApplyWords(image, subBlocks, true, true);
    ApplyExtraWords(image, true, extraImages, extraSubBlocks);
    image.SetSelfAdjustPresent(m_bAngleDetect != 0);
    image.SetLocalTime(m_bSetDateTime != 0, m_bSetDateTime != 0 ? TimeToStore() : CTime());
    return true;
}

void CFamilyCfgFrame::OnBnClickedFormatCard() {
    // Must be taken before ReadControls, which replaces m_nModelSel with the list's current
    // choice.
    const int modelInEffect = m_nModelSel;
    ReadControls();
    if (!CheckCardPresent()) {
        return;
    }
    CFormatBlock image;
    std::vector<CFormatSubBlock> subBlocks;
    std::vector<CFormatBlock> extraImages;
    std::vector<CFormatSubBlock> extraSubBlocks;
    if (!BuildFormatSettings(image, subBlocks, extraImages, extraSubBlocks, modelInEffect)) {
        return;
    }
    CRawCardData& raw = m_pData->GetRawCard();
    CSDFmtDLG format(m_roots);
    format.m_strDrivePath = m_pData->GetSourcePath();
    format.m_target.block = image;
    format.m_nModelNumber = image.GetModelNumber();
    format.m_nCardState = 1;
    format.m_bCallerSettings = 1;
    // Extra block sets are handed over only along with sub-blocks. Both counts pass through a
    // BYTE, so neither may exceed 255.
    if (!subBlocks.empty()) {
        format.AllocSubBlocks(static_cast<BYTE>(subBlocks.size()));
        format.m_target.subBlocks = subBlocks;
        if (!extraImages.empty()) {
            format.AllocUnitBlocks(static_cast<BYTE>(extraImages.size()));
            format.m_target.extraBlocks = extraImages;
            format.m_target.extraSubBlocks = extraSubBlocks;
        }
    }
    format.CopySettingsFromCard(*m_pData);
    format.m_hOwnerWindow = m_hOwnerWindow;
    if (m_bListsLoaded != 0) {
        DWORD normal = 0;
        DWORD event = 0;
        DWORD log = 0;
        raw.GetRecordCounters(normal, event, log);
        format.SetRecordCounters(normal, event, log);
    }
    const INT_PTR result = format.DoModal();
    if (result == IDOK) {
        // What was read before the format no longer describes the card, so it is loaded anew
        // before the dialog uses it. A result other than IDOK or a removed source leaves the
        // dialog as it was.
        if (!m_pData->LoadCardFormat(m_pData->GetSourcePath(), m_pData->IsSourceCard())) {
            EndAfterFailedReload();
            return;
        }
        TakeCardAgain(1);
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
}

void CFamilyCfgFrame::OnBnClickedDeleteData() {
    if (!CheckCardPresent()) {
        return;
    }
    CSDDataDelDLG erase(m_roots);
    erase.m_pData = m_pData;
    erase.m_nFamily = 0x10;
    erase.m_nModelNumber = ControlModelNumber();
    erase.m_nSubBlocks = m_pData->GetRawCard().GetSubBlockCount();
    erase.m_bListsLoaded = m_bListsLoaded;
    erase.m_pListReader = static_cast<CCardReader*>(m_pCallerB);
    const INT_PTR result = erase.DoModal();
    if (result == IDOK) {
        if (!m_pData->LoadCardFormat(m_pData->GetSourcePath(), m_pData->IsSourceCard())) {
            EndAfterFailedReload();
            return;
        }
        // Passes on what the deletion reported instead of a fixed 1, so a deletion that leaves
        // m_bWiped at 0 does not make the next save discard recordings.
        TakeCardAgain(erase.m_bWiped);
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
}

void CFamilyCfgFrame::OnBnClickedBackup() {
    if (!CheckCardPresent()) {
        return;
    }
    // The lists are read before the backup unless already loaded. Cancelling the read returns to
    // the dialog, while an abort closes it.
    if (m_bListsLoaded != 1) {
        const INT_PTR read = RunListReadJob();
        if (read == kResultCancelled) {
            return;
        }
        if (read == kResultAborted) {
            EndDialog(IDCANCEL);
            return;
        }
        m_bListsLoaded = 1;
        if (LaunchModelFollowsCard()) {
            m_nModelNumber = m_pData->GetModel();
        }
    }
    const CString folder = m_strDataPath;
    const INT_PTR result = RunBackupDialog(LaunchModelFollowsCard() ? m_nModelNumber : m_pData->GetModel());
    if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
    if (result != IDOK) {
        // Only a finished backup moves the data folder.
        m_strDataPath = folder;
    }
}
