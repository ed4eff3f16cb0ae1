// CDRCfgDLG: "SDカードへ保存" ("設定を保存" in folder mode): the checks and questions, then set.ini,
// and only after set.ini was written the recordings that the new settings no longer match, the
// sound folders of the model, and the side files time.ini, selfadj.ini and sdid.ini. Every write
// is checked; a failure names what failed and keeps the dialog open.
#include "backup/backup_dlg.h"
#include "cardformat/card_password.h"
#include "loading/card_config_files.h"
#include "loading/file_card_data.h"
#include "loading/management_area.h"
#include "platform/core/block_devices.h"
#include "platform/core/job_codes.h"
#include "platform/core/paths.h"
#include "playback/loaded_source.h"
#include "settings/dr_cfg_dlg.h"
#include "settings/passwd_dlg.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/recording_files.h"

#include <cstdlib>
#include <sys/stat.h>

using namespace cfg_dlg_texts;

void CDRCfgDLG::OnBnClickedSaveToCard() {
    ReadControlsKeepingModel();
    if (NoModelOffered() || m_pData == nullptr) {
        ShowUnsupportedModel();
        RestoreModelSelection();
        UpdateData(FALSE);
        return;
    }
    if (m_sel[kModel] != m_nPrevModelSel) {
        const char* name = DrModelName(SelectedEntry());
        Ask(std::string(name != nullptr ? name : "") +
                "用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。",
            kTitle, MB_OK);
        RestoreModelSelection();
        m_combos[kModel].SetCurSel(m_sel[kModel]);
        return;
    }
    const int entry = SelectedEntry();
    const DWORD word = PackSettingWord(entry, IsDrNewEntry(entry));
    const CTime time = TimeToStore();
    if (m_nCardModelEntry != kDrEntryCombined && IsUnchanged(entry, false)) {
        EndDialog(IDOK);
        return;
    }
    if (CBlockDevices(m_roots).IsReadOnlyPath(RootFolder())) {
        ShowWriteProtected();
        return;
    }
    if (!CheckPasswordOnSave()) {
        return;
    }
    if (!m_strCardId.IsEmpty() && DrCharacterCount(m_strCardId) > 10) {
        Ask("SDカードIDは10文字以内で入力してください。", "エラー", MB_OK);
        return;
    }
    const char* confirm = m_bReadOnly != 0 ? "設定変更します。\n設定を保存しますか？"
                                           : "設定変更します。\nSDカードに保存しますか？";
    if (Ask(confirm, kTitle, MB_YESNO) != IDYES) {
        return;
    }
    bool wipe = false;
    if (!DecideWipe(word, entry, wipe)) {
        return;
    }
    const bool setIniChanged = word != m_nLoadedWord || m_strPassword != m_strLoadedPassword ||
                               PackSensitivityWord(entry, true) != m_nLoadedSensitivity ||
                               m_bEasyMode != m_bLoadedEasyMode || entry != m_nCardModelEntry;
    if (setIniChanged && !WriteSetIni(word, entry)) {
        return;
    }
    // Only now that set.ini holds the new settings do the recordings that no longer match them go.
    if (wipe) {
        const std::vector<std::string> remaining = DeleteRecordingFiles(RootFolder());
        if (!remaining.empty()) {
            Ask(RemainingNamesText("設定は保存されましたが、次の録画データを削除できませんでした。",
                                   remaining),
                kTitle, MB_OK);
            return;
        }
    }
    if (entry != m_nCardModelEntry && !UpdateAudioFolders(entry)) {
        return;
    }
    if (!WriteSideFiles(time)) {
        return;
    }
    UpdateData(TRUE);
    EndDialog(IDOK);
}

bool CDRCfgDLG::CheckPasswordOnSave() {
    return ConfirmPassword(m_strPassword, m_strLoadedPassword);
}

bool CDRCfgDLG::DecideWipe(DWORD word, int entry, bool& wipe) {
    const bool methodChanged = DrWordField(word, 0, 2) != DrWordField(m_nLoadedWord, 0, 2);
    if (m_bReadOnly != 0 || m_pData == nullptr || HasRecordingFiles(*m_pData) == 0 ||
        (!methodChanged && entry == m_nCardModelEntry)) {
        return true;
    }
    const int answer =
        Ask("設定が変更されたためデータを削除します。バックアップしますか？", kTitle, MB_YESNOCANCEL);
    if (answer == IDCANCEL) {
        return false;
    }
    if (answer == IDYES) {
        CBackupDLG backup;
        backup.m_nFamily = 0x20;
        backup.m_nModel = m_pData->GetModel();
        // The save is about to delete every recording, ticked in the main window's list or not.
        backup.m_bAllMode = 1;
        backup.m_strDestination = m_strDataPath;
        backup.m_pData = &m_pData->GetBackupSource();
        backup.m_roots = m_roots;
        const INT_PTR result = backup.DoModal();
        m_strDataPath = backup.m_strDestination;
        if (result == kResultSourceRemoved) {
            EndDialog(IDCANCEL);
            return false;
        }
        if (result != IDOK) {
            // The next question must not read as if the recordings were safe.
            Ask("バックアップは作成されませんでした。", kTitle, MB_OK);
        }
    }
    if (Ask("録画データが削除されます。続行しますか？", kTitle, MB_YESNO) != IDYES) {
        return false;
    }
    wipe = true;
    return true;
}

void CDRCfgDLG::ShowWriteFailure(const std::string& name, const SysError& error, bool removing) {
    if (error.status == SysStatus::WriteProtected) {
        ShowWriteProtected();
        return;
    }
    Ask(name + (removing ? "を削除できませんでした。\n" : "を書き込めませんでした。\n") +
            StatusText(error.status),
        kTitle, MB_OK);
}

bool CDRCfgDLG::WriteSetIni(DWORD word, int entry) {
    CSetIni next = m_settings;
    const int storedTime = DrEventTimeItem(next.PRERECTIME1, next.POSTRECTIME1);
    // A folder of copies recording continuously keeps its stored event time.
    const bool keepTime = m_bReadOnly != 0 && DrWordField(word, 0, 2) == kDrMethodContinuous;
    if (keepTime && storedTime >= 0) {
        word = DrWithField(word, 9, 3, static_cast<DWORD>(storedTime));
    }
    const WORD before = next.PRERECTIME1;
    const WORD after = next.POSTRECTIME1;
    next.ApplyDialogFlags(word, m_strPassword, PackSensitivityWord(entry, false), entry, m_bEasyMode != 0);
    if (keepTime && storedTime < 0 && entry != kDrEntryVT06 && entry != kDrEntryVT07) {
        next.PRERECTIME1 = before;
        next.POSTRECTIME1 = after;
    }
    const std::string source = ToNativePath(m_pData->GetSourcePath().ToUtf8());
    const std::string config = ResolvePathNoCase(source, "config").value_or(JoinPath(source, "config"));
    if (!PathExists(config) && mkdir(config.c_str(), 0777) != 0) {
        ShowWriteFailure("config", LastSysError(), false);
        return false;
    }
    SysError error;
    if (!next.Write(JoinPath(config, "set.ini"), &error)) {
        ShowWriteFailure("config\\set.ini", error, false);
        return false;
    }
    m_settings = next;
    return true;
}

bool CDRCfgDLG::UpdateAudioFolders(int entry) {
    const std::string root = RootFolder();
    if (IsDrNewEntry(entry)) {
        std::string failed;
        SysError error;
        if (!MakeAudioFolders(root, failed, error)) {
            ShowWriteFailure(failed, error, false);
            return false;
        }
        return true;
    }
    // A sound folder would make the card read back as a model with sound.
    const std::vector<std::string> remaining = RemoveAudioFolders(root);
    if (!remaining.empty()) {
        Ask(RemainingNamesText(
                "次のフォルダを削除できませんでした。\n中に残っているファイルを確認してください。",
                remaining),
            kTitle, MB_OK);
        return false;
    }
    return true;
}

bool CDRCfgDLG::WriteSideFiles(CTime time) {
    CCardConfigFiles config(m_roots);
    if (!config.Open(m_pData->GetFileCard().GetRootPath())) {
        ShowWriteFailure("config", config.LastError(), false);
        return false;
    }
    auto write = [&](const char* name, const std::string& bytes) {
        if (config.WriteFile(name, bytes)) {
            return true;
        }
        ShowWriteFailure(std::string("config\\") + name, config.LastError(), false);
        return false;
    };
    // A folder of that name is no side file and stays.
    auto remove = [&](const char* name) {
        if (config.HasFolder(std::string("config/") + name) || config.RemoveFile(name)) {
            return true;
        }
        ShowWriteFailure(std::string("config\\") + name, config.LastError(), true);
        return false;
    };
    if (!(m_bSetDateTime != 0 ? write("time.ini", TimeIniText(time)) : remove("time.ini"))) {
        return false;
    }
    if (!(m_bAngleDetection != 0 ? write("selfadj.ini", "") : remove("selfadj.ini"))) {
        return false;
    }
    if (!m_strCardId.IsEmpty() && m_strCardId != m_strLoadedCardId) {
        return write("sdid.ini", DrSdidIniBytes(m_strCardId));
    }
    // Only an ID the user cleared removes the file: one whose ID could not be read stays.
    if (m_strCardId.IsEmpty() && !m_strLoadedCardId.IsEmpty()) {
        return remove("sdid.ini");
    }
    return true;
}
