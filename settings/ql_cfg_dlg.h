// CQLCfgDLG: the recording-settings dialog of the first card-based family (ZMQ-15, ZMQ-16, VT-17,
// VT-18, PX-22, VT-23 to VT-26, PX-32, PX-33). It edits a private copy of the card's format block
// and writes it back, with its mirror and the config folder's side files, only on "SDカードへ保存".
// The launch parameters, the model combo, the read-only mode, the unsaved-change question, the
// close request and dragging the window by its client area are the frame that every family's
// dialog shares.
#pragma once

#include "cardformat/format_block.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "platform/ui/dialog.h"
#include "settings/cfg_controls.h"

#include <vector>

class CPlayData;
class CComboBox;

class CQLCfgDLG : public CDialog {
public:
    enum { IDD = 130 };
    static constexpr int kIdcModelChange = 20005;
    static constexpr int kIdcFormat = 20006;
    static constexpr int kIdcDeleteData = 20007;
    static constexpr int kIdcBackup = 20008;
    static constexpr int kIdcDefaults = 20011;
    static constexpr int kIdcCardId = 20100;
    static constexpr int kIdcPassword = 20101;
    static constexpr int kIdcModelName = 20102;
    static constexpr int kIdcEasyMode = 20200;
    static constexpr int kIdcAngleDetection = 20201;
    static constexpr int kIdcSetDateTime = 20202;
    static constexpr int kIdcAux = 20204;
    static constexpr int kIdcEndLabelLow = 20402;
    static constexpr int kIdcEndLabelHigh = 20403;
    static constexpr int kIdcFirstValueText = 20410;
    static constexpr int kIdcCardSettingsLabel = 20641;
    static constexpr int kIdcFirstSlider = 20780;
    static constexpr int kIdcFirstSliderLabel = 20380;
    static constexpr int kIdcModel = 20817;
    static constexpr int kIdcDate = 21000;
    static constexpr int kIdcTime = 21001;

    // The card's drive is resolved through roots (fixture trees in tests).
    explicit CQLCfgDLG(SystemRoots roots = {});
    ~CQLCfgDLG() override;

    // The eight launch values, stored before the modal run. modelNumber -1 takes the model from
    // the card's settings; allowedMask selects the models the model combo offers. True.
    BOOL SetLaunchParameters(CPlayData* data, BYTE listsLoaded, int modelNumber, DWORD allowedMask,
                             const CString& dataPath, BYTE readOnly, void* callerA, void* callerB);
    void SetOwnerWindow(HWND owner) { m_hOwnerWindow = owner; }

    // Fills every control from the settings image and the card's config folder and keeps the
    // packed values as loaded, for the change detection. True.
    BOOL LoadControls();
    // The setting words of the controls for the selected model; false (words untouched) when the
    // selected model is not one of this family.
    BOOL PackSettingWords(DWORD& word1, DWORD& word2) const;
    void PackSensitivityWord(WORD& word) const;

    void OnBnClickedSaveToCard();
    void OnBnClickedCancel();
    void OnCbnSelchangeRecordingMethod();
    void OnCbnSelchangeQuality();
    void OnCbnSelchangeGSensorRecording();
    void OnBnClickedDefaults();
    void OnBnClickedEasyMode();
    void OnBnClickedSetDateTime();
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    // The close request of a removed source: ends with 2, asking nothing and writing nothing.
    LRESULT OnAbortMessage(WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);

    int GetModelNumber() const { return m_nModelNumber; }
    const CString& GetDataPath() const { return m_strDataPath; }
    bool IsDeleteRecordingsOnSave() const { return m_bDeleteOnSave != 0; }
    const CFormatBlock& GetSettingsImage() const { return m_image; }
    int GetCardModelEntry() const { return m_nCardModelEntry; }

protected:
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

private:
    // The selected model combo item's entry; 37 when the item stands for no model.
    int SelectedEntry() const;
    int ControlModelNumber() const;
    // Controls from m_controls and the members, and back.
    void ShowControls();
    void ReadControls();
    // Reads the controls while keeping the model combo's selection from before in m_nPrevModelSel.
    void ReadControlsKeepingModel();
    void RestoreModelSelection();
    CTime TimeToStore() const;
    bool IsUnchanged(DWORD word1, DWORD word2, WORD sensitivity, CTime time) const;
    // The save's steps after the questions: block, mirror, side files. False when the dialog
    // stays open.
    bool WriteFormatBlock(DWORD word1, DWORD word2, WORD sensitivity);
    bool WriteSideFiles(CTime time);
    // Wipe question; false when the save stops.
    bool DecideWipe(DWORD word1);
    void ShowWriteProtected();
    int Ask(const char* utf8Text, const char* utf8Title, UINT type);
    CComboBox* Combo(int id) const;

    HWND m_hOwnerWindow = 0;
    CPlayData* m_pData = nullptr;
    CFormatBlock m_image;
    void* m_pCallerA = nullptr;
    int m_nModelNumber = -1;
    CString m_strDataPath;
    DWORD m_nAllowedMask = 0xFFFFFFFF;
    CPoint m_dragStart;
    int m_nDragging = 0;
    void* m_pCallerB = nullptr;
    SystemRoots m_roots;

    CfgControls m_controls;
    int m_nModelSel = 0;
    int m_nPrevModelSel = 0;
    int m_nCardModelEntry = 37;
    std::vector<int> m_modelEntries;
    CTime m_dateValue;
    CTime m_timeValue;
    BOOL m_bDateTimeCheck = FALSE;

    BYTE m_bListsLoaded = 0;
    BYTE m_bReadOnly = 0;
    BYTE m_bDeleteOnSave = 0;
    CString m_strLoadedCardId;
    CString m_strLoadedPassword;
    CTime m_loadedTime;
    BOOL m_bLoadedDateTimeCheck = FALSE;
    BOOL m_bLoadedAngleDetection = FALSE;
    DWORD m_nLoadedWord1 = 0;
    WORD m_nLoadedSensitivity = 0;
    DWORD m_nLoadedWord2 = 0;
    DWORD m_nDefaultWord = 0;
    WORD m_nIndividualSensitivity = 0;
    DWORD m_nEasyModeMemory = 0;
};
