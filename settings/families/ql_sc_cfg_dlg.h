// CQLSCCfgDLG: the recording-settings dialog of the SC family (HW-48, a parking-surveillance
// recorder): the normal recording with its overwrite modes and shock sensitivities, and the
// surveillance camera, whose own recording settings live in the card's extra images, with its
// operation (transition, standby, door-open alarm, detection voltage, alarm sound), its sensors
// (tilt, door, microwave area and proximity, weak and strong shock) and the recording time on
// battery. The controls fold into the recording word, the surveillance-camera word, the operation
// word, the G-sensor word and the surveillance-sensor word; a save applies them to the image and
// to every extra image, which the frame writes after the image (P + k(N + 1), E - k(N + 1)).
#pragma once

#include "settings/families/family_cfg_frame.h"

class CQLSCCfgDLG : public CFamilyCfgFrame {
public:
    enum { IDD = 136 };
    // The model-table entry of HW-48 and its model number.
    static constexpr int kEntry = 22;
    static constexpr int kModel = 48;
    // The normal recording.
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
    // The surveillance camera.
    static constexpr int kIdcSurvRecMode = 20854;
    static constexpr int kIdcSurvResolution = 20855;
    static constexpr int kIdcSurvFrameRate = 20856;
    static constexpr int kIdcSurvEventRecTime = 20870;
    static constexpr int kIdcTrigger = 20871;
    static constexpr int kIdcProximityRec = 20872;
    static constexpr int kIdcTransition = 20873;
    static constexpr int kIdcStandby = 20874;
    static constexpr int kIdcDoorDelay = 20875;
    static constexpr int kIdcBatteryOff = 20876;
    static constexpr int kIdcBatteryOn = 20877;
    static constexpr int kIdcVoltage = 20878;
    static constexpr int kIdcAlarm = 20879;
    static constexpr int kIdcTilt = 20880;
    static constexpr int kIdcDoor = 20881;
    static constexpr int kIdcMicrowaveAuto = 20882;
    // The trackbars of the surveillance sensors.
    static constexpr int kIdcTrackbarArea = 20790;
    static constexpr int kIdcTrackbarProximity = 20791;
    static constexpr int kIdcTrackbarWeak = 20792;
    static constexpr int kIdcTrackbarStrong = 20793;

    // Factory values of the memory words.
    static constexpr DWORD kFactoryRecording = 0x80012;
    static constexpr DWORD kFactorySurveillance = 0x40011;
    static constexpr DWORD kFactoryOperation = 0x1006404;
    static constexpr DWORD kFactoryGSensor = 0x55553;
    static constexpr WORD kFactorySurvSensor = 0x5558;

    // The packed values a save applies.
    struct Words {
        DWORD recording = 0;
        DWORD surveillance = 0;
        DWORD operation = 0;
        DWORD gSensor = 0;
        WORD survSensor = 0;
        bool operator==(const Words&) const = default;
    };

    explicit CQLSCCfgDLG(SystemRoots roots = {});
    ~CQLSCCfgDLG() override;

    BOOL LoadControls() override;

    // The recording, surveillance-camera and operation words of the controls; false, writing
    // nothing, when the model in effect is not HW-48.
    bool PackRecordWords(DWORD& recording, DWORD& surveillance, DWORD& operation) const;
    bool PackSensorWord(DWORD& gSensor) const;
    // The surveillance-sensor word, and bits 3, 5 and 6 of the operation word (area, strong and
    // weak shock switched off at position 0).
    bool PackSurveillanceSensorWord(WORD& survSensor, DWORD& operation) const;
    // All of them as a save packs them (the recording, surveillance-camera and operation words 0
    // for another model than HW-48, which answers false).
    bool PackAll(Words& words) const;
    const Words& GetWordsSaved() const { return m_saved; }
    // The memory words (recording, surveillance camera, operation, G-sensor, surveillance sensors).
    const Words& GetMemoryWords() const { return m_memory; }

    void OnBnClickedEasyMode();
    void OnBnClickedRestoreDefaults();
    void OnCbnSelchangeRecordingMethod();
    void OnCbnSelchangeFrameRate();
    void OnCbnSelchangeGSensorRecording();
    void OnCbnSelchangeMicrowaveAuto();

protected:
    BOOL OnInitDialog() override;
    CfgFamily Family() const override { return CfgFamily::sc; }
    // A card without sub-blocks gets one, with HW-48's factory defaults.
    BYTE SubBlockCountAtOpen(BYTE count) const override { return count == 0 ? 1 : count; }
    void TakeExtraImagesFromData() override;
    void ExchangeFamilyMembers(bool save) override;
    bool ReadOnlyLocksModelChange() const override { return false; }
    bool KeepsModelInEffect() const override { return false; }
    bool PackCurrentWords() override { return PackAll(m_words); }
    bool WordsAsLoaded() const override { return m_words == m_saved; }
    bool CardPartAsLoaded() const override { return m_words == m_saved; }
    void TakeWordsSnapshot() override;
    bool LayoutChanged() const override;
    bool IsFamilyEntry(int entry) const override { return entry == kEntry; }
    void ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks, bool discard,
                    bool newImage) override;
    void ApplyExtraWords(const CFormatBlock& image, bool newImage, std::vector<CFormatBlock>& blocks,
                         std::vector<CFormatSubBlock>& subBlocks) override;
    bool WriteFamilySideFiles(CCfgSideFiles&) override { return true; }
    // HW-48 is the family's only model: the list's selection is the model in effect already.
    void ConvertWithinFamily(int, int) override {}
    bool TrackbarLimits(int id, int& low, int& high) const override;
    std::vector<TrackbarBinding> Trackbars() override;
    bool TrackbarTicksShown(int id) const override;
    CString TrackbarValueText(int id, int value) const override;
    bool LaunchModelFollowsCard() const override { return false; }

    DECLARE_MESSAGE_MAP()

private:
    // Tables A to D of the loading: the combos and trackbars from the image and extra image 1.
    void LoadRecording();
    void LoadSensitivities();
    void LoadSurveillance();
    // The lists, ranges, texts and enabled states that follow from the members.
    void BuildLists();
    void BuildRateList();
    void EventFramesText();
    void EnableSensitivities();
    void EnableMicrowaveTrackbars();
    void UpdateTrackbarTexts();
    // The items of both event-time lists.
    static const std::vector<std::string>& EventTimeItems();
    // Extra image 1 (the source of the surveillance camera and of sensor fallbacks).
    const CFormatBlock& FirstExtraImage() const;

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
    int m_nGSensorRec = 0;
    int m_nBeep = 0;
    int m_nSurvRecMode = 0;
    int m_nSurvResolution = 0;
    int m_nSurvFrameRate = 0;
    int m_nSurvEventRecTime = 0;
    int m_nTrigger = 0;
    int m_nProximityRec = 0;
    int m_nTransition = 0;
    int m_nStandby = 0;
    int m_nDoorDelay = 0;
    int m_nBatteryOff = 0;
    int m_nBatteryOn = 0;
    int m_nVoltage = 0;
    int m_nAlarm = 0;
    int m_nTilt = 0;
    int m_nDoor = 0;
    int m_nMicrowaveAuto = 0;
    int m_nArea = 0;
    int m_nProximity = 1;
    int m_nWeak = 0;
    int m_nStrong = 0;
    CString m_strAreaValue;
    CString m_strProximityValue;
    CString m_strWeakValue;
    CString m_strStrongValue;

    Words m_words;
    Words m_saved;
    Words m_memory;
};
