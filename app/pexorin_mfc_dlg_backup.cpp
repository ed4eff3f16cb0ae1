#include "app/pexorin_mfc_dlg.h"
#include "backup/backup_dlg.h"
#include "cardformat/recorder_models.h"

bool CPexorin_MFCDlg::IsBackupOffered() const {
    if (m_data.IsSourceCard()) {
        return true;
    }
    // A copy of a model whose copies may be edited, or of a set.ini code of the older recorders
    // (most of them without a model of their own), unless its code marks the file layout.
    const std::int32_t model = m_data.GetModel();
    const bool known = IsCopyEditable(model) || (model >= 1 && model <= 7) || (model >= 9 && model <= 11) ||
                       model == 13 || model == 14 || static_cast<DWORD>(model) == 0x80000006;
    return known && (m_data.GetModelCode() & kFileLayoutCodeBit) == 0;
}

void CPexorin_MFCDlg::OnBnClickedBackup() {
    if (m_bSourceLoaded == 0) {
        return;
    }
    if (!PausePlayback()) {
        return;
    }
    StoreListChecks();
    CBackupDLG dialog(this);
    dialog.m_nFamily = static_cast<BYTE>(m_nListType & 0xF0);
    dialog.m_nModel = m_data.GetModel();
    dialog.m_strDestination = m_strOutputFolder;
    dialog.m_pData = &m_data;
    dialog.m_pReader = &m_cardReader;
    if (RunWithDataSetLent(dialog) == IDOK) {
        // The program's one output folder follows the backup's destination.
        m_strOutputFolder = dialog.m_strDestination;
        Invalidate(FALSE);
    }
}
