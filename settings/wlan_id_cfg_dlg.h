// CWLANIDCfgDLG: the note on the wireless IDs of a recorder with wireless LAN, and the two buttons
// that open the ID dialog (CNIDCfgDLG) for the connection-authentication ID or for the SSID.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi_objects.h"

class CWLANIDCfgDLG : public CDialog {
public:
    enum { IDD = 176 };
    static constexpr int kIdcNote = 35010;
    static constexpr int kIdcSsid = 35011;
    static constexpr int kIdcConnectAuth = 35012;

    explicit CWLANIDCfgDLG(SystemRoots roots = {});
    ~CWLANIDCfgDLG() override;

    // Set before the run: the card, the main window that the settings dialog opening this one
    // was given, and the model whose note is shown.
    CString m_strSourcePath;
    HWND m_hOwnerWindow = 0;
    int m_nModelNumber = 0;

protected:
    BOOL OnInitDialog() override;
    void OnBnClickedConnectAuth();
    void OnBnClickedSsid();
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void RunIdDialog(BYTE mode);

    SystemRoots m_roots;
    CFont m_font;
};
