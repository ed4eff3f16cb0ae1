// CDctSelDLG: the chooser of the reference recording on which the person-detection areas are
// drawn. It lists the data set's normal recordings, then its event recordings, and gives the one
// chosen back as a list type and an index within that list.
#pragma once

#include "platform/core/types.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"

class ILoadedRecordings;

class CDctSelDLG : public CDialog {
public:
    enum { IDD = 233 };
    static constexpr int kIdcList = 38580;

    CDctSelDLG();
    ~CDctSelDLG() override;

    // Set before the run.
    const ILoadedRecordings* m_pData = nullptr;
    // After OK: 0x11 a normal recording, 0x12 an event recording, and its index in that list.
    BYTE m_nListType = 0;
    int m_nIndex = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnLbnDblclkList();

    DECLARE_MESSAGE_MAP()

private:
    CListBox m_list;
};
