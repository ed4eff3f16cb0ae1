// CNIDCfgDLG: edits one ID and its password of a wireless recorder and writes them into the card's
// config folder: the connection-authentication ID into connectauth.ini, or the SSID of the
// recorder's access point into localssid.ini. The card is reached through the mount of its first
// partition, through the FAT volume of an unmounted card, or directly for a folder.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/status.h"
#include "platform/core/types.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi_objects.h"

class CNIDCfgDLG : public CDialog {
public:
    enum { IDD = 177 };
    static constexpr int kIdcWarning = 35200;
    static constexpr int kIdcIdLabel = 35201;
    static constexpr int kIdcId = 35211;
    static constexpr int kIdcPassword = 35212;
    static constexpr BYTE kModeSsid = 1;
    static constexpr BYTE kModeConnectAuth = 2;

    // A card given as a device or image is resolved through roots (fixture trees in tests).
    explicit CNIDCfgDLG(SystemRoots roots = {});
    ~CNIDCfgDLG() override;

    // Set before the run: the card or folder, and which ID (kModeConnectAuth; any other mode is
    // the SSID).
    CString m_strSourcePath;
    BYTE m_nMode = 0;
    // The texts of the two fields.
    CString m_strId;
    CString m_strPassword;

    // The file of the mode in the config folder.
    const char* FileName() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedSave();
    void OnEnChangeText(UINT id);
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    bool IsConnectAuth() const { return m_nMode == kModeConnectAuth; }
    void ShowError(const CString& text);
    // What the user is told when the file could not be written.
    CString WriteFailureText(const SysError& error) const;

    SystemRoots m_roots;
    CFont m_font;
};
