// CEvtListSelDLG: the trigger filter of the event list. It shows one check box per trigger kind
// the model can record, checked from the current filter mask, and ends with 1 and a new mask
// ("表示"), 6 to sort the list by trigger instead ("並び替え"), or 2 ("キャンセル").
#pragma once

#include "app/trigger_boxes.h"
#include "platform/ui/button.h"
#include "platform/ui/dialog.h"

#include <array>
#include <vector>

class CEvtListSelDLG : public CDialog {
public:
    enum { IDD = 175 };
    static constexpr int kIdcSelectAll = 33000;
    static constexpr int kIdcClearAll = 33001;
    static constexpr int kIdcDummy = 33002;
    static constexpr int kIdcSort = 33003;
    static constexpr int kIdcFirstBox = 33004;
    static constexpr int kResultSort = 6;

    explicit CEvtListSelDLG(CWnd* pParent = nullptr);
    ~CEvtListSelDLG() override;

    // Set by the caller: the loaded source's model number and the OR of the event flag words of
    // all event recordings (0 for the file-layout family).
    int m_nModel = 0;
    DWORD m_dwTriggerBits = 0;
    // In: the current filter mask; out after result 1: the chosen one.
    DWORD m_dwTriggerMask = 0xFFFFFFFF;

    // The number of check boxes made at start.
    BYTE GetBoxCount() const { return m_nBoxCount; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Clicks of the check boxes toggle them here (they do not toggle by themselves).
    BOOL OnCmdMsg(UINT nID, int nCode) override;

    void OnBnClickedSelectAll();
    void OnBnClickedClearAll();
    void OnBnClickedSort();

    DECLARE_MESSAGE_MAP()

private:
    void SetAllBoxes(int state);
    // Moves and sizes the dialog's window (outer rectangle on the screen).
    void ResizeWindow(int x, int y, int width, int height);

    BYTE m_nBoxCount = 0;
    std::vector<TriggerBox> m_boxes;
    CButton m_btnSelectAll;
    CButton m_btnClearAll;
    CButton m_btnSort;
    std::array<CButton, kMaxTriggerBoxes> m_chkBoxes;
    std::array<int, kMaxTriggerBoxes> m_nBoxState{};
};
