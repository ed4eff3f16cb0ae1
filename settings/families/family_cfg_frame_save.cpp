// CFamilyCfgFrame: "SDカードへ保存": the checks of the edited values, the questions, whether the
// card's recordings are given up (with the backup offered first), the format block and its
// sub-blocks written to the management sectors, and the side files of the card's config folder.
#include "cardformat/dialog_model_table.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/core/status.h"
#include "playback/loaded_source.h"
#include "settings/cfg_side_files.h"
#include "settings/families/family_cfg_frame.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <optional>
#include <span>
#include <string>

using namespace cfg_dlg_texts;

void CFamilyCfgFrame::OnBnClickedSaveToCard() {
    const int kept = m_nModelSel;
    ReadControls();
    const int entry = SelectedEntry();
    if (entry == kEntryNone) {
        ShowUnsupportedModel();
        m_nModelSel = kept;
        WriteControls();
        return;
    }
    if (m_nModelSel != kept) {
        const char* name = DialogModelName(entry);
        const std::string text = std::string(name != nullptr ? name : "") + kChangeModelFirst;
        Ask(text.c_str(), kTitle, MB_OK);
        m_nModelSel = kept;
        WriteControls();
        ReadControls();
        return;
    }
    // A model of another family in effect (a card of it kept here): this family's words cannot
    // stand for it, and words left at zero would write a wrong block.
    if (!IsFamilyEntry(entry) || !PackCurrentWords()) {
        ShowUnsupportedModel();
        return;
    }
    const CTime time = TimeToStore();
    const bool unchanged = WordsAsLoaded() && m_strSdCardId == m_strSdCardIdSaved &&
                           (!HasPasswordField() || m_strPassword == m_strPasswordSaved) &&
                           entry == m_nEntrySaved && m_bSetDateTime == m_bSetDateTimeSaved &&
                           time == m_timeSaved && m_bAngleDetect == m_bAngleDetectSaved;
    if (unchanged && !CardCopiesToMend()) {
        EndDialog(IDOK);
        return;
    }
    if (HasPasswordField() && !ConfirmPassword(m_strPassword, m_strPasswordSaved)) {
        return;
    }
    // Bytes of the code-page-932 text: a double-byte character counts 2.
    if (m_strSdCardId.GetLength() > 24) {
        Ask("SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。", "エラー", MB_OK);
        return;
    }
    if (Ask("設定変更します。\nSDカードに保存しますか？", kTitle, MB_YESNO) != IDYES) {
        return;
    }
    if (unchanged) {
        // Nothing edited on a card opened on one copy of its settings: both copies of every set
        // are written as the dialog took them, the recordings and the side files as they are.
        const SavedImages asTaken{m_image, m_subBlocks, m_extraImages, m_extraSubBlocks};
        if (WriteImage(&asTaken)) {
            EndDialog(IDOK);
        }
        return;
    }
    const bool cardPartKept = CardPartAsLoaded() && m_strSdCardId == m_strSdCardIdSaved &&
                              (!HasPasswordField() || m_strPassword == m_strPasswordSaved) &&
                              entry == m_nEntrySaved;
    // A block whose areas cannot stay where the card has them (block sets of another size, say)
    // moves the recordings' areas as a change of the layout does.
    const bool layoutMoves = LayoutChanged();
    std::optional<SavedImages> keptAreas;
    if (!layoutMoves && !cardPartKept) {
        keptAreas = ImagesKeepingAreas();
    }
    const bool layoutChanged = layoutMoves || (!cardPartKept && !keptAreas);
    const bool otherFamily = SavedModelGivesRecordingsUp(m_nEntrySaved);
    if (!DecideDiscard(layoutChanged || otherFamily)) {
        return;
    }
    // A save that keeps the recordings writes the images built above; one that gives them up
    // builds its own.
    const bool discard = m_bCardRewritten != 0 || layoutChanged || otherFamily;
    if (!cardPartKept && !WriteImage(discard ? nullptr : &*keptAreas)) {
        return;
    }
    if (!WriteSideFiles(time)) {
        return;
    }
    EndDialog(IDOK);
}

bool CFamilyCfgFrame::DecideDiscard(bool discards) {
    const int newer = NewerRecordingsOnCard();
    if (newer != 1) {
        return newer == 0;
    }
    // A card of an unknown model: its recordings cannot follow the new settings either. Like every
    // other save that gives recordings up, it asks first and offers the backup.
    if (!discards && !(m_nEntrySaved == kEntryNone && GivesUpUnknownModelCard())) {
        return true;
    }
    if (!ConfirmGivingRecordingsUp()) {
        return false;
    }
    m_bCardRewritten = 1;
    return true;
}

std::optional<CFamilyCfgFrame::SavedImages> CFamilyCfgFrame::ImagesKeepingAreas() {
    SavedImages images{m_image, m_subBlocks, m_extraImages, m_extraSubBlocks};
    ApplyWords(images.image, images.subBlocks, false, false);
    // The recordings stay: so do the areas they lie in, also where the card's layout (the
    // recorder's own, say) is not the one these settings would compute.
    if (!images.image.KeepAreasOf(m_image)) {
        return std::nullopt;
    }
    ApplyExtraWords(images.image, false, images.extraImages, images.extraSubBlocks);
    for (std::size_t k = 0; k < images.extraImages.size() && k < m_extraImages.size(); ++k) {
        if (!images.extraImages[k].KeepAreasOf(m_extraImages[k])) {
            return std::nullopt;
        }
    }
    return images;
}

bool CFamilyCfgFrame::WriteImage(const SavedImages* kept) {
    CRawCardData& raw = m_pData->GetRawCard();
    CPhysicalDrive drive(m_roots);
    if (!drive.Open(m_pData->GetSourcePath())) {
        TellCardNotOpened(drive.GetLastError());
        return false;
    }
    // Applied to copies: the working copy takes the images once the card holds them, so that a
    // save repeated after a failure starts from the same images.
    SavedImages images;
    if (kept != nullptr) {
        images = *kept;
    } else {
        images.image = m_image;
        images.subBlocks = m_subBlocks;
        ApplyWords(images.image, images.subBlocks, true, false);
        if (m_bCardRewritten != 0) {
            // The new generation: the card's format id and counters, advanced, so that everything
            // recorded under the old settings no longer counts.
            raw.ScanFormatArea(m_pData->GetProgressWindow(), drive, 1);
            BYTE formatId = 0;
            DWORD counters[3] = {};
            m_pData->GetFormatCounters(formatId, counters[0], counters[1], counters[2]);
            images.image.SetRecordCounters(counters[0], counters[1], counters[2]);
            images.image.SetFormatId(formatId);
            images.image.AdvanceGeneration();
            if (!BeforeDiscardingWrite(images.image)) {
                return false;
            }
        }
        // The further block sets take the image's settings, format id and counters as just applied.
        images.extraImages = m_extraImages;
        images.extraSubBlocks = m_extraSubBlocks;
        ApplyExtraWords(images.image, false, images.extraImages, images.extraSubBlocks);
    }
    auto& [image, subBlocks, extraImages, extraSubBlocks] = images;
    // As many sub-blocks as the applied block names, each set where the card has room for it.
    const std::size_t count = image.GetValue(FormatField::subBlockCount);
    if (count > subBlocks.size() || !raw.SettingsImageFits(image, count, extraImages.size(),
                                                           extraSubBlocks.size(), drive.GetSectorCount())) {
        Ask(kAreasDoNotFit, kTitle, MB_OK);
        return false;
    }
    DWORD written = 0;
    const BYTE result =
        raw.WriteCardSettings(drive, image, std::span<const CFormatSubBlock>(subBlocks).first(count),
                              extraImages, extraSubBlocks, &written);
    if (result == RAW_WRITE_DONE) {
        m_image = image;
        m_subBlocks = subBlocks;
        m_extraImages = extraImages;
        m_extraSubBlocks = extraSubBlocks;
        return true;
    }
    TellSettingsNotWritten(result, written);
    return false;
}

bool CFamilyCfgFrame::WriteSideFiles(CTime time) {
    CCfgSideFiles files(
        m_roots, m_pData->GetSourcePath(),
        [this](const char* text, const char* title, UINT type) { return Ask(text, title, type); });
    return files.WriteLocalTime(m_bSetDateTime == 1, time) &&
           files.WriteAngleDetection(m_bAngleDetect == 1) && WriteFamilySideFiles(files);
}
