// CPexorin_MFCDlg: the tab buttons' menus, the log conversion command and the information menu
// (version, home page and the map service's pages).
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/version_dlg.h"
#include "export/log_cvt_dlg.h"
#include "export/log_tracks.h"
#include "platform/core/web_addresses.h"
#include "platform/ui/links.h"
#include "platform/ui/menu.h"

using namespace mainwnd;

namespace {

constexpr UINT kInfoMenuResource = 204;
// A dialog closed from outside (the source went away).
constexpr INT_PTR kDialogAborted = 4;

CString J(const char* utf8) {
    return CString::FromUtf8(utf8);
}

} // namespace

void CPexorin_MFCDlg::OnBnClickedLogConvert() {
    if (m_bSourceLoaded == 0 || (m_bListState & 0x0F) != CPlayData::kKindLog) {
        return;
    }
    PausePlayback();
    // While the file list shows the logs, its ticks choose them.
    if (m_bPlayListActive == 0) {
        StoreListChecks();
    }
    CLogCvtDLG dialog(this);
    dialog.listType = m_bListState;
    dialog.playData = &m_data;
    dialog.saveFolder = m_strOutputFolder;
    dialog.speedSource = m_bSpeedSource;
    dialog.SetTrack(MakeLogTrack(m_data, m_bListState));
    if (dialog.GetTrack() == nullptr) {
        ShowErrorBox(J("選択されたデータがありません。"));
        return;
    }
    const INT_PTR result = dialog.DoModal();
    if (result == kDialogAborted) {
        return;
    }
    if (result == IDOK) {
        m_strOutputFolder = dialog.saveFolder;
    }
    Invalidate(FALSE);
}

void CPexorin_MFCDlg::PopUpTabMenu(UINT resource, int tab,
                                   const std::function<void(CMenu& popup)>& applyRules) {
    CMenu menu;
    if (!menu.LoadMenu(resource)) {
        return;
    }
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) {
        return;
    }
    if (applyRules) {
        applyRules(*popup);
    }
    CRect button;
    GetDlgItem(tab)->GetWindowRect(&button);
    popup->TrackPopupMenu(TPM_LEFTALIGN, button.left, button.bottom, this);
    menu.DestroyMenu();
    GetDlgItem(tab)->Invalidate();
}

void CPexorin_MFCDlg::OnBnClickedInfoMenu() {
    // The information menu has no rules: every item is offered.
    PopUpTabMenu(kInfoMenuResource, kInfoMenu, {});
}

void CPexorin_MFCDlg::OnVersionInfo() {
    CVersionDLG dialog(this);
    if (m_bSourceLoaded != 0 && m_data.IsSourceCard()) {
        dialog.m_strCardPath = m_data.GetSourcePath();
    }
    dialog.DoModal();
}

void CPexorin_MFCDlg::OnBnClickedHomePage() {
    CLinks::OpenWebPage(web_addresses::kHomePage);
}

void CPexorin_MFCDlg::OnMapTermsOfUse() {
    CLinks::OpenWebPage(web_addresses::kMapTermsOfUse);
}

void CPexorin_MFCDlg::OnMapPrivacyPolicy() {
    CLinks::OpenWebPage(web_addresses::kMapPrivacyPolicy);
}
