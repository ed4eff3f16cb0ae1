// CAccExtDLG: asks how many recordings (1 to 50) the acceleration extraction takes before its job
// runs. Ends with 1 and the count, 2, or 2306 when the loaded source went away.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"
#include "platform/ui/slider_ctrl.h"

class CAccExtDLG : public CDialog {
public:
    enum { IDD = 241 };
    static constexpr int kIdcTrackbar = 35514;
    static constexpr int kIdcCountText = 35504;

    explicit CAccExtDLG(CWnd* pParent = nullptr);
    ~CAccExtDLG() override;

    // In: the count shown first; out after result 1: the chosen count.
    int m_nCount = 30;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    CSliderCtrl m_ctrlTrackbar;
    CString m_strCount;
};
