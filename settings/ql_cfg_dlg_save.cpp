// CQLCfgDLG: "SDカードへ保存": the checks of the edited values, the questions, whether the card's
// recordings must be wiped (with the backup offered first), the format block and its mirror, and
// the side files of the card's config folder.
#include "cardformat/dialog_model_table.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "playback/loaded_source.h"
#include "settings/cfg_side_files.h"
#include "settings/ql_cfg_dlg.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace cfg_dlg_texts;

namespace {

// The history-time and AUX bits of setting word 1, compared to decide a wipe.
DWORD HistoryAndAux(DWORD word1) {
    return (word1 >> 23) & 0x103;
}

// Entries of models outside this dialog's group (37, no model, among them): their recordings do
// not follow this group's settings.
bool IsOtherModelEntry(int entry) {
    return (entry >= 4 && entry <= 6) || (entry >= 12 && entry <= 16) || entry >= 19;
}

} // namespace

void CQLCfgDLG::OnBnClickedSaveToCard() {
    ReadControlsKeepingModel();
    const int entry = SelectedEntry();
    if (entry == kDialogEntryNoModel) {
        ShowUnsupportedModel();
        RestoreModelSelection();
        return;
    }
    if (m_nModelSel != m_nPrevModelSel) {
        const char* name = DialogModelName(entry);
        const std::string text = std::string(name != nullptr ? name : "") + kChangeModelFirst;
        Ask(text.c_str(), kTitle, MB_OK);
        RestoreModelSelection();
        return;
    }
    DWORD word1 = 0;
    DWORD word2 = 0;
    WORD sensitivity = 0;
    PackFor(entry, word1, word2, sensitivity);
    const CTime time = TimeToStore();
    const bool unchanged = IsUnchanged(entry, word1, word2, sensitivity, time, true);
    if (unchanged && !CardCopiesToMend()) {
        EndDialog(IDOK);
        return;
    }

    // The password: cleared after a question, otherwise 1000..9999 and typed twice.
    const CString& password = m_controls.password;
    if (!ConfirmPassword(password, m_strLoadedPassword)) {
        return;
    }
    if (m_controls.cardId.GetLength() > 24) {
        Ask("SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。", "エラー", MB_OK);
        return;
    }
    if (Ask("設定変更します。\nSDカードに保存しますか？", kTitle, MB_YESNO) != IDYES) {
        return;
    }
    if (unchanged) {
        // Nothing edited on a card opened on one copy of its settings: both copies are written as
        // the dialog took them, the recordings and the side files as they are.
        if (WriteFormatBlock(m_image)) {
            EndDialog(IDOK);
        }
        return;
    }
    const bool blockChanged = word1 != m_nLoadedWord1 || word2 != m_nLoadedWord2 ||
                              m_controls.cardId != m_strLoadedCardId || password != m_strLoadedPassword ||
                              entry != m_nCardModelEntry || sensitivity != m_nLoadedSensitivity;
    // The block the save writes, applied once: as the controls lay it out, and with the card's
    // areas kept where the recordings stay.
    CFormatBlock applied = m_image;
    ApplyTo(applied, word1, word2, sensitivity);
    CFormatBlock keptAreas = applied;
    const bool areasMove = blockChanged && !keptAreas.KeepAreasOf(m_image);
    if (!DecideWipe(word1, areasMove)) {
        return;
    }
    // areasMove counts here as well: a card without newer recordings is not wiped, yet its areas
    // still move.
    const bool keepAreas = m_bDeleteOnSave == 0 && !IsOtherModelEntry(m_nCardModelEntry) &&
                           (word1 & 0x3) == (m_nLoadedWord1 & 0x3) &&
                           HistoryAndAux(word1) == HistoryAndAux(m_nLoadedWord1) && !areasMove;
    if (blockChanged && !WriteFormatBlock(keepAreas ? keptAreas : applied)) {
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

bool CQLCfgDLG::EnsureCardLists() {
    return m_bListsLoaded != 0 || RunListReadJob() == 1;
}

void CQLCfgDLG::ApplyTo(CFormatBlock& image, DWORD word1, DWORD word2, WORD sensitivity) const {
    image.ApplyCfgDialogValues(word1, word2, sensitivity, m_controls.customPulseCount, m_controls.cardId,
                               m_controls.password, SelectedEntry(), m_controls.aux ? 1 : 0);
}

bool CQLCfgDLG::DecideWipe(DWORD word1, bool areasMove) {
    if (m_pData == nullptr) {
        return true;
    }
    const int newer = NewerRecordingsOnCard();
    if (newer != 1) {
        return newer == 0;
    }
    // Areas that must move take the recordings in them along, as a change of the layout does.
    const bool recordingChanged = (word1 & 0x3) != (m_nLoadedWord1 & 0x3) ||
                                  HistoryAndAux(word1) != HistoryAndAux(m_nLoadedWord1) || areasMove;
    if (!recordingChanged && !IsOtherModelEntry(m_nCardModelEntry)) {
        return true;
    }
    if (!ConfirmGivingRecordingsUp()) {
        return false;
    }
    m_bDeleteOnSave = 1;
    return true;
}

bool CQLCfgDLG::WriteFormatBlock(const CFormatBlock& image) {
    m_image = image;
    CRawCardData& card = m_pData->GetRawCard();
    CPhysicalDrive drive(m_roots);
    if (!drive.Open(card.GetSourcePath()) || card.GetAreaFirstSector() == 0 ||
        card.GetAreaLastSector() == 0) {
        const SysStatus status = drive.GetLastError().status;
        if (status == SysStatus::DeviceAccessDenied || status == SysStatus::AccessDenied) {
            Ask(kNoRights, kTitle, MB_OK);
            return false;
        }
        Ask(kNoCard, kTitle, MB_OK);
        EndDialog(IDCANCEL);
        return false;
    }
    if (m_bDeleteOnSave != 0) {
        // The new generation: the card's format id and counters, advanced, so that everything
        // recorded under the old settings no longer counts.
        card.ScanFormatArea(0, drive, 1);
        BYTE formatId = 0;
        DWORD counters[3] = {};
        m_pData->GetFormatCounters(formatId, counters[0], counters[1], counters[2]);
        m_image.SetRecordCounters(counters[0], counters[1], counters[2]);
        m_image.SetFormatId(formatId);
        m_image.AdvanceGeneration();
    }
    // Through the card's writer, with the card's own sub-blocks: the checksum covers them, and the
    // mirror copy is on the card before the primary is touched, so that a save stopped at any point
    // leaves one whole copy, old or new, that the card check and the loader open the card with.
    const auto count = static_cast<std::size_t>(m_image.GetValue(FormatField::subBlockCount));
    const std::vector<CFormatSubBlock>& cardSubBlocks = card.GetPrimarySubBlocks();
    const std::span<const CFormatSubBlock> subBlocks =
        std::span<const CFormatSubBlock>(cardSubBlocks).first(std::min(count, cardSubBlocks.size()));
    // A block whose sets or areas the card's management area has no room for is not written: the
    // recorder would write its rings over the sets or off its partition.
    if (!card.SettingsImageFits(m_image, subBlocks.size(), 0, 0,
                                std::uint64_t{card.GetAreaLastSector()} + 1)) {
        Ask(kAreasDoNotFit, kTitle, MB_OK);
        return false;
    }
    const BYTE result = card.WriteCardSettings(drive, m_image, subBlocks);
    if (result == RAW_WRITE_PROTECTED) {
        ShowWriteProtected();
        return false;
    }
    // A write that failed may have left its sector half written: the card opens with its other
    // copy, and the dialog stays open so that saving again writes both.
    if (result != RAW_WRITE_DONE) {
        Ask(kCopiesPartlyWritten, kTitle, MB_OK);
        return false;
    }
    drive.Close();
    return true;
}

bool CQLCfgDLG::WriteSideFiles(CTime time) {
    CCfgSideFiles files(
        m_roots, m_pData != nullptr ? m_pData->GetSourcePath() : CString(),
        [this](const char* text, const char* title, UINT type) { return Ask(text, title, type); });
    if (!files.WriteLocalTime(m_bDateTimeCheck != FALSE, time) ||
        !files.WriteAngleDetection(m_controls.angleDetection)) {
        return false;
    }
    // VT-26 keeps the pulse file unless "2パルス/回転" is chosen.
    if (SelectedEntry() != 10 || m_controls[CfgCombo::pulse].sel == 1) {
        return files.Remove("carpulsetype.ini");
    }
    return true;
}
