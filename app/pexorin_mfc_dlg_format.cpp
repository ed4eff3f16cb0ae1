// CPexorin_MFCDlg: the SD-card format command of the tool menu.
#include "app/pexorin_mfc_dlg.h"
#include "loading/source_info.h"
#include "settings/sd_fmt_dlg.h"

#include <exception>

// A card read that throws ends the command with the message for a card that cannot be used.
void CPexorin_MFCDlg::OnSdCardFormat() try {
    // A step that does not end has been reported; the card is left alone.
    if (!PausePlayback()) {
        return;
    }
    // The card of the loaded source, else a card the user chooses.
    CString path;
    if (m_bSourceLoaded != 0 && m_data.IsSourceCard()) {
        path = m_data.GetSourcePath();
    } else {
        CSourceInfo source(m_roots);
        if (!PickSettingsCard(source)) {
            return;
        }
        path = source.path;
    }
    CSDFmtDLG dialog(m_roots);
    dialog.m_strDrivePath = path;
    dialog.m_nModelNumber = m_nModelNumber;
    dialog.m_hOwnerWindow = m_hWnd;
    // A format that wrote to the card, finished or not (cancelled in its zero fill, stopped by a
    // write fault), leaves recordings the lists name erased or half cleared: nothing listed before
    // is still shown or played.
    if (dialog.DoModal() == IDOK || dialog.HasStartedWriting()) {
        CloseDataFolder();
    }
    // The card's removal is reported again from now on.
    m_bCardRemovedNoticeShown = 0;
} catch (const std::exception&) {
    ShowErrorBox(CString::FromUtf8("有効なSDカードではありません。"));
}
