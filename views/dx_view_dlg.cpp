/*
 * Offers a choice of view mode as a dialog of picture buttons and ends as soon as one is chosen. A
 * click, or Enter on a focused mode button, leads to Choose, which stores the mode and closes with
 * IDOK; the close button leaves the stored mode alone. InGroup3000 selects a second layout with
 * other pictures, a lower window and fewer usable buttons, and both initialisation and background
 * drawing must follow it.
 */
#include "views/dx_view_dlg.h"

#include "platform/ui/data_exchange.h"
#include "platform/ui/dc.h"
#include "platform/ui/png_resource.h"
#include "platform/ui/sys_colors.h"

namespace {

// The mode each of the six picture buttons reports.
constexpr BYTE kModes[6] = {0, 2, 3, 4, 5, 6};

constexpr UINT kPngBackground = 40700;
constexpr UINT kPngBackgroundGroup3000 = 40701;

} // namespace

BEGIN_MESSAGE_MAP(CDXViewDLG, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_BN_CLICKED(32000, &CDXViewDLG::OnFisheye)
ON_BN_CLICKED(32001, &CDXViewDLG::OnEnlargedFlat)
ON_BN_CLICKED(32002, &CDXViewDLG::OnPanorama)
ON_BN_CLICKED(32003, &CDXViewDLG::OnRing)
ON_BN_CLICKED(32004, &CDXViewDLG::OnDome)
ON_BN_CLICKED(32005, &CDXViewDLG::OnVrPanorama)
ON_BN_CLICKED(32006, &CDXViewDLG::OnClose)
END_MESSAGE_MAP()

CDXViewDLG::CDXViewDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CDXViewDLG::~CDXViewDLG() = default;

void CDXViewDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < kButtons; ++i) {
        DDX_Control(pDX, kIdcFirstMode + i, m_tabs[i]);
    }
}

BOOL CDXViewDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    const bool group = InGroup3000();
    // First picture of each button (0: none); the hover picture follows it, then the pressed one.
    const UINT first[kButtons] = {40810, 40820, group ? 40860u : 40830u, group ? 0u : 40840u, group ? 40870u : 40850u,
                                  group ? 0u : 40870u, 40800};
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int i = 0; i < kButtons; ++i) {
        // A button without pictures in this layout is skipped and keeps its images unset.
        if (first[i] == 0) {
            continue;
        }
        // With 40810 as the first number, 40810 is the normal picture, 40811 the hover picture and
        // 40812 the pressed one.
        for (UINT k = 0; k < 3; ++k) {
            LoadPngBitmap(first[i] + k, face, &m_images[i][k]);
        }
        const CBitmap* normal = &m_images[i][0];
        const CBitmap* hover = &m_images[i][1];
        m_tabs[i].SetImages(normal, &m_images[i][2], hover, normal, hover);
    }
    // The window takes the size of its background picture.
    SetWindowPos(nullptr, 0, 0, 601, group ? 418 : 603, SWP_NOMOVE | SWP_NOZORDER);
    if (group) {
        m_tabs[3].ShowWindow(SW_HIDE);
        m_tabs[4].MoveWindow(16, 320, 572, 82);
        // The VR button lies outside the shrunk window and has no picture: it must not take the
        // focus and answer Enter there.
        m_tabs[5].EnableWindow(FALSE);
    }
    // Maps the stored mode to a button index, the reverse of kModes: 0 and 1 give button 0, 2
    // gives 1, 6 gives 5. A larger value gives -1, which marks no button. The loop below leaves
    // out the last button, which closes the dialog and stands for no mode.
    const int selected = m_byChoice <= 1 ? 0 : m_byChoice <= 6 ? m_byChoice - 1 : -1;
    for (int i = 0; i < kButtons - 1; ++i) {
        m_tabs[i].SetSelected(i == selected);
    }
    return TRUE;
}

// Enter acts on the focused button and returns before CDialog handles the key. With the focus
// elsewhere it does nothing, so it cannot close the dialog without a choice.
BOOL CDXViewDLG::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        CWnd* focus = GetFocus();
        const int id = focus != nullptr ? focus->GetDlgCtrlID() : 0;
        // The range check keeps the index into kModes within 0 to 5, and the enabled check rules
        // out the button that the group layout disables.
        if (id >= kIdcFirstMode && id < kIdcFirstMode + 6 && focus->IsWindowEnabled()) {
            Choose(kModes[id - kIdcFirstMode]);
        } else if (id == kIdcClose) {
            EndDialog(IDCANCEL);
        }
        return FALSE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CDXViewDLG::OnEraseBkgnd(CDC* pDC) {
    const bool group = InGroup3000();
    CBitmap background;
    if (pDC != nullptr && LoadPngBitmap(group ? kPngBackgroundGroup3000 : kPngBackground, GetSysColor(COLOR_WINDOW),
                                        &background)) {
        CDC memory;
        memory.CreateCompatibleDC(pDC);
        CBitmap* old = memory.SelectObject(&background);
        const int height = group ? 418 : 603;
        // White pixels of the picture are treated as transparent and leave what is already in the
        // window.
        pDC->TransparentBlt(0, 0, 601, height, &memory, 0, 0, 601, height, RGB(255, 255, 255));
        // The picture is taken out of the memory context before both are destroyed at the end of
        // the block.
        memory.SelectObject(old);
    }
    return TRUE;
}

void CDXViewDLG::OnPaint() {
    // The window layer paints the background with the window, through the same drawing.
    CPaintDC dc(this);
    OnEraseBkgnd(&dc);
}

void CDXViewDLG::Choose(BYTE mode) {
    // Stored before the dialog ends, so the choice is in place when DoModal returns IDOK.
    m_byChoice = mode;
    EndDialog(IDOK);
}

// The click handlers pass the same numbers as kModes, so a click and Enter on one button give the
// same mode; a change to one must be made in the other.
void CDXViewDLG::OnFisheye() {
    Choose(0);
}
void CDXViewDLG::OnEnlargedFlat() {
    Choose(2);
}
void CDXViewDLG::OnPanorama() {
    Choose(3);
}
void CDXViewDLG::OnRing() {
    Choose(4);
}
void CDXViewDLG::OnDome() {
    Choose(5);
}
void CDXViewDLG::OnVrPanorama() {
    Choose(6);
}
void CDXViewDLG::OnClose() {
    OnCancel();
}
