// CPexorin_MFCDlg: the tab buttons' menus and the information menu (version, home page and the map
// service's pages).
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/version_dlg.h"
#include "platform/core/web_addresses.h"
#include "platform/ui/links.h"
#include "platform/ui/menu.h"

using namespace mainwnd;

namespace {

constexpr UINT kInfoMenuResource = 204;

} // namespace

// Loads a fresh menu on each call, so greyed or checked items from an earlier opening do not carry
// over. The rules run on its first submenu before it is shown; if the resource or that submenu is
// missing, nothing opens.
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
    // An empty function means no rules, as the information menu passes; calling it unchecked would
    // throw std::bad_function_call.
    if (applyRules) {
        applyRules(*popup);
    }
    // GetWindowRect gives screen coordinates, which TrackPopupMenu expects, so left and bottom
    // place the menu directly under the button.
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
    // The path must be set before DoModal, which returns only once the dialog has closed.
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
