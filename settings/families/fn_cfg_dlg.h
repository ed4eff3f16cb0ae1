// CQLFNCfgDLG: the recording-settings dialog of the FN recorders (WLM-52, WLM-53, WLM-62 and
// WLM-63): two cameras, transmission through a communication unit (Wivo-1, Wivo-2, Telvo-1),
// G-sensor and gyro sensitivities with an extended range, ACC-switch recording, supply-voltage
// monitoring, the recording-standby schedule, picture output, person detection (WLM-63), the card
// ID, password and the recorder's clock. It edits a copy of the card's format block and its
// sub-blocks and writes them back only on "SDカードへ保存".
//
// The class is spread over files by concern: fn_cfg_dlg.cpp (start, the controls and the load),
// fn_cfg_dlg_lists.cpp (frame-rate limits and the lists that follow them), fn_cfg_dlg_words.cpp
// (the packed setting words), fn_cfg_dlg_save.cpp (save and cancel), fn_cfg_dlg_buttons.cpp (card
// and sub-dialog buttons), fn_cfg_dlg_handlers.cpp (recording and sensor controls),
// fn_cfg_dlg_transmission.cpp (the transmission group) and fn_cfg_dlg_defaults.cpp (factory
// settings and model change).
#pragma once

#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/spin_button_ctrl.h"
#include "settings/cfg_dlg_frame.h"
#include "settings/dct_cfg_dlg.h"
#include "views/ascii_edit.h"
#include "views/clr_combo_box.h"
#include "views/num_edit.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class CComboBox;

// The setting words of the dialog (w1 .. w6) with the sensitivity, gyro and voltage words.
struct FNSettingWords {
    std::array<DWORD, 6> w{};
    DWORD sensitivity = 0;
    WORD gyro = 0;
    DWORD voltage = 0;
};

class CQLFNCfgDLG : public CCfgDlgFrame {
public:
    enum { IDD = 139 };

    // Combo boxes.
    static constexpr int kMethod = 20850;
    static constexpr int kMainRes = 20851;
    static constexpr int kMainRate = 20852;
    static constexpr int kMainCamera = 20853;
    static constexpr int kSubCamera = 20854;
    static constexpr int kSubRes = 20855;
    static constexpr int kSubRate = 20856;
    static constexpr int kSubCameraType = 20857;
    static constexpr int kEventTime = 20807;
    static constexpr int kAudio = 20810;
    static constexpr int kHistoryTime = 20805;
    static constexpr int kHistoryRate = 20811;
    static constexpr int kSplit = 20903;
    static constexpr int kOwContinuous = 20812;
    static constexpr int kOwEvent = 20813;
    static constexpr int kOwHistory = 20814;
    static constexpr int kGSensor = 20818;
    static constexpr int kGyro = 20819;
    static constexpr int kAccSwitch = 20820;
    static constexpr int kUnit = 20910;
    static constexpr int kRoute = 20911;
    static constexpr int kSendMethod = 20912;
    static constexpr int kKind = 20913;
    static constexpr int kSendAudio = 20914;
    static constexpr int kSendMainRes = 20915;
    static constexpr int kSendMainRate = 20916;
    static constexpr int kSendCameras = 20920;
    static constexpr int kSendSubRes = 20921;
    static constexpr int kSendSubRate = 20922;
    static constexpr int kVolume = 20815;
    static constexpr int kExtension = 20809;
    static constexpr int kOsd = 20942;
    static constexpr int kOutput = 20902;
    static constexpr int kModel = 20817;
    static constexpr int kSendLimit = 20940;
    static constexpr int kVoltageMonitor = 20930;
    static constexpr int kVoltage = 20931;
    // Buttons, checks, radios.
    static constexpr int kIdcModelChange = 20005;
    static constexpr int kIdcFormat = 20006;
    static constexpr int kIdcDeleteData = 20007;
    static constexpr int kIdcBackup = 20008;
    static constexpr int kIdcDefaults = 20011;
    static constexpr int kIdcSchedule = 20012;
    static constexpr int kIdcPersonDetection = 20015;
    static constexpr int kIdcAngleDetection = 20201;
    static constexpr int kIdcSetDateTime = 20202;
    static constexpr int kIdcHalfWidthId = 20213;
    static constexpr int kIdcExtendedRange = 20215;
    static constexpr int kIdcOutputMain = 21400;
    static constexpr int kIdcOutputSub = 21401;
    // Edits, pickers, up-down.
    static constexpr int kIdcCardId = 20100;
    static constexpr int kIdcPassword = 20101;
    static constexpr int kIdcModelName = 20102;
    static constexpr int kIdcMainEventFrames = 20103;
    static constexpr int kIdcSubEventFrames = 20104;
    static constexpr int kIdcSendMainEventFrames = 20105;
    static constexpr int kIdcSendSubEventFrames = 20106;
    static constexpr int kIdcMinutes = 20107;
    static constexpr int kIdcMinutesSpin = 21309;
    static constexpr int kIdcDate = 21000;
    static constexpr int kIdcTime = 21001;
    // Sensitivity sliders and their texts.
    static constexpr int kShock = 20781;
    static constexpr int kStart = 20782;
    static constexpr int kSteering = 20783;
    static constexpr int kSharpTurn = 20784;
    static constexpr int kBraking = 20785;
    static constexpr int kEndLabelSensitive = 20402;
    static constexpr int kEndLabelDull = 20403;

    // The entries of the model table that this dialog edits.
    static constexpr int kEntry52 = 29;
    static constexpr int kEntry53 = 30;
    static constexpr int kEntry62 = 34;
    static constexpr int kEntry63 = 35;
    // Whether the model-table entry names a model of this family.
    static bool IsFNEntry(int entry) {
        return entry == kEntry52 || entry == kEntry53 || entry == kEntry62 || entry == kEntry63;
    }

    explicit CQLFNCfgDLG(SystemRoots roots = {});
    ~CQLFNCfgDLG() override;

    // The launch values, stored before the modal run: the caller's lists-loaded flag (the dialog
    // sets it when it reads the card's lists), whether the caller has a recording selected (whose
    // list type and index go into SetReferenceRecording) and the frame it shows. True.
    BOOL SetLaunchParameters(ILoadedSource* data, BYTE* listsLoaded, BYTE launchFlag, int modelNumber,
                             DWORD allowedMask, const CString& dataPath, BYTE readOnly, WORD frameIndex,
                             void* callerA, void* callerB);
    void SetReferenceRecording(BYTE listType, WORD index);
    // Every launch value of a factory run, where the card's drive is looked up included.
    void SetLaunch(const CfgLaunch& launch);

    // --- Load (fn_cfg_dlg.cpp) ---
    // Opening without the window: the working copy of the card's settings and sub-blocks taken
    // from the data set, and every control's value loaded from them (the lists and states of
    // controls that do not exist are left out). OnInitDialog takes and loads the same way.
    void Open();
    BOOL LoadControls();

    // --- Lists and frame-rate limits (fn_cfg_dlg_lists.cpp) ---
    BYTE GetFrameRateLimit(int method, int subCamera, int unit, int kind, int route, int sentCameras,
                           int response, int mainRes, int subRes) const;
    BOOL ApplyFrameRateLimit(BYTE code);
    BOOL FillEventTimeList(int method, int mainRes, int mainRate, int subCamera, int unit);
    BOOL UpdateRecordingMethodChoices(int refMainRes, int refSubRes, int refMainRate);
    BOOL RefreshFrameRateLists(int method, int mainRes, int mainRate, int subCamera, int subRes, int subRate,
                               int unit, int kind, int route, int sentCameras, int response, int sendMainRate,
                               int sendSubRate);

    // --- Setting words (fn_cfg_dlg_words.cpp) ---
    BOOL PackSettingWords(DWORD& w1, DWORD& w2, DWORD& w3, DWORD& w4, DWORD& w5, DWORD& w6);
    BOOL PackSensitivityWord(DWORD& word) const;
    BOOL PackGyroWord(WORD& word) const;
    BOOL PackVoltageWord(DWORD& word) const;

    // --- Save and cancel (fn_cfg_dlg_save.cpp) ---
    void OnBnClickedSaveToCard();
    void OnBnClickedCancel();

    // --- Card and sub-dialog buttons (fn_cfg_dlg_buttons.cpp) ---
    void OnBnClickedSdFormat();
    void OnBnClickedDataDelete();
    void OnBnClickedBackup();
    void OnBnClickedStandbySchedule();
    void OnBnClickedPersonDetection();
    void OnBnClickedSetDateTime();
    void OnBnClickedExtendedSensitivity();
    void OnEnChangeSendLimitMinutes();
    void OnBnClickedHalfWidthId();

    // --- Recording and sensor controls (fn_cfg_dlg_handlers.cpp) ---
    void OnCbnSelchangeRecordingMethod();
    void OnCbnSelchangeMainResolution();
    void OnCbnSelchangeMainFrameRate();
    void OnCbnSelchangeSubCamera();
    void OnCbnSelchangeSubResolution();
    void OnCbnSelchangeSubFrameRate();
    void OnCbnSelchangeHistoryTime();
    void OnCbnSelchangeAudio();
    void OnCbnSelchangeVoltageMonitor();
    void OnCbnSelchangeSendLimit();
    void OnCbnSelchangeThroughOutput();
    void OnCbnSelchangeGSensorRecording();
    void OnCbnSelchangeGyro();
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    void UpdateSliderValueText(UINT code, UINT pos, CWnd* scrollBar);
    void OnNMCustomdrawSlider(NMHDR* header, LRESULT* result);
    void OnNMCustomdrawSharpTurn(NMHDR* header, LRESULT* result);

    // --- Defaults and model change (fn_cfg_dlg_defaults.cpp) ---
    void OnBnClickedDefaults();
    void OnBnClickedModelChange();

    // --- Transmission group (fn_cfg_dlg_transmission.cpp) ---
    void OnCbnSelchangeCommUnit();
    void OnCbnSelchangeAutoSendData();
    void OnCbnSelchangeSendMethod();
    void OnCbnSelchangeSendCameras();
    void OnCbnSelchangeSendMainFrameRate();
    void OnCbnSelchangeSendSubFrameRate();
    void OnCbnSelchangeSendData();

    // What the tests and the caller read.
    const CFormatBlock& GetSettingsImage() const { return m_image; }
    const std::vector<CFormatSubBlock>& GetSubBlocks() const { return m_subBlocks; }
    BYTE GetSubBlockCount() const { return m_subBlockCount; }
    int GetLoadedModelEntry() const { return m_loadedModelEntry; }
    bool IsDeleteRecordingsOnSave() const { return m_deleteRecordingsOnSave != 0; }
    bool IsScheduleChanged() const { return m_scheduleChanged != 0; }
    bool IsPersonDetectionChanged() const { return m_personDetectionChanged != 0; }
    const std::array<BYTE, 21>& GetWorkSchedule() const { return m_workSchedule; }
    const DctDetectionValues& GetWorkDetectionValues() const { return m_workDetectionValues; }
    const FNSettingWords& GetLoadedWords() const { return m_loaded; }
    const FNSettingWords& GetOptionWords() const { return m_optionWords; }
    BYTE GetThroughOutputCamera() const { return m_workDetectionValues.v1; }
    BYTE GetEventTimeRule() const { return m_eventTimeRule; }
    // The record index the person-detection dialog ended on, kept for the caller.
    WORD GetEndedRecordIndex() const { return m_endedRecordIndex; }
    // The selection (a frame-rate list: the frame-rate index) the dialog holds for a combo.
    int SelectionOf(int comboId) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

private:
    // --- Load (fn_cfg_dlg.cpp) ---
    // The working copy of the card's settings image and sub-blocks (at least one) from the data set.
    void TakeImageFromData();

    // --- Controls (fn_cfg_dlg.cpp) ---
    CComboBox* Combo(int id) const;
    CClrComboBox* ColourCombo(int id);
    int& Sel(int id) { return m_sel[id]; }
    int Sel(int id) const;
    // A list of UTF-8 items, each item's data its position; a frame-rate list's data is the rate
    // index of each item.
    void FillList(int id, std::initializer_list<const char*> items);
    void FillList(int id, const std::vector<std::string>& items);
    void FillRates(int id, const std::vector<int>& indexes);
    // The per-second rates (0..4), with the slow rates (5..8) when slow.
    void FillRateList(int id, bool slow);
    // "---" alone, selected and disabled (with the label when one is named).
    void Placeholder(int id, int label = 0);
    void EnableCtl(int id, bool enable);
    void ShowCtl(int id, bool show);
    void SetTextUtf8(int id, const char* utf8);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    // The camera whose picture goes out: the two radio buttons with the window (a click moves
    // them), the member without it, so that a load without the window packs what the window does.
    bool OutputFromSub() const;
    void SetOutputCamera(bool fromSub);
    void EnableAll(std::initializer_list<int> ids, bool enable);
    void ShowAll(std::initializer_list<int> ids, bool show);
    // The model combo's selected entry; 37 without a model.
    int SelectedEntry() const;
    int EntryOfSelection(int sel) const;
    int ControlModelNumber() const;
    // Read the controls keeping the model selection, and put it back.
    void ReadControls();
    void WriteControls();
    void RestoreModelSelection();
    // The model combo from the model table and the allowed-model mask.
    void FillModelCombo(int modelNumber);
    // The camera-type list of a camera combo for the model (two or five types).
    void FillCameraTypes(int id, bool fiveTypes);
    // The history recording times (with "---" for none when offerNone), and the history frame
    // rate and overwrite lists, "---" while no history is recorded.
    void FillHistoryLists(bool offerNone);
    // The detection voltages while the voltage is monitored, else "---"; the choice of a voltage
    // in units of 10 mV (one not in the list leaves the choice).
    void FillVoltageList();
    void SelectVoltage(DWORD tenMillivolts);
    // The resolutions up to and including a resolution.
    void FillResolutionsUpTo(int id, int res);
    // The name of a per-second frame rate shown in the event-frame texts.
    static const char* EventFrameText(int rateIndex);
    // Slider positions from and to the levels kept in the card, by the extended range.
    int SliderRangeMax(int id) const;
    // The three sliders the extended range widens: narrow, or widened to the left, with the right
    // edge and top the template gives them.
    void MoveRangeSliders(bool extended);
    void SetSliderTexts();
    void EnableSensitivityControls();

    // --- Frame-rate limits (fn_cfg_dlg_lists.cpp) ---
    // The limit code of the current selections, applied, and the event-time list made again.
    void ApplyLimits();
    BYTE CurrentLimitCode() const;
    // A camera's transmission frame-rate list: "---" when the camera is not sent; on the second
    // route the user's choice from the camera's own rate (or the unit's lowest) up; on the first
    // route the camera's own rate, fixed. True when the list is open to a choice.
    bool FillTransmissionRate(int id, int framesText, bool sent, bool slow, int cameraRate, int lowest);
    // The rule of the automatic-transmission list from the current choices.
    void UpdateKindRule();
    bool IsTelvoBothFirstRoute() const;

    // --- Words (fn_cfg_dlg_words.cpp) ---
    // Every word of the controls, the sensitivity and gyro words starting from from.
    FNSettingWords PackAll(const FNSettingWords& from);
    // The send-limit minutes (0 unless "時間指定").
    WORD SendLimitMinutes() const;
    CTime TimeToStore() const;
    // The fields the option words keep a choice in.
    void KeepInOptionWord(int word, int first, int bits, DWORD value);
    DWORD KeptInOptionWord(int word, int first, int bits) const;

    // --- Save (fn_cfg_dlg_save.cpp) ---
    bool IsUnchanged(const FNSettingWords& words, WORD minutes, CTime time, bool withPassword,
                     bool withExtendedRange) const;
    // Whether the recorded data must be wiped; false when the save stops (or the dialog ended).
    // areasMove: the saved block cannot keep the card's recording areas where they are.
    bool DecideWipe(const FNSettingWords& words, bool areasMove);
    // The controls' values applied to an image and its sub-blocks (the block names as many as
    // there are): the setting words, the send limit, the voltage, the schedule and (WLM-63) the
    // person detection. A fresh image (of a format) takes every value; the dialog's own copy only
    // what changed where the words do not carry it.
    void ApplyToImage(CFormatBlock& image, std::vector<CFormatSubBlock>& subs, const FNSettingWords& words,
                      WORD minutes, bool freshImage) const;
    // Wipe, block, mirror and sub-block copies; false when the save stops. image and subs: the
    // block to write with the controls applied (and the card's areas kept where the recordings
    // stay), and its sub-blocks.
    bool WriteSettings(CFormatBlock image, std::vector<CFormatSubBlock> subs);
    bool WriteSideFiles(CTime time);
    // The person-detection values have changed from the load (the through-output camera, the
    // output kind, the driver detection and every action, area, alarm and output value).
    bool DetectionValuesChanged() const;

    // --- Buttons (fn_cfg_dlg_buttons.cpp) ---
    bool ShowsRestrictedChoice();
    void ShowUnsupportedModel();
    void ShowRestrictedChoice();
    // After a format or data delete changed the card: its settings read again (or the dialog ends,
    // saying so when they cannot be read) and taken by ReopenByFamily.
    void TakeCardAgain(BYTE deleteOnSave);
    // The card's settings again, with the wipe flag given, or the dialog of the card's family when
    // it holds a model of another.
    void ReopenByFamily(BYTE deleteOnSave);
    void SetListsLoaded();
    bool ListsLoaded() const;

    // --- Transmission (fn_cfg_dlg_transmission.cpp) ---
    // After a resolution change: the transmission resolutions of the sent cameras.
    void FollowTransmissionResolutions(int oldMainRes, int oldSubRes);
    // The method list of the transmission by kind & 3.
    void FillSendMethodByKind(int kind);
    // Single-item transmission resolution lists.
    void FillSendResolution(int id, int res, bool secondRoute);
    void EmptyTransmissionGroup();

    // --- Defaults (fn_cfg_dlg_defaults.cpp) ---
    void SetControlsFromOptionWords(int entry);

    CFormatBlock m_image;
    BYTE m_subBlockCount = 0;
    std::vector<CFormatSubBlock> m_subBlocks;
    // The rule of the event-time list until the lists are filled.
    static constexpr BYTE kEventTimeRuleAtOpen = 6;
    BYTE m_eventTimeRule = 0;
    // The lowest allowed frame-rate index by unit, route, group, response, sent cameras and
    // resolution class.
    std::array<BYTE, 576> m_limitTable{};
    WORD m_frameIndex = 0;
    BYTE* m_pListsLoadedFlag = nullptr;
    BYTE m_referenceListType = 0;
    WORD m_referenceIndex = 0;
    WORD m_endedRecordIndex = 0;
    WORD* m_pEndedRecordIndex = nullptr;
    BYTE* m_pEndedRecordListType = nullptr;
    BYTE m_launchFlag = 0;

    CString m_cardId;
    CTime m_dateValue;
    CTime m_timeValue;
    CString m_password;
    std::map<int, int> m_sel;
    std::vector<int> m_modelEntries;
    int m_prevModelSel = 0;
    int m_loadedModelEntry = 37;
    // Slider positions by control.
    std::map<int, int> m_slider;
    CAsciiEdit m_ctrlCardId;
    CNumEdit m_ctrlMinutes;
    CSpinButtonCtrl m_ctrlMinutesSpin;
    std::array<CSliderCtrl, 5> m_ctrlSliders;
    std::array<CClrComboBox, 6> m_colourCombos;
    int m_setDateTime = 0;
    int m_extendedRange = 0;
    // Where the template puts the three sliders of the extended range (client pixels).
    std::array<CRect, 3> m_rangeSliderPlaces{};
    int m_angleDetection = 0;
    int m_halfWidthId = 0;
    bool m_outputFromSub = false;
    BYTE m_gSensorMode = 0;
    BYTE m_gyroMode = 0;

    CString m_loadedCardId;
    CTime m_loadedTime;
    int m_loadedSetDateTime = 0;
    int m_loadedAngleDetection = 0;
    int m_loadedExtendedSensitivity = 0;
    CString m_loadedPassword;
    FNSettingWords m_loaded;
    FNSettingWords m_optionWords;
    WORD m_loadedSendLimitMinutes = 0;
    // The minutes the ACC-OFF send limit keeps while its combo does not apply.
    WORD m_keptMinutes = 30;
    std::array<BYTE, 21> m_schedule{};
    std::array<BYTE, 21> m_workSchedule{};
    DctDetectionValues m_workDetectionValues;
    DctDetectionValues m_detectionValues;
    BYTE m_deleteRecordingsOnSave = 0;
    BYTE m_scheduleChanged = 0;
    BYTE m_personDetectionChanged = 0;
    BYTE m_reservedOptionByte = 0;
};
