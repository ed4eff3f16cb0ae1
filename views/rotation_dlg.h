// CRotationDLG: asks for the angle by which a camera picture turns from its current angle. The
// callers accept 1 .. 359 from an OK result; any other value makes them tell the user so.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"
#include "platform/ui/spin_button_ctrl.h"

class CRotationDLG : public CDialog {
public:
    enum { IDD = 108 };
    static constexpr int kIdcSpin = 30000;
    static constexpr int kIdcAngle = 30001;

    explicit CRotationDLG(CWnd* pParent = nullptr);
    ~CRotationDLG() override;

    // After OK: the angle (0 for an empty, zero or negative entry; an entry above 359 as typed).
    // After a close request of the main window: -1.
    int m_nAngle = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    CString m_strAngle;
    CSpinButtonCtrl m_spin;
};
