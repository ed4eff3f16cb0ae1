// The recorded-data deletion dialog. The card is written before anything is deleted or emptied,
// every write is checked, and a failure names what failed and keeps the dialog open.
#include "loading/file_card_data.h"
#include "settings/sd_data_del_dlg.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/end_dialog_on_abort.h"
#include "app/progress/job_owner.h"
#include "loading/card_config_files.h"
#include "loading/card_formatter.h"
#include "loading/management_area.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "playback/loaded_source.h"
#include "playback/progress_job_setup.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/recording_files.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using cfg_dlg_texts::J;

BEGIN_MESSAGE_MAP(CSDDataDelDLG, CDialog)
ON_BN_CLICKED(CSDDataDelDLG::kIdcExecute, &CSDDataDelDLG::OnBnClickedExecute)
ON_MESSAGE(kMsgCloseDialogs, &CSDDataDelDLG::OnCloseRequest)
END_MESSAGE_MAP()

CSDDataDelDLG::CSDDataDelDLG(SystemRoots roots) : CDialog(IDD, nullptr), m_roots(std::move(roots)) {}

CSDDataDelDLG::~CSDDataDelDLG() = default;

void CSDDataDelDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, kIdcDelete, m_bDeleteRecordings);
    DDX_Check(pDX, kIdcReset, m_bResetSettings);
}

BOOL CSDDataDelDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    m_bDeleteRecordings = 1;
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    UpdateData(FALSE);
    return FALSE;
}

LRESULT CSDDataDelDLG::OnCloseRequest(WPARAM, LPARAM) {
    return EndDialogOnAbort(*this);
}

void CSDDataDelDLG::EnableControls(BOOL enable) {
    for (int id : {kIdcDelete, kIdcReset, kIdcExecute, static_cast<int>(IDCANCEL)}) {
        if (CWnd* control = GetDlgItem(id)) {
            control->EnableWindow(enable);
        }
    }
}

void CSDDataDelDLG::ShowError(const char* utf8) {
    MessageBox(J(utf8), J("エラー"), MB_OK);
}

void CSDDataDelDLG::OnBnClickedExecute() {
    UpdateData(TRUE);
    const bool del = m_bDeleteRecordings != 0;
    const bool reset = m_bResetSettings != 0;
    if (!del && !reset) {
        EndDialog(IDCANCEL);
        return;
    }
    const char* question = del && reset
                               ? "録画データの削除、\n記録設定データの初期化を行います。\nよろしいですか？"
                           : del ? "録画データの削除を行います。\nよろしいですか？"
                                 : "記録設定データの初期化を行います。\nよろしいですか？";
    if (MessageBox(J(question), J("記録設定"), MB_OKCANCEL) != IDOK) {
        EndDialog(IDCANCEL);
        return;
    }
    EnableControls(FALSE);
    const bool done = m_pData != nullptr && (m_nFamily == 0x20 ? RunFileLayout() : RunRawLayout());
    EnableControls(TRUE);
    if (!done) {
        return;
    }
    const char* finished = del && reset ? "録画データの削除、\n記録設定データの初期化が完了しました。"
                           : del ? "録画データの削除が完了しました。"
                                 : "記録設定データの初期化が完了しました。";
    MessageBox(J(finished), J("記録設定"), MB_OK);
    OnOK();
}

bool CSDDataDelDLG::RunFileLayout() {
    const std::string root = ToNativePath(m_pData->GetFileCard().GetRootPath().ToUtf8());
    CSetIni settings = m_pData->GetFileCard().GetSetIni();
    if (m_bResetSettings != 0) {
        if (settings.RECINGMODE1 != 2 && HasRecordingFiles(*m_pData) != 0) {
            if (MessageBox(J("設定が変更されたため録画データが削除されます。続行しますか？"),
                           J("録画データ削除"), MB_YESNO) != IDYES) {
                return false;
            }
            m_bWiped = 1;
        }
        settings.ResetToModelDefaults();
    }
    if (m_bDeleteRecordings != 0) {
        m_bWiped = 1;
    }
    // set.ini first: a card whose settings cannot be written keeps its recordings.
    const std::string config = ResolvePathNoCase(root, "config").value_or(JoinPath(root, "config"));
    SysError error;
    if ((!IsDirectory(config) && mkdir(config.c_str(), 0777) != 0) ||
        !settings.Write(JoinPath(config, "set.ini"), &error)) {
        ShowError(error.status == SysStatus::WriteProtected || errno == EROFS
                      ? kCardWriteProtectedText
                      : "設定ファイル(config\\set.ini)"
                        "の書き込みに失敗しました。\n録画データは削除されていません。");
        return false;
    }
    if (m_bWiped == 0) {
        return true;
    }
    const std::vector<std::string> remaining = DeleteRecordingFiles(root);
    if (!remaining.empty()) {
        ShowError(RemainingNamesText("次のファイルを削除できませんでした。", remaining).c_str());
        return false;
    }
    return true;
}

bool CSDDataDelDLG::ReadListsAgain() {
    if (m_pListReader == nullptr) {
        return false;
    }
    CComProgDLG progress;
    const CProgressJobSetup setup = m_pData->PrepareListReadJob(m_nFamily, *m_pListReader);
    CProgressJobOwner<ILoadedSource> owner(*m_pData);
    ApplyJobSetup(progress, owner, setup);
    return progress.DoModal() == 1;
}

void CSDDataDelDLG::NewestRecordCounters(BYTE formatId, DWORD& normal, DWORD& event, DWORD& log) const {
    // The lists read from the card do not tell which item is the newest; the scan of the
    // management area does, when the card's format block stands at its fixed sector. The counters
    // only ever go up, so that the numbering goes on past every record of this generation.
    CRawCardData scanned;
    CPhysicalDrive drive(m_roots);
    if (!drive.Open(m_pData->GetSourcePath()) || !scanned.ScanFormatArea(0, drive, 1) ||
        scanned.GetPrimaryBlock().GetFormatId() != formatId) {
        return;
    }
    DWORD c1 = 0, c2 = 0, c3 = 0;
    scanned.GetRecordCounters(c1, c2, c3);
    normal = std::max(normal, c1);
    event = std::max(event, c2);
    log = std::max(log, c3);
}

bool CSDDataDelDLG::RunRawLayout() {
    CRawCardData& raw = m_pData->GetRawCard();
    CFormatBlock block = raw.GetPrimaryBlock();
    const BYTE n = m_nSubBlocks;
    const BYTE m = static_cast<BYTE>(block.GetValue(FormatField::extraSetCount));
    if (raw.GetPrimarySubBlocks().size() < n || raw.GetCopyBlocks().size() < m ||
        raw.GetCopySubBlocks().size() < std::size_t(m) * n) {
        ShowError("SDカードの設定データを読み込めませんでした。");
        return false;
    }
    std::vector<CFormatSubBlock> subBlocks(raw.GetPrimarySubBlocks().begin(),
                                           raw.GetPrimarySubBlocks().begin() + n);
    std::vector<CFormatBlock> extras(raw.GetCopyBlocks().begin(), raw.GetCopyBlocks().begin() + m);
    std::vector<CFormatSubBlock> extraSubs(raw.GetCopySubBlocks().begin(),
                                           raw.GetCopySubBlocks().begin() + std::size_t(m) * n);
    const BYTE oldMode = block.GetRecordingMode();
    const int dataModel = m_pData->GetModel();
    if (m_bResetSettings != 0) {
        if (block.HasNonDefaultLayout() && raw.HasNewerRecordings() == 1) {
            if (MessageBox(J("設定が変更されたため録画データが削除されます。続行しますか？"),
                           J("録画データ削除"), MB_YESNO) != IDYES) {
                return false;
            }
            if (m_bDeleteRecordings == 0) {
                block.AdvanceGeneration();
            }
            m_bWiped = 1;
        }
        if (block.GetModelNumber() != m_nModelNumber) {
            block.SetModel(m_nModelNumber);
        }
        block.SetFactoryDefaults();
        // The card keeps its block sets, and the recordings their areas: the factory settings go
        // into sets of the card's own size, as a save writes them. A count of the model's own left
        // in the block would name sub-blocks or sets that are not written with it, and no reader
        // would accept the card.
        block.SetByte(FormatField::subBlockCount, n);
        block.SetByte(FormatField::extraSetCount, m);
        for (BYTE i = 0; i < n; ++i) {
            subBlocks[i].SetFactoryDefaults(m_nModelNumber, static_cast<BYTE>(i + 1));
        }
        DWORD start = block.GetUInt445();
        if (start == 0 && oldMode == 2) {
            start = block.GetUInt453();
        }
        block.LayoutAreas(start, block.GetUInt465());
        for (BYTE u = 0; u < m; ++u) {
            extras[u].SetModel(dataModel);
            extras[u].ResetHeaderFields(u);
            extras[u].SetByte(FormatField::subBlockCount, n);
            extras[u].SetAreaBoundsForModel(block.GetUInt445(), block.GetUInt465(),
                                            block.GetRecordablePeriodClass(), dataModel);
            for (BYTE j = 0; j < n; ++j) {
                extraSubs[std::size_t(u) * n + j].SetSCDefaults(dataModel, j, u);
            }
        }
    }
    if (m_bDeleteRecordings != 0) {
        if (m_bListsLoaded != 1 && !ReadListsAgain()) {
            m_pData->FreeLists();
            return false;
        }
        DWORD c1 = 0, c2 = 0, c3 = 0;
        raw.GetRecordCounters(c1, c2, c3);
        NewestRecordCounters(block.GetFormatId(), c1, c2, c3);
        block.SetRecordCounters(c1, c2, c3);
        block.AdvanceGeneration();
        for (CFormatBlock& extra : extras) {
            extra.SetRecordCounters(c1, c2, c3);
            extra.AdvanceGeneration();
        }
        m_bWiped = 1;
    }

    // The card is written first; the lists and the config folder change only after that.
    CPhysicalDrive drive(m_roots);
    const CString source = m_pData->GetSourcePath();
    if (!drive.OpenWritable(source)) {
        ShowError(drive.IsWriteProtectedMarker() ? kCardWriteProtectedText : "SDカードを開けませんでした。");
        return false;
    }
    // Through the card's writer, as a save goes: every mirror copy, then every primary copy, so
    // that a write stopped at any point leaves one whole copy, and the recordings kept, to open
    // the card with.
    if (!raw.SettingsImageFits(block, subBlocks.size(), extras.size(), extraSubs.size(),
                               drive.GetSectorCount())) {
        ShowError("SDカードの管理領域が見つかりません。\nSDカードをフォーマットしてください。");
        return false;
    }
    DWORD written = 0;
    const BYTE result = raw.WriteCardSettings(drive, block, subBlocks, extras, extraSubs, &written);
    drive.Close();
    if (result == RAW_WRITE_PROTECTED) {
        ShowError(kCardWriteProtectedText);
        return false;
    }
    if (result != RAW_WRITE_DONE) {
        // Nothing written leaves the card as it was; a copy written leaves the other one whole.
        // Either way the card opens with its settings, and doing it again writes both.
        ShowError(written == 0
                      ? "SDカードへの書き込みに失敗しました。\nライトプロテクトスイッチ等を確認してください。"
                      : "SDカードの設定を最後まで書き込めませんでした。\nもう一度実行してください。\n"
                        "ライトプロテクトスイッチ等を確認してください。");
        return false;
    }
    if (m_bDeleteRecordings != 0) {
        m_pData->FreeLists();
    }

    CCardConfigFiles files(m_roots);
    const bool opened = files.Open(source);
    if (m_bResetSettings != 0 && opened) {
        for (const std::string& name : files.ListFiles()) {
            if (!files.RemoveFile(name)) {
                ShowError(files.LastError().status == SysStatus::WriteProtected
                              ? kCardWriteProtectedText
                              : "SDカードのconfigフォルダのファイルを削除できませんでした。");
                return false;
            }
        }
    }
    if (block.IsSelfAdjustPresent() && (!opened || !files.WriteFile("selfadj.ini", ""))) {
        ShowError(files.LastError().status == SysStatus::WriteProtected
                      ? kCardWriteProtectedText
                      : "SDカードのconfigフォルダに書き込めませんでした。");
        return false;
    }
    return true;
}
