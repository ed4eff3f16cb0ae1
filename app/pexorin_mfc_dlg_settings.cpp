// CPexorin_MFCDlg: the recording-settings command (button 8008, tool-menu item 371): which card's
// settings are edited, its password, whether the chosen model may edit them, the settings dialog
// of the model's family, and afterwards the window brought in line with what the dialog changed
// on the card (its model, its format, its recordings).
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/progress/job_table.h"
#include "cardformat/format_block.h"
#include "loading/physical_drive.h"
#include "platform/ui/prompt_service.h"
#include "playback/progress_job_setup.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/passwd_dlg.h"

#include <algorithm>
#include <array>
#include <exception>

using namespace mainwnd;

namespace {

// The format id and record counters of a card, to tell afterwards whether a dialog formatted it or
// deleted its recordings.
struct CardGeneration {
    BYTE formatId = 0;
    DWORD counters[3] = {};
    bool operator==(const CardGeneration& other) const {
        return formatId == other.formatId && counters[0] == other.counters[0] &&
               counters[1] == other.counters[1] && counters[2] == other.counters[2];
    }
};

// The generation the card's primary format block holds now; nothing when it cannot be read.
std::optional<CardGeneration> ReadCardGeneration(const CPlayData& data, const SystemRoots& roots) {
    const CRawCardData& raw = data.GetRawCard();
    CPhysicalDrive drive(roots);
    std::array<BYTE, kFormatBlockSize> sector{};
    CFormatBlock block;
    if (raw.GetAreaFirstSector() == 0 || !drive.Open(data.GetSourcePath()) ||
        !drive.ReadSector(sector, raw.GetAreaFirstSector()) || !block.Parse(sector)) {
        return std::nullopt;
    }
    CardGeneration generation;
    generation.formatId = block.GetFormatId();
    generation.counters[0] = block.GetNormalCounter();
    generation.counters[1] = block.GetEventCounter();
    generation.counters[2] = block.GetLogCounter();
    return generation;
}

// Whether the raw-layout card of the data set stands at another generation than before (a block
// that cannot be read counts as changed); false for any other source.
bool CardGenerationChanged(const CPlayData& data, const SystemRoots& roots, const CardGeneration& before) {
    if (data.GetFamily() != kFamilyRaw || !data.IsSourceCard()) {
        return false;
    }
    const std::optional<CardGeneration> now = ReadCardGeneration(data, roots);
    return !now || !(*now == before);
}

bool IsOlderGroup(int model) {
    return CfgFamilyOfModel(model) == CfgFamily::olderGroup;
}

} // namespace

// A card read that throws (a damaged card the readers did not foresee) ends the command with the
// message for a card that cannot be used, never the program.
void CPexorin_MFCDlg::OnBnClickedRecordingSettings() try {
    // Nothing plays while the settings are edited; a step that does not end has been reported, and
    // the card is left alone.
    if (!PausePlayback()) {
        return;
    }

    // The card whose settings are edited: the loaded card, the loaded folder (shown only), or a
    // card the user picks now.
    CSourceInfo source(m_roots);
    const bool folderOpen = m_data.HasRawContent() || m_data.HasFileContent();
    const bool copiesOpen = folderOpen && m_data.GetRawSourceKind() == CRawCardData::kCopySource;
    BYTE readOnly = 0;
    bool tookCardModel = false;
    if (m_data.IsSourceCard()) {
        source.path = m_data.GetSourcePath();
        source.family = m_data.GetFamily();
        source.kind =
            source.family == CSourceInfo::kFileFamily ? CSourceInfo::kFileLayout : CSourceInfo::kRawCard;
        source.cardFlag = 1;
    } else if (folderOpen && !copiesOpen) {
        readOnly = 1;
    } else {
        if (!PickSettingsCard(source)) {
            return;
        }
        CPasswdDLG password(m_roots);
        switch (password.ReadStoredPassword(source.path, source.family)) {
        case CPasswdDLG::kCardInvalid:
            ShowErrorBox(password.InvalidCardText());
            return;
        case CPasswdDLG::kPasswordSet:
            if (password.DoModal() != IDOK) {
                return;
            }
            if (!password.CheckPassword()) {
                ShowErrorBox(J("パスワードが間違っています。"));
                return;
            }
            break;
        default:
            break;
        }
        if (!password.DamagedCopyNotice().IsEmpty()) {
            ShowErrorBox(password.DamagedCopyNotice(), MB_ICONWARNING);
        }
        CProgressJobSetup setup;
        CProgressJobSetup::PrepareDataSetFromSource(m_data, source, m_cardReader, setup);
        m_bSourceLoaded = 0;
        if (m_nModelNumber == CModelTable::kNoModel) {
            m_nModelNumber = m_data.GetModel();
            tookCardModel = true;
        }
    }

    // The chosen model must be one that may edit the card's settings.
    bool switched = false;
    if (!CModelTable::MayEditSettingsOf(m_data.GetModel(), m_nModelNumber)) {
        if (!copiesOpen) {
            MessageBox(
                m_data.IsSourceCard()
                    ? J("現在のSDカードの設定では希望される機種の記録設定に変更することはできません。\n"
                        "希望される機種に変更したい場合は一度SDカードをフォーマットしてください。")
                    : J("現在の機種設定では希望される機種の記録設定に変更することはできません。"),
                J("記録設定"), MB_OK);
            return;
        }
        // A folder of copies is left for the card the user picked: its model is taken.
        m_nModelNumber = m_data.GetModel();
        m_bSourceLoaded = 0;
        switched = true;
    }

    if (m_bSourceLoaded != 0) {
        StoreListChecks();
    }
    CardGeneration before;
    m_data.GetFormatCounters(before.formatId, before.counters[0], before.counters[1], before.counters[2]);
    m_bCardRemovedNoticeShown = 0;

    CfgLaunch launch;
    launch.data = &m_data;
    launch.listsLoaded = m_bSourceLoaded;
    launch.listsLoadedFlag = &m_bSourceLoaded;
    launch.modelNumber = m_nModelNumber;
    launch.allowedMask = GetModelSeriesMask();
    launch.dataPath = m_strOutputFolder;
    launch.readOnly = readOnly;
    launch.callerA = &m_nCamH;
    launch.callerB = &m_cardReader;
    launch.owner = m_hWnd;
    launch.roots = m_roots;
    // The recording being played and its frame: the person detection takes its reference picture
    // from them without asking for one.
    if (IsRecordingLoaded() && CPlayData::IsRawRecording(m_nListType) && m_nPlaySel >= 0 &&
        static_cast<std::size_t>(m_nPlaySel) < m_playListRecords.size()) {
        launch.recordingSelected = 1;
        launch.recordingListType = m_nListType;
        launch.recordingIndex = m_playListRecords[static_cast<std::size_t>(m_nPlaySel)];
        launch.frameIndex = static_cast<WORD>(std::min<DWORD>(GetCurrentFrame(), 0xFFFF));
    }
    WORD recordingAfter = launch.recordingIndex;
    BYTE recordingListTypeAfter = launch.recordingListType;
    launch.recordingIndexAfter = &recordingAfter;
    launch.recordingListTypeAfter = &recordingListTypeAfter;
    const bool folderWasClosed = m_bSourceLoaded == 0;
    const CfgFamily family = CfgFamilyOfModel(m_nModelNumber);
    const INT_PTR result = RunCfgFamilyDialog(launch);
    if (family == CfgFamily::fn) {
        if (result != IDOK && m_bCardRemovedNoticeShown != 0) {
            CloseDataFolder();
            m_bCardRemovedNoticeShown = 0;
            GetDlgItem(kRecordingSettings)->Invalidate();
            return;
        }
        if (switched) {
            m_bSourceLoaded = 1;
            CloseDataFolder();
            GetDlgItem(kRecordingSettings)->Invalidate();
            return;
        }
        if (launch.recordingSelected != 0 && IsRecordingLoaded() &&
            (recordingAfter != launch.recordingIndex || recordingListTypeAfter != launch.recordingListType)) {
            // The person detection read another recording into the data set: the window's own is
            // read again and shown at the frame it was paused on.
            WaitFrameStepIdle();
            m_data.ReleasePictures();
            if (RunDataReadJob(launch.recordingIndex, CPlayData::kJobDataRead) == kResultDone) {
                RestoreAfterDialog(m_audioFrame.load(), kRecordingSettings);
            } else {
                OnBnClickedClose();
            }
        }
        if (folderWasClosed && m_bSourceLoaded != 0) {
            // The dialog read the card's lists: the window takes the card's model with them.
            ApplyDetectedModel(source.family);
            tookCardModel = false;
        }
    } else if (family != CfgFamily::olderGroup && family != CfgFamily::chooser) {
        if (result != IDOK) {
            // A dialog that formatted the card or deleted its recordings before it was closed
            // leaves the window without its source: the lists shown no longer hold on the card.
            if (m_bCardRemovedNoticeShown != 0 || switched ||
                CardGenerationChanged(m_data, m_roots, before)) {
                CloseDataFolder();
            }
            m_bCardRemovedNoticeShown = 0;
            GetDlgItem(kRecordingSettings)->Invalidate();
            return;
        }
        if (switched) {
            CloseDataFolder();
        }
    }

    // What the card says now.
    if (readOnly != 0) {
        if (IsOlderGroup(m_nModelNumber)) {
            m_data.DetectFileCard();
        }
        GetDlgItem(kRecordingSettings)->Invalidate();
        return;
    }
    if (tookCardModel) {
        CProgressJobSetup setup;
        CProgressJobSetup::PrepareDataSetFromSource(m_data, source, m_cardReader, setup);
    } else if (IsOlderGroup(m_nModelNumber)) {
        m_data.DetectFileCard();
    } else {
        m_data.LoadCardFormat(m_data.GetSourcePath(), m_data.IsSourceCard());
    }
    if (IsRecordingLoaded()) {
        // The sound output starts again, silent, at the frame the command paused on.
        IPlaybackModel& model = PlaybackModel();
        model.AudioSilence();
        model.AudioQueueFrame(m_audioFrame);
        model.AudioStart();
        WaitFrameStepIdle();
    }

    // A new format id or counter means the dialog formatted the card or deleted its recordings; a
    // block that cannot be read counts as changed.
    const int cardModel = m_data.GetModel();
    const bool changed = tookCardModel || CardGenerationChanged(m_data, m_roots, before);
    if (m_nModelNumber != cardModel || changed) {
        if (m_bSourceLoaded == 0 || changed) {
            CloseDataFolder();
            // The data set keeps pointing at the card, so that the next command finds it.
            const BYTE cardFlag = source.kind == CSourceInfo::kRawCard
                                      ? 1
                                      : (source.kind == CSourceInfo::kFileLayout ? source.cardFlag : 0);
            if (source.family == CSourceInfo::kFileFamily) {
                m_data.GetFileCard().SetSource(cardFlag, source.path);
            } else {
                m_data.GetRawCard().SetSource(cardFlag, source.path);
            }
        }
        if (cardModel == CModelTable::kVt06Or07) {
            SelectModel(CModelTable::ByNumber(6)->command);
            m_strCaption = CModelTable::Caption(CModelTable::kVt06Or07);
            SetWindowText(m_strCaption);
        } else if (const ModelEntry* model = CModelTable::ByNumber(cardModel)) {
            SelectModel(model->command);
        }
    }
    GetDlgItem(kRecordingSettings)->Invalidate();
} catch (const std::exception&) {
    ShowErrorBox(J("有効なSDカードではありません。"));
}
