// CDRCfgDLG: the recording-settings dialog of the older model group, the file-layout recorders
// VT-05 to VT-08, VT-13 and VT-14 (and "VT-06/07", a card without set.ini and sound folders)
// that keep their settings in config/set.ini. It edits a copy of the card's set.ini model and, on
// save, writes set.ini and the side files time.ini, selfadj.ini and sdid.ini into the config
// folder of the card (or, in folder mode, of a folder of copies), keeps the sound folders in step
// with the model and deletes the recordings when the recording method or the model changed. All
// six models share the dialog: a model change lays the controls out anew and keeps the values the
// new model does not offer for a change back.
#pragma once

#include "cardformat/set_ini.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/slider_ctrl.h"
#include "settings/cfg_dlg_frame.h"
#include "settings/dr_cfg_values.h"

#include <array>
#include <string>
#include <vector>

class CDRCfgDLG : public CCfgDlgFrame {
public:
    enum { IDD = 131 };
    static constexpr int kIdcModelChange = 20005;
    static constexpr int kIdcFormat = 20006;
    static constexpr int kIdcDeleteData = 20007;
    static constexpr int kIdcCardId = 20100;
    static constexpr int kIdcPassword = 20101;
    static constexpr int kIdcModelName = 20102;
    static constexpr int kIdcEasyMode = 20200;
    static constexpr int kIdcAngleDetection = 20201;
    static constexpr int kIdcSetDateTime = 20202;
    static constexpr int kIdcCardFormat = 20203;
    static constexpr int kIdcRecordAudio = 20210;
    static constexpr int kIdcEventBeep = 20211;
    static constexpr int kIdcParking = 20212;
    static constexpr int kIdcHistoryLabel = 20304;
    static constexpr int kIdcEndLabelLow = 20402;
    static constexpr int kIdcEndLabelHigh = 20403;
    static constexpr int kIdcFirstSliderLabel = 20404;
    static constexpr int kIdcFirstValueText = 20410;
    static constexpr int kIdcParkingRateLabel = 20504;
    static constexpr int kIdcPulseLabel = 20505;
    static constexpr int kIdcCardSettingsLabel = 20641;
    static constexpr int kIdcPasswordLabel = 20642;
    static constexpr int kIdcFirstSlider = 20780;
    static constexpr int kIdcMethod = 20800;
    static constexpr int kIdcQuality = 20802;
    static constexpr int kIdcFrameRate = 20804;
    static constexpr int kIdcHistory = 20805;
    static constexpr int kIdcParkingRate = 20806;
    static constexpr int kIdcEventTime = 20807;
    static constexpr int kIdcOverwrite = 20812;
    static constexpr int kIdcModel = 20817;
    static constexpr int kIdcImageSize = 20821;
    static constexpr int kIdcPulse = 20859;
    static constexpr int kIdcDate = 21000;
    static constexpr int kIdcTime = 21001;

    // The combos, in the order of their data exchange.
    enum Combo {
        kMethod,
        kSize,
        kRate,
        kQuality,
        kOverwrite,
        kEventTime,
        kHistory,
        kParkRate,
        kPulse,
        kModel
    };
    static constexpr int kComboCount = 10;

    // Cards and their mounts are resolved through roots (fixture trees in tests).
    explicit CDRCfgDLG(SystemRoots roots = {});
    ~CDRCfgDLG() override;

    // Fills the controls from the settings model and the config folder's side files for the
    // dialog's model, and keeps the values as loaded for the change tests. True.
    BOOL LoadControls();

    void OnBnClickedSaveToCard();
    void OnBnClickedCancel();
    void OnBnClickedFormat();
    void OnBnClickedDeleteData();
    void OnBnClickedModelChange();
    void OnBnClickedParkingMode();
    void OnBnClickedEasyMode();
    void OnBnClickedSetDateTime();
    void OnCbnSelchangeRecordingMethod();
    void OnCbnSelchangeImageSize();
    void OnCbnSelchangeFrameRate();
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    void OnCustomDrawOverallSlider(NMHDR* header, LRESULT* result);
    void OnCustomDrawDetailSlider(UINT id, NMHDR* header, LRESULT* result);

    // What the tests look at.
    const CSetIni& GetSettingsModel() const { return m_settings; }
    int GetCardModelEntry() const { return m_nCardModelEntry; }
    int GetSelectedEntry() const { return SelectedEntry(); }
    DWORD GetLoadedSettingWord() const { return m_nLoadedWord; }
    WORD GetLoadedSensitivityWord() const { return m_nLoadedSensitivity; }
    // The setting word of the controls as the save packs it for the selected model.
    DWORD PackedSettingWord() const {
        return PackSettingWord(SelectedEntry(), IsDrNewEntry(SelectedEntry()));
    }
    int GetSliderMaximum() const { return m_nSliderMax; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

private:
    // dr_cfg_dlg.cpp: controls, loading and packing.
    int ControlModel() const;
    // The entry of the model the loading lays the controls out for.
    int LoadedLayoutEntry() const;
    int SelectedEntry() const;
    bool NoModelOffered() const { return m_modelEntries.empty(); }
    // Data exchange in with the model selection of before kept aside, and putting it back.
    void ReadControlsKeepingModel();
    void RestoreModelSelection();
    void FillCombo(Combo combo, const std::vector<std::string>& items);
    // "---" alone, item 0 selected, disabled.
    void FillPlaceholder(Combo combo);
    void Enable(int id, bool enable);
    void Show(int id, bool show);
    // The per-model part of loading.
    void LoadOldModel(int model, int accSen);
    void LoadNewModel(int model);
    void LoadEventTimes(bool newModel);
    void SetSliderMaximum(int maximum);
    void EnableEasyControls(bool easy);
    void ShowSliderPositions();
    // The side files: time.ini, sdid.ini, selfadj.ini.
    void LoadSideFiles();
    // The words of the controls for an entry: the setting word with or without the history bits,
    // the sensitivity word of the positions (compare: on the nine-step scale for the old models).
    DWORD PackSettingWord(int entry, bool withHistory) const;
    WORD PackSensitivityWord(int entry, bool compare) const;
    CTime TimeToStore() const;
    // Whether the controls hold what was loaded (Cancel counts VT-06 and VT-07 as the combined
    // card's model).
    bool IsUnchanged(int entry, bool forCancel) const;
    void ShowUnsupportedModel();
    void ShowWriteProtected();
    int Ask(const std::string& utf8Text, const char* utf8Title, UINT type);
    std::string RootFolder() const;

    // dr_cfg_dlg_save.cpp: the save's steps after the questions. False when the dialog stays open.
    bool CheckPasswordOnSave();
    // Backup and wipe questions; false when the save stops. wipe: the recordings go.
    bool DecideWipe(DWORD word, int entry, bool& wipe);
    bool WriteSetIni(DWORD word, int entry);
    bool UpdateAudioFolders(int entry);
    bool WriteSideFiles(CTime time);
    // A failed write of a file or folder of the config folder: the write-protect message or one
    // that names it.
    void ShowWriteFailure(const std::string& name, const SysError& error, bool removing);

    // dr_cfg_dlg_handlers.cpp.
    // After a format or data delete: the card's settings read again.
    void TakeCardAgain();
    void RefillFrameRates(int fullIndex, bool newModel);
    void UpdateSliderValue(int index, int position);

    // dr_cfg_dlg_model_change.cpp.
    void ChangeToOldModel(int oldEntry, int newEntry);
    void ChangeToNewModel(int oldEntry, int newEntry);
    void ConvertFromNewModel();
    void ConvertFromOldModel(int oldEntry);

    CSetIni m_settings;
    std::array<CComboBox, kComboCount> m_combos;
    std::array<CSliderCtrl, 4> m_sliders;
    std::array<CString, 4> m_strValueTexts;
    CString m_strEndLabelLow;
    CString m_strEndLabelHigh;
    CString m_strPassword;
    CString m_strCardId;
    CString m_strModelName;
    CTime m_dateValue;
    CTime m_timeValue;
    int m_bRecordAudio = 0;
    int m_bEventBeep = 0;
    int m_bParking = 0;
    int m_bSetDateTime = 0;
    int m_bEasyMode = 0;
    int m_bAngleDetection = 0;
    int m_bCardFormat = 0;
    CTime m_loadedTime;
    std::array<int, kComboCount> m_sel{};
    int m_nPrevModelSel = 0;
    std::vector<int> m_modelEntries;
    // The entry the controls are laid out for: the loaded model's, then the one changed to.
    int m_nShownEntry = kDrEntryVT13;
    // Overall, X, Y, Z.
    std::array<int, 4> m_sensitivity{5, 5, 5, 5};
    int m_nCardModelEntry = 0;
    int m_nSliderMax = 9;
    DWORD m_nLoadedWord = 0;
    WORD m_nLoadedSensitivity = 0;
    CString m_strLoadedPassword;
    CString m_strLoadedCardId;
    int m_bLoadedSetDateTime = 0;
    DWORD m_nMemoryWord = 0;
    WORD m_nSensitivityMemory = 0;
    int m_bLoadedEasyMode = 0;
    int m_bParkingMemory = 0;
    int m_bRecordAudioMemory = 0;
    CString m_strPasswordMemory;
};
