// CQLFNCfgDLG: "SDカードへ保存" and "キャンセル": the checks of the edited values, the questions,
// whether the card's recordings must be wiped (with the backup offered first), the zero fill of
// the extra recording area, the format block with its mirror and every sub-block copy, and the
// side files of the card's config folder.
#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "cardformat/dialog_model_table.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "playback/loaded_source.h"
#include "settings/cfg_side_files.h"
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/fn_cfg_items.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/sd_fmt_dlg.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using namespace cfg_dlg_texts;
using namespace fn_items;

namespace {

constexpr int kJobZeroFill = 21;

int ModelOfFNEntry(int entry) {
    return CQLFNCfgDLG::IsFNEntry(entry) ? DialogModelNumberOfEntry(entry) : -1;
}

// The recording method, the history settings and the communication unit decide the card's areas.
bool LayoutWordsChanged(const FNSettingWords& now, const FNSettingWords& loaded) {
    return (now.w[0] & 0x3) != (loaded.w[0] & 0x3) || (now.w[4] & 0x70) != (loaded.w[4] & 0x70) ||
           (now.w[2] & 0x1) != (loaded.w[2] & 0x1);
}

} // namespace

bool CQLFNCfgDLG::DetectionValuesChanged() const {
    const DctDetectionValues& a = m_workDetectionValues;
    const DctDetectionValues& b = m_detectionValues;
    // Every value the card keeps counts, the driver detection (v3) among them.
    return a.v1 != b.v1 || a.v2 != b.v2 || a.v3 != b.v3 || a.v4 != b.v4 || a.v5 != b.v5 || a.v6 != b.v6 ||
           a.v7 != b.v7 || a.v8 != b.v8 || a.v9 != b.v9 || a.v10 != b.v10 || a.v11 != b.v11 ||
           a.v12 != b.v12 || a.v13 != b.v13 || a.v14 != b.v14 || a.v15 != b.v15;
}

bool CQLFNCfgDLG::IsUnchanged(const FNSettingWords& words, WORD minutes, CTime time, bool withPassword,
                              bool withExtendedRange) const {
    return words.w == m_loaded.w && m_cardId == m_loadedCardId && SelectedEntry() == m_loadedModelEntry &&
           m_setDateTime == m_loadedSetDateTime && time.GetTime() == m_loadedTime.GetTime() &&
           m_angleDetection == m_loadedAngleDetection && words.sensitivity == m_loaded.sensitivity &&
           (!withPassword || m_password == m_loadedPassword) && minutes == m_loadedSendLimitMinutes &&
           (!withExtendedRange || m_extendedRange == m_loadedExtendedSensitivity) &&
           words.gyro == m_loaded.gyro && words.voltage == m_loaded.voltage &&
           m_personDetectionChanged == 0 && m_scheduleChanged == 0;
}

void CQLFNCfgDLG::OnBnClickedSaveToCard() {
    ReadControls();
    const int entry = SelectedEntry();
    if (entry == kDialogEntryNoModel) {
        ShowUnsupportedModel();
        RestoreModelSelection();
        WriteControls();
        return;
    }
    if (Sel(kModel) != m_prevModelSel) {
        const char* name = DialogModelName(entry);
        const std::string text =
            std::string(name != nullptr ? name : "") +
            "用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。";
        Ask(text.c_str(), kTitle, MB_OK);
        RestoreModelSelection();
        WriteControls();
        return;
    }
    if (ShowsRestrictedChoice()) {
        ShowRestrictedChoice();
        return;
    }
    const FNSettingWords words = PackAll(m_loaded);
    const WORD minutes = SendLimitMinutes();
    const CTime time = TimeToStore();
    const bool unchanged = IsUnchanged(words, minutes, time, true, true);
    if (unchanged && !CardCopiesToMend()) {
        EndDialog(IDOK);
        return;
    }
    if (!ConfirmPassword(m_password, m_loadedPassword)) {
        return;
    }
    if (m_cardId.GetLength() > 24) {
        Ask("SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。", "エラー", MB_OK);
        return;
    }
    if (Ask("設定変更します。\nSDカードに保存しますか？", kTitle, MB_YESNO) != IDYES) {
        return;
    }
    if (unchanged) {
        // Nothing edited on a card opened on one copy of its settings: both copies are written as
        // the dialog took them, the recordings and the side files as they are.
        // The dialog keeps at least one sub-block; the card's block names its own count.
        const std::size_t count =
            std::min<std::size_t>(m_image.GetValue(FormatField::subBlockCount), m_subBlocks.size());
        if (WriteSettings(m_image, std::vector<CFormatSubBlock>(m_subBlocks.begin(),
                                                                m_subBlocks.begin() +
                                                                    static_cast<std::ptrdiff_t>(count)))) {
            EndDialog(IDOK);
        }
        return;
    }
    const bool blockChanged = words.w != m_loaded.w || m_cardId != m_loadedCardId ||
                              entry != m_loadedModelEntry || words.sensitivity != m_loaded.sensitivity ||
                              m_password != m_loadedPassword || minutes != m_loadedSendLimitMinutes ||
                              words.gyro != m_loaded.gyro || words.voltage != m_loaded.voltage ||
                              m_personDetectionChanged != 0 || m_scheduleChanged != 0;
    // The block the save writes, applied once: as the controls lay it out, and with the card's
    // recording areas kept (and the extra areas the settings select beside them) where the
    // recordings stay. The values go onto copies: a save that stops leaves the dialog's image as
    // loaded, so that the next one advances the generation once and wipes the range the card
    // still has.
    CFormatBlock applied = m_image;
    std::vector<CFormatSubBlock> subs = m_subBlocks;
    ApplyToImage(applied, subs, words, minutes, false);
    CFormatBlock keptAreas = applied;
    const bool areasMove =
        blockChanged && !keptAreas.KeepRecordingAreasOf(m_image, applied.GetRecordingMode());
    if (!DecideWipe(words, areasMove)) {
        return;
    }
    if (blockChanged) {
        // areasMove counts here as well: a card without newer recordings is not wiped, yet its
        // areas still move.
        const bool keepAreas = m_deleteRecordingsOnSave == 0 && IsFNEntry(m_loadedModelEntry) &&
                               !LayoutWordsChanged(words, m_loaded) && !areasMove;
        if (!WriteSettings(keepAreas ? keptAreas : applied, std::move(subs))) {
            return;
        }
        // The card holds these settings now: a save repeated after a side file failed writes the
        // side files alone, without wiping the recordings or advancing the generation again.
        m_loaded = words;
        m_loadedCardId = m_cardId;
        m_loadedPassword = m_password;
        m_loadedModelEntry = entry;
        m_loadedSendLimitMinutes = minutes;
        m_schedule = m_workSchedule;
        m_detectionValues = m_workDetectionValues;
        m_scheduleChanged = 0;
        m_personDetectionChanged = 0;
        m_deleteRecordingsOnSave = 0;
    }
    if (!WriteSideFiles(time)) {
        return;
    }
    if (const int model = ModelOfFNEntry(entry); model != -1) {
        m_nModelNumber = model;
    }
    EndDialog(IDOK);
}

bool CQLFNCfgDLG::DecideWipe(const FNSettingWords& words, bool areasMove) {
    if (m_pData == nullptr) {
        return true;
    }
    const int newer = NewerRecordingsOnCard();
    if (newer != 1) {
        // A card that could not be looked at stops the save (the user was told why).
        return newer == 0;
    }
    // Areas that must move take the recordings in them along, as a change of the layout does.
    const bool recordingChanged = LayoutWordsChanged(words, m_loaded) || areasMove;
    // The recordings of a card without a model (or of another family) no longer match either;
    // they go only when the user says so.
    if (!recordingChanged && IsFNEntry(m_loadedModelEntry)) {
        return true;
    }
    const bool answered = ConfirmGivingRecordingsUp();
    if (ListsLoaded()) {
        // The lists read for the backup are the caller's too.
        SetListsLoaded();
    }
    if (!answered) {
        return false;
    }
    m_deleteRecordingsOnSave = 1;
    return true;
}

void CQLFNCfgDLG::ApplyToImage(CFormatBlock& image, std::vector<CFormatSubBlock>& subs,
                               const FNSettingWords& words, WORD minutes, bool freshImage) const {
    const std::array<DWORD, 6>& w = words.w;
    const int entry = SelectedEntry();
    image.ApplyFNDialogValues(w[0], w[1], w[2], w[4], w[5], words.sensitivity, words.gyro,
                              m_reservedOptionByte, m_cardId, m_password, entry,
                              static_cast<BYTE>(subs.size()));
    const int sendLimit = Sel(kSendLimit);
    if (sendLimit == 1 && Sel(kUnit) != 0) {
        image.SetByte(FormatField::option285, 2);
        image.SetWord(FormatField::option286, minutes);
    } else {
        // The other two choices are kept in the same byte: 0 sends nothing after ACC-OFF, 7
        // without a limit. A choice left as loaded keeps the card's own byte.
        const DWORD before = m_loaded.w[5] & 0x7;
        const DWORD now = w[5] & 0x7;
        if (freshImage || now != before) {
            image.SetByte(FormatField::option285, now == 6 ? 7 : 0);
        }
    }
    image.ApplyFlagAndValueWord(words.voltage);
    if (freshImage || m_scheduleChanged != 0) {
        image.SetBytes(FormatField::optionBlock370, m_workSchedule);
    }
    const DctDetectionValues& v = m_workDetectionValues;
    if (entry == kEntry63) {
        image.ApplyFNPackedOptions(
            v.v1, v.v2, v.v4, v.v3, v.v5, v.v6, v.v7, v.v8, v.v9, v.v10, v.v11, v.v12, v.v13,
            static_cast<std::uint64_t>(v.v14) | static_cast<std::uint64_t>(v.v15) << 32);
    }
    for (CFormatSubBlock& sub : subs) {
        sub.ApplyFNDialogValues(w[1], w[2], w[3], w[4]);
        if (entry == kEntry63) {
            sub.SetByte(SubBlockField::option339, v.v1 == 1 ? 1 : 0);
        }
        sub.UpdateChecksum();
    }
}

bool CQLFNCfgDLG::WriteSettings(CFormatBlock image, std::vector<CFormatSubBlock> subs) {
    CRawCardData& card = m_pData->GetRawCard();
    const DWORD primary = card.GetAreaFirstSector();
    const DWORD mirror = card.GetAreaLastSector();
    // The extra recording area as the card's layout stands before the save.
    const DWORD loadedFirst = m_image.GetValue(FormatField::areaFStart);
    const DWORD loadedLast = m_image.GetValue(FormatField::areaFEnd);
    CPhysicalDrive drive(m_roots);
    if (primary == 0 || mirror <= primary || !drive.Open(m_pData->GetSourcePath())) {
        TellCardNotOpened(drive.GetLastError());
        return false;
    }

    // The block and its sub-blocks go to the area's first sectors and their mirrors to its last: on
    // a card whose block sets are smaller (a block without sub-blocks), those sectors belong to the
    // recording and log areas, and nothing is written or wiped.
    if (!card.SettingsImageFits(image, subs.size(), 0, 0, drive.GetSectorCount())) {
        Ask(kAreasDoNotFit, kTitle, MB_OK);
        return false;
    }
    if (m_deleteRecordingsOnSave != 0) {
        image.AdvanceGeneration();
        DWORD first = loadedFirst;
        DWORD last = loadedLast;
        if (first == 0 && last == 0) {
            first = image.GetValue(FormatField::areaFStart);
            last = image.GetValue(FormatField::areaFEnd);
        }
        if (first != 0 && last != 0) {
            // The range must lie inside the recorder's area, clear of the management sets at both
            // of its ends; a range the card's block got wrong wipes nothing.
            const DWORD sets = (static_cast<DWORD>(card.GetCopyCount()) + 1) *
                               (static_cast<DWORD>(card.GetSubBlockCount()) + 1);
            if (first > last || first < primary + sets || last + sets > mirror) {
                Ask("SDカードの記録領域の情報が正しくないため、録画データを削除できません。\n"
                    "SDカードをフォーマットしてください。",
                    kTitle, MB_OK);
                return false;
            }
            drive.Close();
            CSDFmtDLG zeroFill(m_roots);
            zeroFill.m_strDrivePath = m_pData->GetSourcePath();
            zeroFill.m_nZeroFillFirst = first;
            zeroFill.m_nZeroFillLast = last;
            zeroFill.m_hOwnerWindow = m_hOwnerWindow;
            CComProgDLG progress;
            CProgressJobOwner<CSDFmtDLG> owner(zeroFill);
            progress.SetJobOwner(&owner);
            progress.SetJobType(kJobZeroFill);
            progress.m_strTitle = J("録画データ削除");
            progress.m_strMessage = J("データ削除中・・・");
            if (progress.DoModal() != IDOK) {
                return false;
            }
            if (!drive.Open(m_pData->GetSourcePath())) {
                TellCardNotOpened(drive.GetLastError());
                return false;
            }
        }
    }

    // The writer puts the copies on the card one after the other, so that a save stopped at any
    // point leaves one whole copy to open the card with.
    DWORD written = 0;
    const BYTE result = card.WriteCardSettings(drive, image, subs, {}, {}, &written);
    if (result != RAW_WRITE_DONE) {
        TellSettingsNotWritten(result, written);
        return false;
    }
    drive.Close();
    m_image = image;
    m_subBlocks = subs;
    return true;
}

bool CQLFNCfgDLG::WriteSideFiles(CTime time) {
    if (m_pData == nullptr) {
        return true;
    }
    CCfgSideFiles files(
        m_roots, m_pData->GetSourcePath(),
        [this](const char* text, const char* title, UINT type) { return Ask(text, title, type); });
    // The pulse file goes for every model of the family.
    return files.WriteLocalTime(m_setDateTime != 0, time) &&
           files.WriteAngleDetection(m_angleDetection != 0) && files.Remove("carpulsetype.ini");
}

void CQLFNCfgDLG::OnBnClickedCancel() {
    if (m_bReadOnly != 0) {
        EndDialog(IDCANCEL);
        return;
    }
    ReadControls();
    if (SelectedEntry() == kDialogEntryNoModel) {
        EndDialog(IDCANCEL);
        return;
    }
    const FNSettingWords words = PackAll(m_loaded);
    // The password counts too: a changed one would be lost without a word.
    if (IsUnchanged(words, SendLimitMinutes(), TimeToStore(), true, false)) {
        EndDialog(IDCANCEL);
        return;
    }
    if (Ask(kUnsavedChanges, kTitle, MB_YESNO) == IDYES) {
        EndDialog(IDCANCEL);
        return;
    }
    RestoreModelSelection();
    WriteControls();
}
