// CVersionDLG: the about box with the program's version and the firmware versions that the loaded
// card reports in its config folder.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"

class CVersionDLG : public CDialog {
public:
    enum { IDD = 107 };
    static constexpr int kIdcFirmware = 19101;

    explicit CVersionDLG(CWnd* pParent = nullptr);
    ~CVersionDLG() override;

    // Set by the caller: the loaded card's path (code page 932), empty without a card.
    CString m_strCardPath;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    CString m_strFirmware;
};
