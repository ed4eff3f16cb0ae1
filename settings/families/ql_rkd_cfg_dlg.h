// CQLRKDCfgDLG: the recording-settings dialog of the RK family (RK-43): the recording method,
// resolution and frame rate, the event and history times, audio, parking, the recording resume
// time, the overwrite modes, the shock sensitivities with the easy-setting mode, the beep and the
// card's ID, and the button that opens the wireless-LAN IDs. The controls fold into the recording,
// transmission and option words and the G-sensor word that the format block's apply operation
// takes; the memory words keep the choices of controls that the method or the easy-setting mode
// has blanked, to give them back. The card keeps no sub-blocks; a save that gives the recordings
// up also zeroes the extra recording area that earlier settings left on the card.
#pragma once

#include "settings/families/family_cfg_frame.h"

class CQLRKDCfgDLG : public CFamilyCfgFrame {
public:
    enum { IDD = 134 };
    // The model-table entry of RK-43.
    static constexpr int kEntry = 24;
    static constexpr int kModel = 43;
    static constexpr int kIdcRecMode = 20850;
    static constexpr int kIdcResolution = 20851;
    static constexpr int kIdcFrameRate = 20852;
    static constexpr int kIdcEventFrames = 20103;
    static constexpr int kIdcEventRecTime = 20807;
    static constexpr int kIdcHistoryRecTime = 20805;
    static constexpr int kIdcHistoryFrameRate = 20811;
    static constexpr int kIdcAudioRec = 20810;
    static constexpr int kIdcParkingRec = 20858;
    static constexpr int kIdcResumeTime = 20863;
    static constexpr int kIdcHistorySend = 20941;
    static constexpr int kIdcOverwriteNormal = 20812;
    static constexpr int kIdcOverwriteEvent = 20813;
    static constexpr int kIdcOverwriteHistory = 20814;
    static constexpr int kIdcBeep = 20815;
    static constexpr int kIdcWlanIds = 20010;

    // The packed values a save applies.
    struct Words {
        DWORD recording = 0;
        DWORD transmission = 0;
        DWORD option = 0;
        DWORD gSensor = 0;
        bool operator==(const Words&) const = default;
    };
    // The factory words of RK-43.
    static constexpr Words kFactoryWords = {0x4000002A, 0x6C01, 0x180424C0, 0x55553};

    explicit CQLRKDCfgDLG(SystemRoots roots = {});
    ~CQLRKDCfgDLG() override;

    BOOL LoadControls() override;

    // The packed values of the controls. PackRecordWords answers false, writing nothing, for an
    // entry other than RK-43's; PackSensorWord leaves the word for a G-sensor choice it does not
    // know.
    bool PackRecordWords(DWORD& recording, DWORD& transmission, DWORD& option) const;
    bool PackSensorWord(DWORD& gSensor) const;
    const Words& GetWords() const { return m_words; }
    const Words& GetWordsSaved() const { return m_saved; }
    const Words& GetMemoryWords() const { return m_memory; }

    void OnCbnSelchangeRecordingMethod();
    void OnCbnSelchangeFrameRate();
    void OnCbnSelchangeGSensorRecording();
    void OnBnClickedEasyMode();
    // The wireless-LAN ID dialog on the card, for the launch model.
    void OnBnClickedWlanIdChange();
    // The factory settings of RK-43.
    void OnBnClickedRestoreDefaults();

protected:
    CfgFamily Family() const override { return CfgFamily::rk; }
    // The RK card keeps no sub-blocks.
    BYTE SubBlockCountAtOpen(BYTE) const override { return 0; }
    void ExchangeFamilyMembers(bool save) override;
    bool HasPasswordField() const override { return false; }
    bool PackCurrentWords() override;
    bool WordsAsLoaded() const override { return m_words == m_saved; }
    bool CardPartAsLoaded() const override { return m_words == m_saved; }
    void TakeWordsSnapshot() override { m_saved = m_words; }
    bool LayoutChanged() const override;
    bool IsFamilyEntry(int entry) const override { return entry == kEntry; }
    void ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks, bool discard,
                    bool newImage) override;
    bool WriteFamilySideFiles(CCfgSideFiles& files) override;
    void ConvertWithinFamily(int oldEntry, int newEntry) override;
    bool TrackbarLimits(int id, int& low, int& high) const override;
    std::vector<TrackbarBinding> Trackbars() override;
    bool TrackbarTicksShown(int id) const override;
    bool BeforeDiscardingWrite(const CFormatBlock& applied) override;

    DECLARE_MESSAGE_MAP()

private:
    void LoadFields();
    void LoadSensitivities();
    // The lists that follow the model the controls are loaded for.
    void BuildModelLists();
    // The event time, the overwrite modes and the event frame-rate text as the method leaves them.
    void BuildMethodControls();
    // The sensitivity group's enabling for the G-sensor choice and the easy-setting mode.
    void ApplySensitivityState();
    void EventFramesText();
    bool IsRk43() const { return ControlModelNumber() == kModel; }
    void FormatLevelTexts();

    // An index's low bits at a field's place, and a field of a word.
    static DWORD Field(int value, int first, int bits);
    static int Parked(DWORD word, int first, int bits);
    // Stores value in exactly one field of a memory word.
    static void Park(DWORD& word, int first, int bits, int value);
    // The event-time code of an event-time item, and the item of a code (the current item for a
    // code the list lacks).
    static int EventTimeCode(int index);
    int EventTimeOfCode(int code) const;

    int m_nRecMode = 2;
    int m_nResolution = 2;
    int m_nFrameRate = 0;
    CString m_strEventFrames;
    int m_nEventRecTime = 0;
    int m_nHistoryRecTime = 0;
    int m_nHistoryFrameRate = 0;
    int m_nAudioRec = 0;
    int m_nParkingRec = 0;
    int m_nResumeTime = 3;
    int m_nOverwriteNormal = 0;
    int m_nOverwriteEvent = 0;
    int m_nOverwriteHistory = 0;
    int m_nGSensorRec = 0;
    int m_nBeep = 0;
    // Byte 70 as loaded; 3 or 0 once the G-sensor choice changed.
    BYTE m_bySensMode = 0;

    Words m_words;
    Words m_saved;
    Words m_memory;
};
