// CQLMCCfgDLG: the recording-settings dialog of the MC family (VT-19 to VT-59, WLM-31, WLM-34):
// the recording method, the main and sub cameras with the event times their pictures allow, the
// history, parking and overwrite settings, the shock and turn sensitivities, the driver monitor of
// VT-56, the voltage monitor, extension and standby schedule of VT-59, the system settings and the
// card's ID and password. The controls fold into five packed words (recording, camera, G-sensor,
// gyro, driver monitor) and the voltage word, which the format block's apply operations take.
// The frame (CFamilyCfgFrame) saves, cancels, formats and changes the model.
#pragma once

#include "platform/ui/gdi_objects.h"
#include "settings/families/family_cfg_frame.h"
#include "views/ascii_edit.h"

#include <array>

class CQLMCCfgDLG : public CFamilyCfgFrame {
public:
    enum { IDD = 132 };
    // The combos of the dialog.
    static constexpr int kIdcRecMode = 20850;
    static constexpr int kIdcMainResolution = 20851;
    static constexpr int kIdcMainFrameRate = 20852;
    static constexpr int kIdcMainColorMode = 20853;
    static constexpr int kIdcSubCamera = 20854;
    static constexpr int kIdcSubResolution = 20855;
    static constexpr int kIdcSubFrameRate = 20856;
    static constexpr int kIdcSubColorMode = 20857;
    static constexpr int kIdcParkingRec = 20858;
    static constexpr int kIdcSpeedPulse = 20859;
    static constexpr int kIdcRecSplit = 20903;
    static constexpr int kIdcEventRecTime = 20807;
    static constexpr int kIdcAudioRec = 20810;
    static constexpr int kIdcHistoryRecTime = 20805;
    static constexpr int kIdcHistoryFrameRate = 20811;
    static constexpr int kIdcOverwriteNormal = 20812;
    static constexpr int kIdcOverwriteEvent = 20813;
    static constexpr int kIdcOverwriteHistory = 20814;
    static constexpr int kIdcBeep = 20815;
    static constexpr int kIdcRecExtension = 20809;
    static constexpr int kIdcGyroRec = 20819;
    static constexpr int kIdcDistractEvent = 20932;
    static constexpr int kIdcDistractWarn = 20933;
    static constexpr int kIdcDistractSpeed = 20934;
    static constexpr int kIdcDrowsyEvent = 20935;
    static constexpr int kIdcDrowsyWarn = 20936;
    static constexpr int kIdcDrowsySpeed = 20937;
    static constexpr int kIdcDrowsyEventLevel = 20938;
    static constexpr int kIdcDrowsyWarnLevel = 20939;
    static constexpr int kIdcVoltageMonitor = 20930;
    static constexpr int kIdcDetectVoltage = 20931;
    // Other controls.
    static constexpr int kIdcMainEventFrames = 20103;
    static constexpr int kIdcSubEventFrames = 20104;
    static constexpr int kIdcCardFormatFunc = 20203;
    static constexpr int kIdcUseAux = 20204;
    static constexpr int kIdcAsciiOnly = 20213;
    static constexpr int kIdcStandbySchedule = 20012;
    // The start trackbar, which sets start and brake together except in the four-axis layout.
    static constexpr int kIdcTrackbarStartBrake = kIdcTrackbarStart;

    explicit CQLMCCfgDLG(SystemRoots roots = {});
    ~CQLMCCfgDLG() override;

    BOOL LoadControls() override;

    // The packed words of the controls for the selected entry (the words' layouts by model).
    // PackRecordWords builds the recording and camera words from zero and answers false, with
    // both untouched, for an entry outside the MC family; the others answer true and leave a word
    // as given where the controls do not decide it.
    bool PackRecordWords(DWORD& recording, DWORD& camera) const;
    bool PackSensorWord(DWORD& gSensor) const;
    bool PackTurnWord(WORD& gyro) const;
    bool PackDriverMonitorWord(WORD& monitor) const;
    // Bit 0 monitoring off; bits 16-31 the detection voltage in hundredths of a volt while on.
    DWORD PackVoltageWord() const;

    // The recording settings kept consistent with one another.
    void OnCbnSelchangeRecMode();
    void OnCbnSelchangeMainResolution();
    void OnCbnSelchangeMainFrameRate();
    void OnCbnSelchangeSubCamera();
    void OnCbnSelchangeSubResolution();
    void OnCbnSelchangeSubFrameRate();
    void OnCbnSelchangeSubColorMode();
    void OnCbnSelchangeEventRecTime();
    void OnCbnSelchangeHistoryRecTime();
    // The sensors, warnings and system controls.
    void OnCbnSelchangeGSensorRec();
    void OnCbnSelchangeGyroRec();
    void OnBnClickedEasyMode();
    void OnCbnSelchangeDistractEvent();
    void OnCbnSelchangeDistractWarn();
    void OnCbnSelchangeDrowsyEvent();
    void OnCbnSelchangeDrowsyWarn();
    void OnCbnSelchangeVoltageMonitor();
    void OnBnClickedStandbySchedule();
    void OnEnChangePassword();
    void OnBnClickedAsciiOnly();
    // The factory settings of the model in effect.
    void OnBnClickedRestoreDefaults();

    // The model change within the family: one conversion per target model (the source's entry),
    // and the two sensitivity layouts.
    BOOL ConvertToModel19(int source);
    BOOL ConvertToModel20(int source);
    BOOL ConvertToModel21(int source);
    BOOL ConvertToModel27Or54(int source);
    BOOL ConvertToModel28Or55(int source);
    BOOL ConvertToModel29Or56(int source);
    BOOL ConvertToModel30Or38(int source);
    BOOL ConvertToModel31(int source);
    BOOL ConvertToModel34(int source);
    BOOL ConvertToModel58(int source);
    BOOL ConvertToModel59(int source);
    void ApplyFourAxisLayout(int source);
    void ApplyThreeAxisLayout(int source);

    // The parking words of the handlers, and the words as loaded.
    DWORD GetPacked1() const { return m_dwPacked1; }
    DWORD GetPacked2() const { return m_dwPacked2; }
    DWORD GetPacked3() const { return m_dwPacked3; }
    DWORD GetPacked1Saved() const { return m_dwPacked1Saved; }
    BYTE GetSensMode() const { return m_bySensMode; }
    BYTE GetPulseRaw() const { return m_byPulseRaw; }
    bool IsScheduleChanged() const { return m_bScheduleChanged != 0; }
    // The ID edit takes single-byte characters only.
    bool IsIdAsciiOnly() const { return m_bIdAsciiFilter; }
    const std::array<BYTE, 21>& GetSchedule() const { return m_schedule; }
    // Whether a trackbar draws its tick marks.
    bool TicksShown(int trackbarId) const { return TrackbarTicksShown(trackbarId); }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CfgFamily Family() const override { return CfgFamily::mc; }
    BYTE SubBlockCountAtOpen(BYTE count) const override { return count == 0 ? 1 : count; }
    void ExchangeFamilyMembers(bool save) override;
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
    void BeforeModelDispatch(int oldEntry, int newEntry) override;
    bool TrackbarLimits(int id, int& low, int& high) const override;
    std::vector<TrackbarBinding> Trackbars() override;
    bool TrackbarTicksShown(int id) const override;

    DECLARE_MESSAGE_MAP()

private:
    // The words a save compares and applies.
    struct Words {
        DWORD recording = 0;
        DWORD camera = 0;
        DWORD gSensor = 0;
        WORD gyro = 0;
        WORD monitor = 0;
        DWORD voltage = 0;
        bool operator==(const Words&) const = default;
    };

    // ---- Loading ----
    void LoadFields();
    void LoadSensitivities();
    void LoadModelSetup(int model);
    void LoadSubCamera(int model);
    void LoadEventTimes(int model);
    void LoadCameraChoices(int model);
    void LoadWarnings();
    void LoadLayout();
    void LoadOverwrite();

    // ---- Building blocks ----
    int Entry() const { return SelectedEntry(); }
    // "---" alone, disabled with its label.
    void Dash(int combo, int label);
    void FillList(int combo, int label, const std::vector<std::string>& items);
    void ShowAndEnable(std::initializer_list<int> ids, bool on);
    void EnableAll(std::initializer_list<int> ids, bool on);
    void ShowAll(std::initializer_list<int> ids, bool on);
    // The recording-method combo: two methods while both cameras film 1080P at 30 frames a second
    // (a combined method becomes continuous), else all three.
    void FillMethodCombo();
    // The method combo and event controls of the 1080P rule: whether it applies now, and the
    // method combo, event time and overwrite parked and dashed when it does.
    bool Is1080PRuleOn() const;
    void Apply1080PRule();
    // The event-time list of the kind the settings call for, carried over from kind fromKind.
    void RebuildEventTimeList(int fromKind, int previousIndex);
    void ShowEventFrameTexts(bool shown);
    // Parks a value into bits of a word, and takes it back.
    template <class Word> static void Park(Word& word, int first, int bits, int value) {
        const DWORD mask = ((1u << bits) - 1u) << first;
        word = static_cast<Word>((word & ~mask) | ((static_cast<DWORD>(value) << first) & mask));
    }
    static int Parked(DWORD word, int first, int bits);
    // The sub frame-rate list of the model and method from the main rate, with its selection.
    std::vector<std::string> SubRateItems() const;
    void FillSubRateFromParked();
    void SubEventFramesText();
    void EventTimeAsCode(DWORD& recording) const;
    int EventListIndexAsCode(int index) const;

    // 12.213 building blocks used by the conversions.
    void FillSubResolution1536();
    void RebuildEventTimeForResolution(int previousResolution, int previousEventTime);
    void RefillSubCamera1536();
    // 12.214 building blocks.
    void FillMainFrameRateShort();
    void FillMainFrameRateCombo(int rate);
    void HideMainColorMode(int source);
    void FillSubCameraShort();
    void FillSubCameraCombos();
    void FillSubColorModeCombo(int source);
    void FillEventTimeFromWord(int source);
    void FillSpeedPulseCombo(int source);
    void ShowDriverMonitorGroup(bool shown);
    void RestrictSubRateForDivisors();
    void WidenSubRateAfterDivisors();
    void FillSubCameraChoiceCombo();
    void ShowExtensionGroups(bool shown);
    void FillBeepVolumeCombo(int beep);
    // The camera-choice combos of WLM-31 (none) and WLM-34 (main and sub camera).
    void LayOutWlmCameras(int entry);
    void FillBeepOnOffCombo(int volume);
    // Every conversion: what the source shows and the target lacks or rebuilds waits in the
    // packed words, then the target's controls are built.
    BOOL ConvertTo(int source, int target);
    void ParkSourceSettings(int source, int target);
    void BuildTarget(int source, int target);
    void BuildTargetHistory(int source, int target);
    // The sub camera's resolution and rate lists "---" while it is off.
    void DashSubCamera();
    // The controls from the factory words of a model.
    void RestoreFactoryControls(int entry);
    void SetSensitivityRows(bool fourAxis);
    // The G-sensor controls as the G-sensor handler sets them, and the gyro ones likewise.
    void ApplyGSensorState();
    void ApplyGyroState();
    // The driver monitor: a distraction or drowsiness function switched from previous to own
    // while the function sharing its speed stands at other; AUX locked while any is on.
    void SwitchDistraction(int previous, int own, int other);
    void SwitchDrowsiness(int previous, int own, int other, bool eventSide);
    bool AnyWarningOn() const;
    void LockAuxForWarnings(bool anyOn);

    // The recording controls.
    int m_nRecMode = 0;
    int m_nMainResolution = 0;
    int m_nMainFrameRate = 0;
    CString m_strMainEventFrames;
    int m_nMainColorMode = 0;
    int m_nEventRecTime = 0;
    int m_nAudioRec = 0;
    int m_nHistoryRecTime = 0;
    int m_nHistoryFrameRate = 0;
    int m_nParkingRec = 0;
    int m_nRecSplit = 0;
    int m_nSubCamera = 0;
    int m_nSubResolution = 0;
    int m_nSubFrameRate = 0;
    CString m_strSubEventFrames;
    int m_nSubColorMode = 0;
    int m_nOverwriteNormal = 0;
    int m_nOverwriteEvent = 0;
    int m_nOverwriteHistory = 0;
    // The sensitivity controls.
    int m_nGSensorRec = 0;
    int m_nGyroRec = 0;
    // 0 G-sensor recording off, 1 three axes, 2 one common level, 3 four axes.
    BYTE m_bySensMode = 0;
    BYTE m_bTurnSensOn = 0;
    // The system controls.
    int m_nBeep = 0;
    int m_nSpeedPulse = 0;
    int m_nRecExtension = 0;
    int m_bAsciiOnly = 0;
    int m_bCardFormatFunc = 0;
    int m_bUseAux = 0;
    // The driver monitor (VT-56).
    int m_nDistractEvent = 1;
    int m_nDistractWarn = 1;
    int m_nDistractSpeed = 0;
    int m_nDrowsyEvent = 1;
    int m_nDrowsyWarn = 1;
    int m_nDrowsySpeed = 0;
    int m_nDrowsyEventLevel = 0;
    int m_nDrowsyWarnLevel = 0;
    // The voltage monitor (VT-59).
    int m_nVoltageMonitor = 1;
    int m_nDetectVoltage = 0;

    // The stored pulse count when it is none of the listed choices, else 0; the custom count the
    // conversions carry between models.
    BYTE m_byPulseRaw = 0;
    BYTE m_byPulseCustom = 0;
    int m_bCardFormatFuncMemo = 0;
    // The standby schedule as loaded and as edited, and whether the edit differs.
    std::array<BYTE, 21> m_scheduleLoaded{};
    std::array<BYTE, 21> m_schedule{};
    BYTE m_bScheduleChanged = 0;
    // The kind of the event-time list a handler last built (0 none).
    BYTE m_byEventListKind = 0;
    // The ID edit accepts single-byte characters only.
    bool m_bIdAsciiFilter = false;
    CAsciiEdit m_editSdCardId;
    CFont m_rowFont;

    // The handlers' parking words.
    DWORD m_dwPacked1 = 0;
    DWORD m_dwPacked2 = 0;
    DWORD m_dwPacked3 = 0;
    WORD m_wPacked4 = 0;
    WORD m_wPacked5 = 0;
    DWORD m_dwVoltageWord = 0;
    // The load snapshot of the words.
    DWORD m_dwPacked1Saved = 0;
    DWORD m_dwPacked2Saved = 0;
    DWORD m_dwPacked3Saved = 0;
    WORD m_wPacked4Saved = 0;
    WORD m_wPacked5Saved = 0;
    DWORD m_dwVoltageWordSaved = 0;
    // The pulse list showed the custom count when loaded.
    bool m_bCustomPulseShownSaved = false;
    // The words the save compares and applies, packed last.
    Words m_words;
};
