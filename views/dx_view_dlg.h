// CDXViewDLG: the chooser of how a surround (360-degree) camera's picture is shown: fisheye (0),
// enlarged flat (2), panorama (3), ring (4), dome (5) or 180-degree VR panorama (6). The dialog
// only reports the choice; the main window runs the matching display command after OK.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/gdi_objects.h"
#include "views/image_button.h"

class CDXViewDLG : public CDialog {
public:
    enum { IDD = 174 };
    static constexpr int kIdcFirstMode = 32000;
    static constexpr int kIdcClose = 32006;
    static constexpr int kButtons = 7;

    explicit CDXViewDLG(CWnd* pParent = nullptr);
    ~CDXViewDLG() override;

    // Set by the caller: the model code (its field 0x3000 picks the layout).
    DWORD m_dwModelCode = 0;
    // In: the current mode (0-6; 1 outside the surround layouts). Out after OK: the chosen mode.
    BYTE m_byChoice = 1;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnPaint();
    void OnFisheye();
    void OnEnlargedFlat();
    void OnPanorama();
    void OnRing();
    void OnDome();
    void OnVrPanorama();
    void OnClose();

    DECLARE_MESSAGE_MAP()

private:
    bool InGroup3000() const { return (m_dwModelCode & 0x3000) == 0x3000; }
    void Choose(BYTE mode);

    CImageTab m_tabs[kButtons];
    // Normal, hover and pressed picture of each button.
    CBitmap m_images[kButtons][3];
};
