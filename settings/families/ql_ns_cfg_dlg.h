// CQLNSCfgDLG: the recording-settings dialog of the NS family (VT-51), mostly a view of the card's
// settings: the recording method, the main camera, the history and parking recording, the
// transmission of pictures and history, the overwrite modes, the shock sensitivities, the
// time-lapse and end-voltage monitoring. Only the main camera's resolution and frame rate, audio
// recording and the common sensitivity (in easy mode) can be changed; the save also writes what
// the card stores and the dialog cannot show unchanged. The controls fold into the recording,
// transmission and option words, the G-sensor and gyro words, the time-lapse byte and the voltage
// word that the format block's apply operations take. The card keeps no sub-blocks; a save that
// gives up the recordings also zeroes the card's extra recording area.
#pragma once

#include "settings/families/family_cfg_frame.h"

class CQLNSCfgDLG : public CFamilyCfgFrame {
public:
    enum { IDD = 135 };
    // The model-table entry of VT-51.
    static constexpr int kEntry = 38;
    static constexpr int kIdcRecMode = 20850;
    static constexpr int kIdcMainResolution = 20851;
    static constexpr int kIdcMainFrameRate = 20852;
    static constexpr int kIdcEventRecTime = 20807;
    static constexpr int kIdcAudioRec = 20810;
    static constexpr int kIdcHistoryRecTime = 20805;
    static constexpr int kIdcHistoryFrameRate = 20811;
    static constexpr int kIdcParkingRec = 20858;
    static constexpr int kIdcTransmission = 20910;
    static constexpr int kIdcTransMethod = 20913;
    static constexpr int kIdcTransResolution = 20915;
    static constexpr int kIdcTransFrameRate = 20916;
    static constexpr int kIdcHistorySend = 20941;
    static constexpr int kIdcHistorySendFrames = 20905;
    static constexpr int kIdcResumeTime = 20863;
    static constexpr int kIdcOverwriteNormal = 20812;
    static constexpr int kIdcOverwriteEvent = 20813;
    static constexpr int kIdcOverwriteHistory = 20814;
    static constexpr int kIdcGyroRec = 20819;
    static constexpr int kIdcBeep = 20815;
    static constexpr int kIdcTimeLapse = 20945;
    static constexpr int kIdcMonitorTime = 20946;
    static constexpr int kIdcSettingSource = 20947;
    static constexpr int kIdcVoltageMonitor = 20930;
    static constexpr int kIdcDetectVoltage = 20931;
    static constexpr int kIdcMainEventFrames = 20103;
    static constexpr int kIdcTransEventFrames = 20105;

    // The packed values a save applies.
    struct Words {
        DWORD recording = 0;
        DWORD transmission = 0;
        DWORD option = 0;
        DWORD gSensor = 0;
        WORD gyro = 0;
        BYTE timeLapse = 0;
        DWORD voltage = 0;
        bool operator==(const Words&) const = default;
    };

    explicit CQLNSCfgDLG(SystemRoots roots = {});
    ~CQLNSCfgDLG() override;

    BOOL LoadControls() override;
    // Disables every control but the main camera's resolution and frame rate, audio recording,
    // the common sensitivity and the date and time, and gives the common sensitivity 4 to 9.
    BOOL DisableAllControls();

    // The packed values of the controls. PackRecordWords answers false, writing nothing, for an
    // entry other than VT-51's; PackSensorWord leaves the word for a G-sensor choice it does not
    // know.
    bool PackRecordWords(DWORD& recording, DWORD& transmission, DWORD& option) const;
    bool PackSensorWord(DWORD& gSensor) const;
    WORD PackGyroWord(WORD given) const;
    bool PackTimeLapseByte(BYTE& timeLapse, DWORD& option) const;
    DWORD PackVoltageWord() const;
    // All of them as a save packs them; false for an entry other than VT-51's.
    bool PackAll(Words& words) const;
    const Words& GetWordsSaved() const { return m_saved; }

    void OnCbnSelchangeMainResolution();
    void OnCbnSelchangeMainFrameRate();
    // The factory settings of VT-51.
    void OnBnClickedRestoreDefaults();

protected:
    CfgFamily Family() const override { return CfgFamily::ns; }
    // The NS card keeps no sub-blocks.
    BYTE SubBlockCountAtOpen(BYTE) const override { return 0; }
    void ExchangeFamilyMembers(bool save) override;
    bool HasPasswordField() const override { return false; }
    bool PackCurrentWords() override;
    bool WordsAsLoaded() const override { return m_words == m_saved; }
    bool CardPartAsLoaded() const override { return m_words == m_saved; }
    void TakeWordsSnapshot() override { m_saved = m_words; }
    bool LayoutChanged() const override;
    bool IsFamilyEntry(int entry) const override { return entry == kEntry; }
    // The first card models (0-23) and the MC and JX models from 29 on keep areas of their own;
    // RK-43 and the models after it lay theirs out as VT-51 does, and a card without a model is
    // taken for one of VT-51.
    bool SavedModelGivesRecordingsUp(int entry) const override {
        return (entry >= 0 && entry <= 23) || (entry >= 29 && entry <= 36);
    }
    void ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks, bool discard,
                    bool newImage) override;
    bool WriteFamilySideFiles(CCfgSideFiles& files) override;
    // VT-51 is the family's only model and its model change stays disabled.
    void ConvertWithinFamily(int, int) override {}
    bool TrackbarLimits(int id, int& low, int& high) const override;
    std::vector<TrackbarBinding> Trackbars() override;
    bool TrackbarTicksShown(int id) const override { return m_panel.IsEnabled(id); }
    bool GivesUpUnknownModelCard() const override { return false; }
    bool BeforeDiscardingWrite(const CFormatBlock& applied) override;

    DECLARE_MESSAGE_MAP()

private:
    void LoadFields();
    void LoadSensitivities();
    void LoadTransmissionLayout();
    // The lists that follow from the members (the loading's steps after the stored values);
    // defaults: as the factory settings build them.
    void BuildLists(bool defaults);
    void BuildTransmission(bool defaults);
    void BuildMainRateList();
    void MainEventFramesText();
    // The main frame code the frame-rate list stands for.
    int MainFrameCode() const;
    bool TransmissionOn() const { return m_nTransmission != 1; }

    int m_nRecMode = 0;
    int m_nMainResolution = 0;
    int m_nMainFrameRate = 0;
    CString m_strMainEventFrames;
    int m_nEventRecTime = 0;
    int m_nAudioRec = 0;
    int m_nHistoryRecTime = 0;
    int m_nHistoryFrameRate = 0;
    int m_nParkingRec = 0;
    int m_nTransmission = 1;
    int m_nTransMethod = 0;
    int m_nTransResolution = 0;
    int m_nTransFrameRate = 0;
    CString m_strTransEventFrames;
    int m_nHistorySend = 1;
    int m_nHistorySendFrames = 0;
    int m_nResumeTime = 0;
    int m_nOverwriteNormal = 0;
    int m_nOverwriteEvent = 0;
    int m_nOverwriteHistory = 0;
    int m_nGSensorRec = 0;
    int m_nGyroRec = 1;
    int m_nBeep = 0;
    int m_nTimeLapse = 1;
    int m_nMonitorTime = 0;
    int m_nSettingSource = 0;
    int m_nVoltageMonitor = 1;
    int m_nDetectVoltage = 0;
    // Byte 70 as loaded.
    BYTE m_bySensMode = 0;
    // The frame code of the stored main rate, which the frame-rate list offers as its third item
    // when it is neither 30 nor 10 a second.
    int m_nStoredFrameCode = 0;

    Words m_words;
    Words m_saved;
};
