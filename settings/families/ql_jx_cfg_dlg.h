// CQLJXCfgDLG: the recording-settings dialog of the JX family, the single-camera recorders JX-35,
// JX-45, JX-49, GNT-60 and JX-64: the recording method, resolution and frame rate, event and
// history recording, the overwrite modes, the shock sensitivities with their easy mode, the
// multi-battery group, the lamp display of JX-64 (the card's config\led_disp.ini) and the card's
// ID and password. The controls fold into the recording, camera and G-sensor words and the
// battery byte, which the format block's apply operations take. Values of controls that a model
// or a recording method makes inapplicable wait in the memory words and come back with them. The
// frame (CFamilyCfgFrame) saves, cancels, formats and changes the model.
#pragma once

#include "settings/families/family_cfg_frame.h"

class CQLJXCfgDLG : public CFamilyCfgFrame {
public:
    enum { IDD = 133 };
    // The model-table entries of the family.
    static constexpr int kEntryJX35 = 20;
    static constexpr int kEntryJX45 = 21;
    static constexpr int kEntryJX49 = 23;
    static constexpr int kEntryGNT60 = 33;
    static constexpr int kEntryJX64 = 36;
    // The controls of the dialog.
    static constexpr int kIdcRecMode = 20850;
    static constexpr int kIdcResolution = 20851;
    static constexpr int kIdcFrameRate = 20852;
    static constexpr int kIdcEventFrames = 20103;
    static constexpr int kIdcEventRecTime = 20807;
    static constexpr int kIdcAudioRec = 20810;
    static constexpr int kIdcHistoryRecTime = 20805;
    static constexpr int kIdcHistoryFrameRate = 20811;
    static constexpr int kIdcOverwriteNormal = 20812;
    static constexpr int kIdcOverwriteEvent = 20813;
    static constexpr int kIdcOverwriteHistory = 20814;
    static constexpr int kIdcBeep = 20815;
    static constexpr int kIdcLampSetting = 20216;
    static constexpr int kIdcLampDisplay = 20948;
    static constexpr int kIdcMultiBattery = 20860;
    static constexpr int kIdcOffTimer = 20861;
    static constexpr int kIdcSettingInUse = 20862;
    static constexpr int kIdcBatteryGroup = 21102;
    static constexpr int kIdcLampGroup = 21116;

    // The packed values a save compares and applies.
    struct Words {
        DWORD recording = 0;
        DWORD camera = 0;
        DWORD gSensor = 0;
        // Bits 0-2 the off-timer index, bit 4 the setting in use.
        BYTE battery = 0;
        bool operator==(const Words&) const = default;
    };

    explicit CQLJXCfgDLG(SystemRoots roots = {});
    ~CQLJXCfgDLG() override;

    BOOL LoadControls() override;

    // The recording and camera words of the controls; false, with both untouched, for an entry of
    // the model in effect outside the family.
    bool PackRecordWords(DWORD& recording, DWORD& camera) const;
    // The G-sensor word: 0 with G-sensor recording off; untouched for an entry outside the family.
    bool PackSensorWord(DWORD& gSensor) const;
    BYTE PackBatteryByte() const;
    // All of them as a save packs them; false for an entry outside the family.
    bool PackAll(Words& words) const;
    const Words& GetWordsSaved() const { return m_saved; }

    // The handlers of the dialog's own controls.
    void OnBnClickedEasyMode();
    void OnBnClickedLampSetting();
    void OnBnClickedRestoreDefaults();
    void OnCbnSelchangeRecordingMethod();
    void OnCbnSelchangeFrameRate();
    void OnCbnSelchangeGSensorRecording();
    void OnCbnSelchangeMultiBattery();

    // The groups a model change within the family parks and takes back.
    void ParkBatteryGroup();
    void RestoreBatteryGroup();
    void ParkGSensorGroup(int leftEntry);
    void RestoreGSensorGroup();
    void RestoreEasySetting();
    void ParkLampGroup();
    // The easy mode switched on or off: the rows enabled, the single levels parked or taken back.
    void ApplyEasySetting(bool easy);

    // The memory words, for the tests.
    DWORD GetMemoryRecording() const { return m_dwMemRecording; }
    DWORD GetMemoryCamera() const { return m_dwMemCamera; }
    DWORD GetMemoryGSensor() const { return m_dwMemGSensor; }
    BYTE GetMemoryBattery() const { return m_byMemBattery; }
    BYTE GetMemoryLamp() const { return m_byMemLamp; }
    bool TicksShown(int trackbarId) const { return TrackbarTicksShown(trackbarId); }

protected:
    BOOL OnInitDialog() override;
    CfgFamily Family() const override { return CfgFamily::jx; }
    // A card without sub-blocks gets one with its constructed defaults.
    BYTE SubBlockCountAtOpen(BYTE count) const override { return count == 0 ? 1 : count; }
    void ExchangeFamilyMembers(bool save) override;
    // In read-only mode the model can still be changed to look at another model's settings.
    bool ReadOnlyLocksModelChange() const override { return false; }
    bool PackCurrentWords() override;
    bool WordsAsLoaded() const override;
    bool CardPartAsLoaded() const override;
    void TakeWordsSnapshot() override;
    bool LayoutChanged() const override;
    bool IsFamilyEntry(int entry) const override;
    void ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks, bool discard,
                    bool newImage) override;
    bool WriteFamilySideFiles(CCfgSideFiles& files) override;
    void ConvertWithinFamily(int oldEntry, int newEntry) override;
    bool TrackbarLimits(int id, int& low, int& high) const override;
    std::vector<TrackbarBinding> Trackbars() override;
    bool TrackbarTicksShown(int id) const override;
    // The backup names the data set's model, and the launch model stays after a list read.
    bool LaunchModelFollowsCard() const override { return false; }

    DECLARE_MESSAGE_MAP()

private:
    // ---- Loading ----
    void LoadFields(int model);
    void LoadSensitivities(int model);
    void LoadModelLayout(int model);
    void LoadBatteryGroup();
    void LoadLampFile();
    // The lists that follow the recording method: rates, event time, overwrite, event frames.
    void FillRateList();
    void FillEventTimes();
    void EventFramesText();
    // The two sensitivity layouts: JX-35's three rows up to 9, the others' four up to 15.
    void ThreeRowLayout();
    void FourRowLayout();
    void FillResolutionList(int entry);
    // The G-sensor rows enabled by the recording choice and the easy mode.
    void EnableSensitivityRows();
    void EnableLampList(bool on);
    void FillBatteryLists();
    void SetTrackbarTexts();

    // Reads the controls into the members with the model in effect kept: a model picked in the
    // list becomes the model in effect only through the model change, which converts to it.
    void ReadKeepingModel();

    // ---- Packing ----
    int ResolutionCode(int entry) const;
    // The G-sensor word of the levels in an entry's layout, as with G-sensor recording on.
    DWORD SensorLevels(int entry) const;
    // The resolution code of memory word 1 set from a selection of the two-item list.
    void ResolutionCodeFromSelection(int selection);

    // The event time of a code of the recording word, and back.
    static int EventCode(int index);
    static int EventIndexOfCode(int code);

    int m_nRecMode = 0;
    int m_nResolution = 0;
    int m_nFrameRate = 0;
    CString m_strEventFrames;
    int m_nEventRecTime = 0;
    int m_nAudioRec = 0;
    int m_nHistoryRecTime = 0;
    int m_nHistoryFrameRate = 0;
    int m_nOverwriteNormal = 0;
    int m_nOverwriteEvent = 0;
    int m_nOverwriteHistory = 0;
    int m_nBeep = 0;
    int m_bLampSetting = 0;
    int m_nLampDisplay = 0;
    int m_nGSensorRec = 0;
    int m_nMultiBattery = 1;
    int m_nOffTimer = 0;
    int m_nSettingInUse = 0;
    CString m_strBeepLabel;
    CString m_strStartLabel;

    // The memory words: the values of controls that the model or the method has made
    // inapplicable, in the layouts of the words (the lamp byte: bit 0 the check, bits 1 and up
    // the list's selection).
    DWORD m_dwMemRecording = 0;
    DWORD m_dwMemCamera = 0;
    DWORD m_dwMemGSensor = 0;
    BYTE m_byMemBattery = 0;
    BYTE m_byMemLamp = 0;

    Words m_words;
    Words m_saved;
    int m_bLampSettingSaved = 0;
    int m_nLampDisplaySaved = 0;
};
