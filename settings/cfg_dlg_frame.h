// CCfgDlgFrame: what every recording-settings dialog and the model chooser share: the launch
// values given before the modal run, the close request of a removed source (the dialog ends with
// 2, asking nothing and writing nothing), moving the window by dragging its client area, and the
// hand-over to another family's dialog.
#pragma once

#include "cardformat/format_block.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/status.h"
#include "platform/core/types.h"
#include "platform/ui/dialog.h"
#include "settings/cfg_dialog_factory.h"

class ILoadedSource;

class CCfgDlgFrame : public CDialog {
public:
    // The card's drive is resolved through roots (fixture trees in tests).
    CCfgDlgFrame(UINT templateId, SystemRoots roots);

    // The eight launch values, stored before the modal run. True.
    BOOL SetLaunchParameters(ILoadedSource* data, BYTE listsLoaded, int modelNumber, DWORD allowedMask,
                             const CString& dataPath, BYTE readOnly, void* callerA, void* callerB);
    void SetOwnerWindow(HWND owner) { m_hOwnerWindow = owner; }
    // Every launch value of a factory run, the owner window included.
    void SetLaunch(const CfgLaunch& launch);

    int GetModelNumber() const { return m_nModelNumber; }
    const CString& GetDataPath() const { return m_strDataPath; }
    bool IsListsLoaded() const { return m_bListsLoaded != 0; }

    LRESULT OnAbortMessage(WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);

protected:
    // The settings the dialog starts from: those of the loaded file-layout source when the dialog
    // only shows that source's model, else a copy of the card's primary format block.
    CFormatBlock CardSettingsImage() const;
    // The launch values with another model number, for the dialog of another family: this
    // dialog's lists-loaded flag goes along by address, so a dialog that reads the lists says so.
    CfgLaunch LaunchFor(int modelNumber);
    // Ends this dialog with 2 (nothing saved, nothing asked) and runs the dialog of modelNumber's
    // family with this dialog's launch values; its result is not looked at.
    void SwitchToFamilyOf(int modelNumber);

    // A message box over the dialog, text and caption in UTF-8; the button chosen.
    int Ask(const char* utf8Text, const char* utf8Title, UINT type);
    // Whether the card is still in its drive (the drive behind the source path opens with a size).
    // Otherwise the user is told: that the card may not be opened for lack of rights (the dialog
    // stays), or that no card is inserted (the dialog ends).
    bool CheckCardPresent();
    void TellCardNotOpened(const SysError& error);
    // Tells the user why a save's write of the card's settings (WriteCardSettings' result, and the
    // copies it had written) did not end done: one copy written and the other not (the card opens
    // with its whole copy, and the dialog stays so that saving again writes both), the write
    // protection (the dialog stays), or a failed write (the dialog ends).
    void TellSettingsNotWritten(BYTE result, DWORD written);
    // The card's recording lists read through the progress dialog's list job with the caller's
    // card reader; the job's result (1 read, 2 cancelled, 4 closed from outside). After 1 the
    // lists count as loaded.
    INT_PTR RunListReadJob();
    // The backup dialog on the card's recordings for a model; its result. The data path follows
    // the folder the user ended with. everything: every recording of the card is backed up, not
    // only those ticked in the main window's list (the offer before a save gives them up).
    INT_PTR RunBackupDialog(int modelNumber, bool everything = false);
    // A changed password on save: an empty one after a question, otherwise a number of 1000 to
    // 9999 typed again in the password prompt. False when the save stops (the user was told why).
    bool ConfirmPassword(const CString& password, const CString& loadedPassword);
    // Whether the card was opened on one copy of its settings (the other damaged, unreadable or
    // different): then a save writes both copies even when nothing was changed, so that the
    // warning given at the open can be followed.
    bool CardCopiesToMend() const;
    // Whether the card holds recordings newer than its settings' counters: 1 yes, 0 no; -1 after
    // telling the user that the card could not be looked at.
    int NewerRecordingsOnCard();
    // The questions before a save gives the card's recordings up: a backup first (the card's lists
    // read when they are not yet), then whether to go on. True when the user goes on.
    bool ConfirmGivingRecordingsUp();

    HWND m_hOwnerWindow = 0;
    ILoadedSource* m_pData = nullptr;
    void* m_pCallerA = nullptr;
    int m_nModelNumber = -1;
    CString m_strDataPath;
    DWORD m_nAllowedMask = 0xFFFFFFFF;
    CPoint m_dragStart;
    int m_nDragging = 0;
    void* m_pCallerB = nullptr;
    BYTE m_bListsLoaded = 0;
    BYTE m_bReadOnly = 0;
    SystemRoots m_roots;

    DECLARE_MESSAGE_MAP()
};
