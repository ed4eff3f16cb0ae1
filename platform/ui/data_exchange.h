// Data exchange between a dialog's members and its controls (DoDataExchange). Each DDX_ function
// copies one value one way or the other; a value the user typed that cannot be taken is reported
// with a message box, the control gets the focus and UpdateData answers FALSE.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/ui/ui_types.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    // The control the following checks are about.
    void PrepareCtrl(int nIDC) { lastControl_ = nIDC; }
    // Marks the exchange failed and gives the last control the focus; later exchanges do nothing.
    void Fail();
    bool Failed() const { return failed_; }
    int LastControl() const { return lastControl_; }

private:
    int lastControl_ = 0;
    bool failed_ = false;
};

// Binds the member control to the dialog's control with the id.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The radio group starting at nIDC (up to the next WS_GROUP control): index of the checked one, -1 for none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value);

// Checks after the DDX_Text of the same control.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
// Limits the edit's length (when filling the controls) and checks it (when reading them).
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
