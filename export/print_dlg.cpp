/*
 * Sets up the print dialog from the recording the main window handed over, then turns the user's
 * choice into a start, count and step of frames and runs the preview on them. OnInitDialog and
 * Confirm use m_pPlayData unchecked, so it must be set before the dialog runs. The rate list and
 * m_intervalValues are filled in step, and m_nIntervalIndex, exchanged by DoDataExchange, is an
 * index into both. The preview runs nested inside the Confirm handler, and m_pPreview lets OnAbort
 * reach it meanwhile.
 */
#include "export/print_dlg.h"

#include "export/print_preview_dlg.h"
#include "export/print_selection.h"
#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/print_dialog.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "views/utf8_text.h"

#include <algorithm>

namespace {

// Ring and dome projections cannot be printed as shown.
bool PrintsAsFisheye(BYTE type) {
    return type == 4 || type == 5;
}

} // namespace

BEGIN_MESSAGE_MAP(CPrintDLG, CDialog)
ON_BN_CLICKED(CPrintDLG::kIdcAllShown, &CPrintDLG::OnBnClickedAllShown)
ON_BN_CLICKED(CPrintDLG::kIdcByCount, &CPrintDLG::OnBnClickedByCount)
ON_BN_CLICKED(CPrintDLG::kIdcConfirm, &CPrintDLG::OnBnClickedConfirm)
ON_MESSAGE(kMsgCloseDialogs, &CPrintDLG::OnAbort)
END_MESSAGE_MAP()

CPrintDLG::CPrintDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CPrintDLG::~CPrintDLG() = default;

void CPrintDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kIdcRate, m_comboRate);
    DDX_Control(pDX, kIdcCountSpin, m_spinCount);
    DDX_Text(pDX, kIdcPrinterName, m_strPrinterName);
    DDX_CBIndex(pDX, kIdcRate, m_nIntervalIndex);
}

BOOL CPrintDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    CString name;
    // On failure the setup below is skipped: m_intervalValues stays empty, so a choice by count
    // ends at the index check in Confirm.
    if (GetDefaultPrinterName(name) == DefaultPrinter::kFailed) {
        MessageBox(J("プリンタを設定できません"), J("エラー"), MB_OK);
        return TRUE;
    }
    m_strPrinterName = name;
    CheckRadioButton(kIdcAllShown, kIdcByCount, kIdcAllShown);
    EnableCountControls(false);
    UpdateData(FALSE);

    const CPlayData& data = *m_pPlayData;
    const BYTE rate = data.GetFrameRate();
    const WORD unit = data.GetFrameRateUnit();
    const DWORD limit = PrintSecondsLimit(data.GetFrameCount(), m_nCurrentFrame, rate, unit);
    // The spin button takes signed values, so the limit is cut to the largest int; a limit of 0
    // still gives the valid range 1 to 1.
    m_spinCount.SetRange32(1, static_cast<int>(std::clamp<DWORD>(limit, 1, 0x7FFFFFFF)));
    m_spinCount.SetPos32(1);

    m_intervalValues.clear();
    m_comboRate.ResetContent();
    for (const PrintRate& r : BuildPrintRates(rate, unit)) {
        // Index -1 appends without sorting, which keeps the list's order equal to that of
        // m_intervalValues.
        m_comboRate.InsertString(-1, r.text.GetString());
        m_intervalValues.push_back(r.framesPerHour);
    }
    // Without a rate there is nothing to count frames by.
    if (m_intervalValues.empty()) {
        if (CWnd* byCount = GetDlgItem(kIdcByCount)) {
            byCount->EnableWindow(FALSE);
        }
    }
    m_nIntervalIndex = 0;
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    UpdateData(FALSE);
    // FALSE keeps the focus on Cancel, where GotoDlgCtrl put it; TRUE would let the dialog choose
    // the focus itself.
    return FALSE;
}

void CPrintDLG::EnableCountControls(bool enable) {
    for (int id : {kIdcCount, kIdcCountSpin, kIdcRate}) {
        if (CWnd* item = GetDlgItem(id)) {
            item->EnableWindow(enable ? TRUE : FALSE);
        }
    }
}

void CPrintDLG::OnBnClickedAllShown() {
    EnableCountControls(false);
    UpdateData(FALSE);
}

void CPrintDLG::OnBnClickedByCount() {
    EnableCountControls(true);
    UpdateData(FALSE);
}

void CPrintDLG::OnBnClickedConfirm() {
    UpdateData(TRUE);
    // One nibble for each camera: 0x41 gives 1 for camera 1 and 4 for camera 2, so the warning
    // appears. Anything but OK closes the dialog without a preview.
    if (PrintsAsFisheye(m_nCameraTypes & 0x0F) || PrintsAsFisheye(m_nCameraTypes >> 4)) {
        if (MessageBox(J("リング型表示/ドーム型表示は\n印刷画面では魚眼表示となります。\nよろしいですか？"),
                       J("警告"), MB_OKCANCEL) != IDOK) {
            EndDialog(0);
            return;
        }
    }
    EndDialog(0);
    // The dialog is over: it leaves the screen now, not once the preview it opens has closed.
    ShowWindow(SW_HIDE);
    const CPlayData& data = *m_pPlayData;
    PrintSelection selection;
    switch (GetCheckedRadioButton(kIdcAllShown, kIdcByCount)) {
    case kIdcByCount: {
        // The index is -1 when the list has no selection, and the list may be empty.
        if (m_nIntervalIndex < 0 || static_cast<std::size_t>(m_nIntervalIndex) >= m_intervalValues.size()) {
            return;
        }
        int low = 1, high = 1;
        m_spinCount.GetRange32(low, high);
        // A typed number can lie outside the spin button's range, so it is brought back into it
        // before it counts as seconds.
        const DWORD seconds = static_cast<DWORD>(std::clamp(m_spinCount.GetPos32(), low, high));
        selection = SelectFramesAtRate(data.GetFrameCount(), m_nCurrentFrame, data.GetFrameRate(),
                                       data.GetFrameRateUnit(), seconds,
                                       m_intervalValues[static_cast<std::size_t>(m_nIntervalIndex)]);
        break;
    }
    case kIdcAllShown:
        selection = SelectShownFrames(data.GetFrameCount(), m_nCurrentFrame, m_nScreenMode, m_nTilePosition);
        break;
    default:
        return;
    }
    CPrintPreviewDLG preview(this);
    switch (m_nScreenMode) {
    case 10:
    case 11:
    case 12:
    case 14:
        preview.SetupTwoCameraSelection(m_nListType, m_pPlayData, selection.start, selection.count,
                                        selection.step, m_nScreenMode, m_nCameraTypes, m_nFrontCamera,
                                        m_nSpeedSource, m_nPackedModes, m_sourceRects, m_pCameraAngles,
                                        m_pFirstView, m_pSecondView);
        break;
    default:
        preview.SetupSelection(m_nListType, m_pPlayData, selection.start, selection.count, selection.step,
                               m_nScreenMode, m_nSpeedSource, m_nPackedModes, m_sourceRects, m_pCameraAngles);
        break;
    }
    // The preview lives on this stack frame, so the pointer is set just for the modal run and
    // cleared before the object goes.
    m_pPreview = &preview;
    const INT_PTR result = preview.DoModal();
    m_pPreview = nullptr;
    if (result == kResultAborted) {
        // Replaces the result 0 set above, so that whoever ran this dialog learns of the abort
        // too.
        EndDialog(kResultAborted);
    }
}

LRESULT CPrintDLG::OnAbort(WPARAM wParam, LPARAM lParam) {
    if (m_pPreview != nullptr) {
        // Posted, not sent: the preview's own message loop handles it after this handler has
        // returned.
        m_pPreview->PostMessage(kMsgCloseDialogs, wParam, lParam);
    }
    EndDialog(kResultAborted);
    return 0;
}
