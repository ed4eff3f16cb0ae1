// CQLFNCfgDLG: the buttons that work on the card through other dialogs (format, data delete,
// backup) and take the card's settings again afterwards, the standby schedule and person
// detection sub-dialogs, and the check boxes and the minutes edit that act at once.
#include "backup/backup_dlg.h"
#include "cardformat/dialog_model_table.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/core/job_codes.h"
#include "platform/ui/combo_box.h"
#include "playback/loaded_source.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/dct_reference.h"
#include "settings/dct_sel_dlg.h"
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/fn_cfg_items.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/rw_schedule_dlg.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"
#include "settings/sd_fmt_models.h"

#include <algorithm>
#include <cstdlib>

using namespace cfg_dlg_texts;
using namespace fn_items;

namespace {

// Runs the card-level jobs of the FN settings dialog and puts the dialog right again afterwards.
// Format and data delete hand the card to a sub-dialog and, on IDOK, go through TakeCardAgain,
// which closes the dialog or reloads the card and lets ReopenByFamily refill the controls or pass
// to another family. Backup and person detection can read the recording lists first and mark them
// loaded, after which TakeCardAgain closes instead of reloading. Schedule and detection edits go
// into working copies with change flags. A source removed during a sub-dialog ends this dialog
// with IDCANCEL.
constexpr BYTE kNoReference = 255;

} // namespace

void CQLFNCfgDLG::ShowUnsupportedModel() {
    Ask(kUnsupportedModel, kTitle, MB_OK);
}

void CQLFNCfgDLG::ShowRestrictedChoice() {
    Ask(kRestricted, kTitle, MB_OK);
}

bool CQLFNCfgDLG::ShowsRestrictedChoice() {
    // Asked of each list's rule for the choice it shows; a disabled list never refuses.
    return std::any_of(m_colourCombos.begin(), m_colourCombos.end(),
                       [](const CClrComboBox& combo) { return combo.ShowsMarkedChoice(); });
}

// Called after a format or data delete that ended with IDOK. deleteOnSave matters only on the last
// path, where the dialog stays open; both early exits drop it.
void CQLFNCfgDLG::TakeCardAgain(BYTE deleteOnSave) {
    // With its lists loaded the main window reads the card again itself.
    if (ListsLoaded()) {
        EndDialog(IDCANCEL);
        return;
    }
    // The reload must come before ReopenByFamily, which takes the model, the block and the
    // sub-blocks from m_pData.
    if (!m_pData->LoadCardFormat(m_pData->GetSourcePath(), true)) {
        // The card's settings are unknown now; editing the old copy could undo what was done.
        Ask("SDカードの設定を読み込めませんでした。\n記録設定を終了します。", kTitle, MB_OK);
        EndDialog(IDCANCEL);
        return;
    }
    ReopenByFamily(deleteOnSave);
}

void CQLFNCfgDLG::ReopenByFamily(BYTE deleteOnSave) {
    const int model = m_pData->GetModel();
    // A card that now holds a model of another family (or none) is edited by that family's dialog
    // (or the model chooser): this dialog's words would not fit its settings.
    if (CfgFamilyOfModel(model) != CfgFamily::fn) {
        SwitchToFamilyOf(model);
        return;
    }
    m_nModelNumber = model;
    m_image = m_pData->GetRawCard().GetPrimaryBlock();
    // The copies follow the card's count again, at least one.
    const std::vector<CFormatSubBlock>& cardSubs = m_pData->GetRawCard().GetPrimarySubBlocks();
    // A card that reports 0 sub-blocks still gets one blank copy here.
    m_subBlockCount = std::max<BYTE>(m_pData->GetRawCard().GetSubBlockCount(), 1);
    m_subBlocks.assign(m_subBlockCount, CFormatSubBlock());
    // Bounded by both sizes: with a count of 2 and one block on the card, the second copy stays as
    // constructed.
    for (std::size_t i = 0; i < cardSubs.size() && i < m_subBlocks.size(); ++i) {
        m_subBlocks[i] = cardSubs[i];
    }
    LoadControls();
    WriteControls();
    // Set after the controls are loaded, so the caller's value is the one that stands.
    m_deleteRecordingsOnSave = deleteOnSave;
}

void CQLFNCfgDLG::OnBnClickedSdFormat() {
    ReadControls();
    // A model picked in the list counts only once "機種変更を実行" has run, so the selection goes back to
    // the model that the controls stand for before the entry is looked at.
    RestoreModelSelection();
    const int entry = SelectedEntry();
    if (entry == kDialogEntryNoModel) {
        ShowUnsupportedModel();
        WriteControls();
        return;
    }
    if (!CheckCardPresent()) {
        return;
    }
    if (ShowsRestrictedChoice()) {
        ShowRestrictedChoice();
        return;
    }
    // The settings the format writes: the controls, on the card's generation and area table.
    CRawCardData& raw = m_pData->GetRawCard();
    // The area boundaries come from this block, the card's own, while the format ID and the
    // counters below come from m_image, the dialog's copy.
    const CFormatBlock& card = raw.GetPrimaryBlock();
    const FNSettingWords words = PackAll(m_loaded);
    // Built from an empty block, not from a copy of the card's, so whatever must survive the
    // format has to be set on it explicitly below.
    CFormatBlock image;
    image.SetFormatId(m_image.GetFormatId());
    image.SetRecordCounters(m_image.GetNormalCounter(), m_image.GetEventCounter(), m_image.GetLogCounter());
    image.SetModel(m_pData->GetModel());
    image.SetAreaLayout(card.GetValue(FormatField::normalAreaStart),
                        card.GetValue(FormatField::eventAreaStart), card.GetValue(FormatField::logAreaEnd),
                        raw.GetSubBlockCount(), raw.GetCopyCount());
    // The format lays the card out for its model, with the model's own number of sub-blocks: the
    // block must name the sub-blocks that the format writes, or the card would be refused.
    BYTE subBlocks = m_subBlockCount;
    // No table row, or a row with a negative count, leaves the dialog's own count. With
    // m_subBlockCount 1, a row of 2 gives two sub-blocks and a row of -1 gives one.
    if (const std::optional<SdFormatModel> row = FindSdFormatModel(m_pData->GetModel());
        row && row->subBlocks >= 0) {
        subBlocks = static_cast<BYTE>(row->subBlocks);
    }
    std::vector<CFormatSubBlock> subs(subBlocks);
    ApplyToImage(image, subs, words, SendLimitMinutes(), true);
    // The angle detection mark and the time are set after ApplyToImage, so nothing it writes to
    // the block can replace them.
    image.SetSelfAdjustPresent(m_angleDetection != 0);
    image.SetLocalTime(m_setDateTime != 0, TimeToStore());

    CSDFmtDLG format(m_roots);
    format.m_strDrivePath = m_pData->GetSourcePath();
    format.m_target.block = image;
    format.m_nModelNumber = image.GetModelNumber();
    format.m_bCallerSettings = 1;
    format.m_nCardState = 1;
    // The count must equal the size of subs, which is assigned next; both come from subBlocks.
    format.AllocSubBlocks(subBlocks);
    format.m_target.subBlocks = subs;
    format.CopySettingsFromCard(*m_pData);
    format.m_hOwnerWindow = m_hOwnerWindow;
    // The counters are handed over only when the recording lists are loaded; otherwise the format
    // dialog gets none from here.
    if (ListsLoaded()) {
        DWORD normal = 0;
        DWORD event = 0;
        DWORD log = 0;
        raw.GetRecordCounters(normal, event, log);
        format.SetRecordCounters(normal, event, log);
    }
    const INT_PTR result = format.DoModal();
    // Results other than these two, such as a cancel, leave the dialog open with its edits.
    if (result == IDOK) {
        TakeCardAgain(1);
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
}

void CQLFNCfgDLG::OnBnClickedDataDelete() {
    if (!CheckCardPresent()) {
        return;
    }
    if (SelectedEntry() == kDialogEntryNoModel) {
        ShowUnsupportedModel();
        return;
    }
    if (ShowsRestrictedChoice()) {
        ShowRestrictedChoice();
        return;
    }
    CSDDataDelDLG erase(m_roots);
    erase.m_pData = m_pData;
    erase.m_bListsLoaded = m_bListsLoaded;
    erase.m_nFamily = kFamilyRaw;
    // The cast is not checked at run time: m_pCallerB has to hold a CCardReader or null. Person
    // detection relies on the same rule.
    erase.m_pListReader = static_cast<CCardReader*>(m_pCallerB);
    erase.m_nModelNumber = ControlModelNumber();
    erase.m_nSubBlocks = m_pData->GetRawCard().GetSubBlockCount();
    const INT_PTR result = erase.DoModal();
    if (result == IDOK) {
        // Passes on what the delete dialog reports in m_bWiped, where the format passes a fixed 1.
        TakeCardAgain(erase.m_bWiped);
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
}

void CQLFNCfgDLG::OnBnClickedBackup() {
    if (!CheckCardPresent()) {
        return;
    }
    if (SelectedEntry() == kDialogEntryNoModel) {
        ShowUnsupportedModel();
        return;
    }
    // A backup needs the recording lists, so they are read first if that has not happened yet. An
    // aborted read closes the dialog; another failure only returns, with the lists still unmarked,
    // so the next click tries the read again.
    if (!ListsLoaded()) {
        const INT_PTR read = RunListReadJob();
        if (read == kResultAborted) {
            EndDialog(IDCANCEL);
            return;
        }
        if (read != IDOK) {
            return;
        }
        m_nModelNumber = m_pData->GetModel();
        SetListsLoaded();
    }
    // Copied before the call because RunBackupDialog can change m_strDataPath even when the backup
    // does not finish.
    const CString folder = m_strDataPath;
    const INT_PTR result = RunBackupDialog(m_nModelNumber);
    if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    } else if (result != IDOK) {
        // Only a finished backup moves the data folder.
        m_strDataPath = folder;
    }
}

void CQLFNCfgDLG::OnBnClickedStandbySchedule() {
    CRWScheduleDLG schedule;
    // The sub-dialog starts from the working copy, so hours accepted earlier but not yet saved
    // show up again. m_schedule stays untouched as the state to compare with.
    schedule.SetSchedule(m_workSchedule.data());
    const INT_PTR result = schedule.DoModal();
    if (result == IDOK) {
        m_workSchedule = schedule.GetSchedule();
        if (m_workSchedule != m_schedule) {
            m_scheduleChanged = 1;
        }
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
}

// Works in three stages: get the recording lists if the user agrees, settle on a reference
// recording, then run the detection dialog with it. Without a recording the dialog still opens,
// with listType left at kNoReference.
void CQLFNCfgDLG::OnBnClickedPersonDetection() {
    auto* reader = static_cast<CCardReader*>(m_pCallerB);
    CPlayData* whole = m_pData != nullptr ? m_pData->GetReferencePictureData() : nullptr;
    std::unique_ptr<IDctReferenceSource> source =
        whole != nullptr ? MakePlayDataReferenceSource(*whole, reader) : nullptr;
    // True only when the lists were read during this click; it decides whether the "no recordings"
    // message below is due.
    bool readLists = false;
    if (!ListsLoaded()) {
        const int answer =
            Ask("検知エリア設定のためにこのSDカードの映像を読み込みます。\nよろしいですか？(「いいえ」を選"
                "択すると「検知エリア設定」が\n利用できませんが人検知設定へ進みます。)",
                "人検知設定", MB_YESNOCANCEL);
        if (answer == IDCANCEL) {
            return;
        }
        // "No", or "Yes" without a source, goes on without lists.
        if (answer == IDYES && source != nullptr) {
            const INT_PTR read = source->ReadRecordingLists();
            if (read == kResultAborted) {
                EndDialog(IDCANCEL);
                return;
            }
            // A read that did not complete leaves no lists to choose from.
            if (read != IDOK) {
                return;
            }
            SetListsLoaded();
            readLists = true;
        }
    }

    BYTE listType = kNoReference;
    WORD index = 0;
    WORD frame = 0;
    // A flag of 1 means a reference is already settled, so the chooser is skipped. The code below
    // sets it after the first successful choice.
    if (m_launchFlag == 1) {
        listType = m_referenceListType;
        index = m_referenceIndex;
        frame = m_frameIndex;
    } else if (m_pData != nullptr && source != nullptr &&
               (m_pData->GetNormalCount() != 0 || m_pData->GetEventCount() != 0)) {
        CDctSelDLG chooser;
        chooser.m_pData = m_pData;
        const INT_PTR chosen = chooser.DoModal();
        if (chosen != IDOK) {
            if (chosen == kResultAborted || chosen == kResultSourceRemoved) {
                EndDialog(IDCANCEL);
            }
            return;
        }
        const INT_PTR opened =
            source->ReadRecording(chooser.m_nListType, static_cast<WORD>(chooser.m_nIndex));
        if (opened != IDOK) {
            if (opened == kResultAborted) {
                EndDialog(IDCANCEL);
            }
            return;
        }
        listType = chooser.m_nListType;
        index = static_cast<WORD>(chooser.m_nIndex);
        // Remembered only after the recording was read, so a failed read leaves no reference
        // behind and the next click asks again.
        m_referenceListType = listType;
        m_referenceIndex = index;
        m_launchFlag = 1;
    } else if (readLists) {
        Ask("SDカードに映像データがありませんでした。\n「検知エリア設定」が利用できませんが人検知設定へ進みま"
            "す。",
            "人検知設定", MB_OK);
    }

    CDctCfgDLG detection;
    // The last argument is 1 when the sub camera is switched off, since selection 0 of that list
    // means enabled.
    detection.SetSource(m_pData, reader, listType, index, frame, &m_bListsLoaded,
                        static_cast<BYTE>(Sel(kSubCamera) == 1 ? 1 : 0));
    DctDetectionValues values = m_workDetectionValues;
    // The height lives in a WORD owned by the caller, not in the working values; without a caller
    // it starts at 0.
    auto* height = static_cast<WORD*>(m_pCallerA);
    values.height = height != nullptr ? *height : 0;
    detection.SetDetectionValues(values);
    const INT_PTR result = detection.DoModal();
    if (result == IDOK) {
        const BYTE cameraBefore = m_workDetectionValues.v1;
        detection.GetDetectionValues(values);
        if (height != nullptr) {
            *height = values.height;
        }
        // The new height went to the caller above, and the working values keep the height they
        // had.
        values.height = m_workDetectionValues.height;
        m_workDetectionValues = values;
        if (DetectionValuesChanged()) {
            m_personDetectionChanged = 1;
        }
        // v1 is 1 when the sub camera's picture goes out, so the output radio buttons have to
        // follow a change of it.
        if (values.v1 != cameraBefore) {
            SetOutputCamera(values.v1 == 1);
        }
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
    // Runs after a cancel as well as after IDOK, because the dialog may end on another recording
    // than it began with. The two caller pointers are optional.
    if (listType != kNoReference) {
        m_endedRecordIndex = detection.GetReferenceIndex();
        if (m_pEndedRecordIndex != nullptr) {
            *m_pEndedRecordIndex = m_endedRecordIndex;
        }
        if (m_pEndedRecordListType != nullptr) {
            *m_pEndedRecordListType = detection.GetReferenceListType();
        }
        if (ILoadedRecordings::IsRawRecording(listType) && m_pData != nullptr) {
            m_pData->ReleasePictures();
        }
    }
}

void CQLFNCfgDLG::OnBnClickedSetDateTime() {
    ReadControls();
    RestoreModelSelection();
    EnableAll({kIdcDate, kIdcTime}, m_setDateTime != 0);
    WriteControls();
}

// The range is 1 to 9 normally and 1 to 13 when extended, and the three positions move by 4 with
// it: 5 becomes 9 and goes back to 5. When the range shrinks, extended positions 1 to 4 have no
// counterpart and become 1.
void CQLFNCfgDLG::OnBnClickedExtendedSensitivity() {
    ReadControls();
    RestoreModelSelection();
    const bool extended = m_extendedRange != 0;
    for (int id : {kStart, kBraking, kSharpTurn}) {
        int& position = m_slider[id];
        position = extended ? position + 4 : (position > 4 ? position - 4 : 1);
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(id))) {
            // Set before WriteControls, because a trackbar clamps a position outside its range: 13
            // would end at 9 on the old one. Redrawing waits for the Invalidate calls below.
            slider->SetRange(1, extended ? 13 : 9, FALSE);
        }
    }
    MoveRangeSliders(extended);
    WriteControls();
    for (int id : {kStart, kBraking, kSharpTurn}) {
        if (CWnd* slider = GetDlgItem(id)) {
            slider->Invalidate();
        }
    }
    SetSliderTexts();
}

void CQLFNCfgDLG::OnEnChangeSendLimitMinutes() {
    CString text;
    GetDlgItemText(kIdcMinutes, text);
    // Text that is empty or not a number counts as 0 and is left alone. Should setting "60" raise
    // this change again, the second pass stops here, as 60 is not above the limit.
    if (std::strtol(text.GetString(), nullptr, 10) > 60) {
        SetDlgItemText(kIdcMinutes, "60");
        m_ctrlMinutesSpin.SetPos(60);
    }
}

void CQLFNCfgDLG::OnBnClickedHalfWidthId() {
    ReadControls();
    RestoreModelSelection();
    m_ctrlCardId.SetAsciiOnly(m_halfWidthId != 0 ? TRUE : FALSE);
    CString text;
    GetDlgItemText(kIdcCardId, text);
    // Switching the box either way clears the ID. m_cardId is emptied too, or WriteControls would
    // put the old text back.
    if (!text.IsEmpty()) {
        SetDlgItemText(kIdcCardId, "");
        m_cardId.Empty();
    }
    WriteControls();
}
