// CTtlzMemoDLG: the remarks of a report page (template 173). Its OK takes the text as the page
// keeps it: line feeds for the edit's line breaks, long lines wrapped and the whole cut to 4000
// bytes, with a warning when it was cut.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"

class CTtlzMemoDLG : public CDialog {
public:
    enum { IDD = 173 };
    static constexpr int kIdcText = 31310;

    explicit CTtlzMemoDLG(CWnd* pParent = nullptr);
    ~CTtlzMemoDLG() override;

    // The remarks: with CR LF line breaks before the run, as the page keeps them after OK.
    CString m_strRemarks;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedOk();
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
