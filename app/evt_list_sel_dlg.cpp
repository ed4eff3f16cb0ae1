/*
 * Builds the check boxes at run time from the model number and the trigger bits, follows the
 * clicks itself and turns the final states into a filter mask. Index k ties everything together:
 * m_boxes, m_chkBoxes, m_nBoxState and the control id kIdcFirstBox + k all describe the same box.
 * The caller must set the model, bits and mask before the dialog starts, since OnInitDialog lays
 * out from them. Only OnOK writes the mask back.
 */
#include "app/evt_list_sel_dlg.h"

#include "platform/ui/data_exchange.h"

#include <QWidget>

BEGIN_MESSAGE_MAP(CEvtListSelDLG, CDialog)
ON_BN_CLICKED(CEvtListSelDLG::kIdcSelectAll, &CEvtListSelDLG::OnBnClickedSelectAll)
ON_BN_CLICKED(CEvtListSelDLG::kIdcClearAll, &CEvtListSelDLG::OnBnClickedClearAll)
ON_BN_CLICKED(CEvtListSelDLG::kIdcSort, &CEvtListSelDLG::OnBnClickedSort)
END_MESSAGE_MAP()

CEvtListSelDLG::CEvtListSelDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CEvtListSelDLG::~CEvtListSelDLG() = default;

void CEvtListSelDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kIdcSelectAll, m_btnSelectAll);
    DDX_Control(pDX, kIdcClearAll, m_btnClearAll);
    DDX_Control(pDX, kIdcSort, m_btnSort);
}

BOOL CEvtListSelDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    CRect window;
    GetWindowRect(&window);

    m_boxes = TriggerBoxesForModel(m_nModel, m_dwTriggerBits);
    // This count bounds every later loop over the boxes. It must not exceed kMaxTriggerBoxes, the
    // size of the fixed arrays indexed below.
    m_nBoxCount = static_cast<BYTE>(m_boxes.size());
    for (int k = 0; k < m_nBoxCount; ++k) {
        const TriggerBoxRect place = TriggerBoxPlacement(m_nModel, k);
        const CRect rect(place.left, place.top, place.right, place.bottom);
        m_chkBoxes[k].Create(CString::FromUtf8(m_boxes[k].label),
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX | BS_MULTILINE, rect, this,
                             kIdcFirstBox + k);
        m_nBoxState[k] = TriggerBoxStartsChecked(m_nModel, m_boxes[k], m_dwTriggerMask) ? 1 : 0;
        m_chkBoxes[k].SetCheck(m_nBoxState[k] != 0 ? BST_CHECKED : BST_UNCHECKED);
    }

    const int width = window.Width();
    const int height = TriggerDialogHeight(m_nModel, m_nBoxCount);
    ResizeWindow(window.left, window.top, width, height);
    // The two buttons sit around the centre with a gap of 10: at width 400, half is 200, so they
    // span 95 to 195 and 205 to 305.
    const int half = width / 2;
    m_btnSelectAll.MoveWindow(half - 105, height - 110, 100, 30);
    m_btnClearAll.MoveWindow(half + 5, height - 110, 100, 30);
    m_btnSort.MoveWindow(width - 340, height - 70, 100, 30);
    GetDlgItem(IDOK)->MoveWindow(width - 230, height - 70, 100, 30);
    GetDlgItem(IDCANCEL)->MoveWindow(width - 120, height - 70, 100, 30);
    if (m_nBoxCount == 0) {
        m_btnSort.EnableWindow(FALSE);
    }
    UpdateData(FALSE);
    return TRUE;
}

void CEvtListSelDLG::ResizeWindow(int x, int y, int width, int height) {
    // The window layer holds a dialog without a sizing frame at its template's size, so the
    // limits are lifted for the move and set again to the new size.
    QWidget* widget = GetWidget();
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    MoveWindow(x, y, width, height);
    widget->setFixedSize(widget->size());
}

BOOL CEvtListSelDLG::OnCmdMsg(UINT nID, int nCode) {
    // The subtraction also sorts out the other controls: id 33006 gives box 2, while the sort
    // button's 33003 gives -1 and fails the range test.
    const int k = static_cast<int>(nID) - kIdcFirstBox;
    if (nCode == static_cast<int>(BN_CLICKED) && k >= 0 && k < m_nBoxCount) {
        m_nBoxState[k] = m_nBoxState[k] != 0 ? 0 : 1;
        m_chkBoxes[k].SetCheck(m_nBoxState[k] != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    // Passed on in every case, so that the message map still serves the push buttons.
    return CDialog::OnCmdMsg(nID, nCode);
}

void CEvtListSelDLG::SetAllBoxes(int state) {
    for (int k = 0; k < m_nBoxCount; ++k) {
        m_nBoxState[k] = state;
        m_chkBoxes[k].SetCheck(state != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
}

void CEvtListSelDLG::OnBnClickedSelectAll() {
    SetAllBoxes(1);
}

void CEvtListSelDLG::OnBnClickedClearAll() {
    SetAllBoxes(0);
}

void CEvtListSelDLG::OnOK() {
    UpdateData(TRUE);
    // Only the states of boxes that exist are copied, which keeps states the same length as
    // m_boxes.
    const std::vector<int> states(m_nBoxState.begin(), m_nBoxState.begin() + m_nBoxCount);
    m_dwTriggerMask = TriggerMaskFromBoxes(m_nModel, m_boxes, states);
    EndDialog(IDOK);
}

void CEvtListSelDLG::OnBnClickedSort() {
    EndDialog(kResultSort);
}
