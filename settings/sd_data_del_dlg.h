// CSDDataDelDLG: deletes the recorded data on the loaded card and/or resets its recording settings
// to a model's factory settings. On a raw-layout card nothing is erased sector by sector:
// deleting advances the format block's generation past the newest recordings, so that the
// recorder and this program no longer accept the old records; on a file-layout card the
// recording, audio and log files are deleted and config/set.ini is rewritten.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "platform/ui/dialog.h"
#include "settings/recording_files.h"

class ILoadedSource;
class CCardReader;

class CSDDataDelDLG : public CDialog {
public:
    enum { IDD = 121 };
    static constexpr int kIdcExecute = 17000;
    static constexpr int kIdcDelete = 17040;
    static constexpr int kIdcReset = 17041;

    explicit CSDDataDelDLG(SystemRoots roots = {});
    ~CSDDataDelDLG() override;

    int m_bDeleteRecordings = 1;
    int m_bResetSettings = 0;
    ILoadedSource* m_pData = nullptr;
    BYTE m_nFamily = 0;
    BYTE m_nSubBlocks = 0;
    int m_nModelNumber = 0;
    BYTE m_bListsLoaded = 0;
    // The reader the list-reading job reads the card again with.
    CCardReader* m_pListReader = nullptr;
    BYTE m_bWiped = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedExecute();
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void EnableControls(BOOL enable);
    // Each returns false when the work stopped (the dialog stays open), true when it is done.
    bool RunFileLayout();
    bool RunRawLayout();
    bool ReadListsAgain();
    // Raises the counters to the newest records the card's management-area scan finds under the
    // given format id.
    void NewestRecordCounters(BYTE formatId, DWORD& normal, DWORD& event, DWORD& log) const;
    void ShowError(const char* utf8);

    SystemRoots m_roots;
};
