/*
 * Lets the user change an ID and password pair kept in a small settings file on the card.
 * IsConnectAuth selects between two variants, connection authentication and SSID, which differ in
 * file name, captions and length limits. Opening the dialog reads the file into two strings and
 * shows them; each edit is then filtered as it is typed. Saving checks the strings again and
 * closes the dialog only after the file has been written.
 */
#include "settings/nid_cfg_dlg.h"

#include "app/progress/end_dialog_on_abort.h"
#include "loading/card_config_files.h"
#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/edit.h"
#include "platform/ui/prompt_service.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/wireless_id_file.h"

using cfg_dlg_texts::J;

namespace {

constexpr const char* kErrorTitle = "エラー";

} // namespace

BEGIN_MESSAGE_MAP(CNIDCfgDLG, CDialog)
ON_BN_CLICKED(IDOK, &CNIDCfgDLG::OnBnClickedSave)
ON_CONTROL_RANGE(EN_CHANGE, CNIDCfgDLG::kIdcId, CNIDCfgDLG::kIdcPassword, &CNIDCfgDLG::OnEnChangeText)
ON_MESSAGE(kMsgCloseDialogs, &CNIDCfgDLG::OnCloseRequest)
END_MESSAGE_MAP()

CNIDCfgDLG::CNIDCfgDLG(SystemRoots roots) : CDialog(IDD, nullptr), m_roots(std::move(roots)) {}

CNIDCfgDLG::~CNIDCfgDLG() = default;

// Loading, saving and the failure text all take the name from here, so they refer to the same
// file.
const char* CNIDCfgDLG::FileName() const {
    return IsConnectAuth() ? "connectauth.ini" : "localssid.ini";
}

void CNIDCfgDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcId, m_strId);
    DDX_Text(pDX, kIdcPassword, m_strPassword);
}

BOOL CNIDCfgDLG::OnInitDialog() {
    // The base class runs first and exchanges the data while the strings are not yet loaded, so
    // UpdateData(FALSE) is needed again at the end.
    CDialog::OnInitDialog();
    CString warning = J("・半角英数字・半角記号で入力してください。\n");
    warning +=
        IsConnectAuth()
            ? J("・接続認証IDは1文字以上14文字以内、パスワードは1文字以上14文字以内で入力してください。")
            : J("・SSIDは1文字以上30文字以内、パスワードは8文字以上14文字以内で入力してください。");
    SetWindowText(IsConnectAuth() ? J("接続認証ID変更") : J("SSID変更"));
    SetDlgItemText(kIdcIdLabel, IsConnectAuth() ? J("接続認証ID") : J("SSID"));
    if (auto* id = dynamic_cast<CEdit*>(GetDlgItem(kIdcId))) {
        id->SetLimitText(IsConnectAuth() ? 14 : 30);
    }
    if (auto* password = dynamic_cast<CEdit*>(GetDlgItem(kIdcPassword))) {
        password->SetLimitText(14);
    }
    // The font is a member because the control only refers to it and does not own it; a local one
    // would be destroyed while the note is still shown.
    m_font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH, "MS UI Gothic");
    if (CWnd* note = GetDlgItem(kIdcWarning)) {
        note->SetFont(&m_font);
        note->SetWindowText(warning);
    }
    CCardConfigFiles files(m_roots);
    // If the card or the file cannot be read, the strings stay as they were and the dialog still
    // opens.
    if (files.Open(m_strSourcePath)) {
        if (const auto bytes = files.ReadFile(FileName())) {
            const WirelessIdTexts texts = ParseWirelessIdFile(*bytes);
            m_strId = texts.id;
            m_strPassword = texts.password;
        }
    }
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) {
        GotoDlgCtrl(cancel);
    }
    UpdateData(FALSE);
    // FALSE tells the framework that the focus has been set here; TRUE would move it to the first
    // control.
    return FALSE;
}

void CNIDCfgDLG::OnEnChangeText(UINT id) {
    CWnd* edit = GetDlgItem(static_cast<int>(id));
    if (edit == nullptr) {
        return;
    }
    CString text;
    edit->GetWindowText(text);
    const CString kept = WithoutFirstDisallowedChar(text);
    // Putting the text back changes the edit again, which takes out the next character in turn.
    if (kept != text) {
        edit->SetWindowText(kept);
    }
}

void CNIDCfgDLG::ShowError(const CString& text) {
    MessageBox(text, J(kErrorTitle), MB_OK);
}

// Write protection and a full disk get advice of their own; any other status names the file that
// could not be written.
CString CNIDCfgDLG::WriteFailureText(const SysError& error) const {
    switch (error.status) {
    case SysStatus::WriteProtected:
        return J("SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。");
    case SysStatus::DiskFull:
        return J("保存先の空き容量が不足しています。");
    default:
        return J("ファイルを保存できませんでした。\n") + "config\\" + FileName();
    }
}

void CNIDCfgDLG::OnBnClickedSave() {
    UpdateData(TRUE);
    if (m_strId.IsEmpty() || m_strPassword.IsEmpty()) {
        ShowError(J("未入力の部分があります。"));
        return;
    }
    // The lower limit of 8 applies to the SSID password only; for connection authentication one
    // character is enough, which the empty test already covers.
    if (!IsConnectAuth() && m_strPassword.GetLength() < 8) {
        ShowError(J("パスワードは8文字以上で入力してください。"));
        return;
    }
    if (!IsPlainWirelessText(m_strId)) {
        ShowError(J("無効な文字列が入力されています。") + "(" +
                  (IsConnectAuth() ? J("接続認証ID") : J("SSID")) + ")");
        return;
    }
    if (!IsPlainWirelessText(m_strPassword)) {
        ShowError(J("無効な文字列が入力されています。(パスワード)"));
        return;
    }
    CCardConfigFiles files(m_roots);
    // When opening fails the write is not attempted, and LastError is asked of the same object in
    // both cases.
    if (!files.Open(m_strSourcePath) ||
        !files.WriteFile(FileName(), FormatWirelessIdFile(m_strId, m_strPassword))) {
        // Nothing was saved: the dialog stays open with what was typed.
        ShowError(WriteFailureText(files.LastError()));
        return;
    }
    EndDialog(IDOK);
}

LRESULT CNIDCfgDLG::OnCloseRequest(WPARAM, LPARAM) {
    return EndDialogOnAbort(*this);
}
