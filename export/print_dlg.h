// CPrintDLG: the first window of printing stills (dialog 110). It shows the printer the pages go
// to, lets the user choose the frames (those the window shows now, or a number of seconds from the
// current frame on at a chosen rate), warns that ring and dome projections print as fisheye, and
// opens the print preview with the selection. It prints nothing itself.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/job_codes.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/spin_button_ctrl.h"

#include <vector>

class CD3DView;
class CPlayData;
class CPrintPreviewDLG;

class CPrintDLG : public CDialog {
public:
    enum { IDD = 110 };
    static constexpr int kIdcConfirm = 12000;
    static constexpr int kIdcPrinterName = 12010;
    static constexpr int kIdcCount = 12011;
    static constexpr int kIdcAllShown = 12020;
    static constexpr int kIdcByCount = 12021;
    static constexpr int kIdcRate = 12030;
    static constexpr int kIdcCountSpin = 12040;

    explicit CPrintDLG(CWnd* pParent = nullptr);
    ~CPrintDLG() override;

    // Filled by the main window before the run: the open recording's list type and data set, the
    // screen mode, the cameras' display types (camera 1 low nibble), the speed source, the current
    // frame and 16-split tile position, the cameras' mode bytes (camera 1 low nibble), the visible
    // part of each camera's picture, the cameras' angles (camera 1 first), which camera is in front
    // and the two views.
    BYTE m_nListType = 0;
    BYTE m_nScreenMode = 0;
    BYTE m_nCameraTypes = 0;
    BYTE m_nSpeedSource = 0;
    CPlayData* m_pPlayData = nullptr;
    DWORD m_nCurrentFrame = 0;
    BYTE m_nTilePosition = 0;
    BYTE m_nPackedModes = 0;
    std::vector<CRect> m_sourceRects;
    const int* m_pCameraAngles = nullptr;
    BYTE m_nFrontCamera = 0;
    CD3DView* m_pFirstView = nullptr;
    CD3DView* m_pSecondView = nullptr;

    // What the dialog offers (the tests read them).
    const CString& GetPrinterName() const { return m_strPrinterName; }
    const std::vector<DWORD>& GetIntervalValues() const { return m_intervalValues; }
    // The preview while it runs (null otherwise).
    CPrintPreviewDLG* GetPreview() const { return m_pPreview; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedAllShown();
    void OnBnClickedByCount();
    void OnBnClickedConfirm();
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void EnableCountControls(bool enable);

    CString m_strPrinterName;
    int m_nIntervalIndex = 0;
    std::vector<DWORD> m_intervalValues;
    CComboBox m_comboRate;
    CSpinButtonCtrl m_spinCount;
    CPrintPreviewDLG* m_pPreview = nullptr;
};
