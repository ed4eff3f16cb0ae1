// CQLCfgDLG: the recording-settings dialog of the first card-based family (ZMQ-15, ZMQ-16, VT-17,
// VT-18, PX-22, VT-23 to VT-26, PX-32, PX-33). It edits a private copy of the card's format block
// and writes it back, with its mirror and the config folder's side files, only on "SDカードへ保存".
// Its other buttons format the card, delete its recordings or back them up through their own
// dialogs and then take the card's settings again, restore the model's factory settings, and
// change the model: within the family the controls are laid out anew, for another family that
// family's dialog takes over.
#pragma once

#include "cardformat/format_block.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/status.h"
#include "platform/core/types.h"
#include "settings/cfg_controls.h"
#include "settings/cfg_dlg_frame.h"
#include "settings/cfg_model_change.h"

#include <vector>

class CComboBox;

class CQLCfgDLG : public CCfgDlgFrame {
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

    explicit CQLCfgDLG(SystemRoots roots = {});
    ~CQLCfgDLG() override;

    // Fills every control from the settings image and the card's config folder and keeps the
    // packed values as loaded, for the change detection. True.
    BOOL LoadControls();
    // The setting words of the controls for the selected model; false (words untouched) when the
    // selected model is not one of this family.
    BOOL PackSettingWords(DWORD& word1, DWORD& word2) const;
    void PackSensitivityWord(WORD& word) const;

    void OnBnClickedSaveToCard();
    void OnBnClickedCancel();
    void OnBnClickedModelChange();
    void OnBnClickedFormat();
    void OnBnClickedDeleteData();
    void OnBnClickedBackup();
    void OnCbnSelchangeRecordingMethod();
    void OnCbnSelchangeQuality();
    void OnCbnSelchangeGSensorRecording();
    void OnBnClickedDefaults();
    void OnBnClickedEasyMode();
    void OnBnClickedSetDateTime();
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);

    bool IsDeleteRecordingsOnSave() const { return m_bDeleteOnSave != 0; }
    const CFormatBlock& GetSettingsImage() const { return m_image; }
    int GetCardModelEntry() const { return m_nCardModelEntry; }
    // The model the controls are laid out for: the launch or card model, or the last one changed to.
    int GetShownModel() const { return m_nShownModel; }
    const CfgControls& GetControls() const { return m_controls; }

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
    // The words of the controls packed for an entry, starting from the loaded values.
    void PackFor(int entry, DWORD& word1, DWORD& word2, WORD& sensitivity) const;
    // Whether the controls still hold what was loaded; withModel: the selected model too.
    bool IsUnchanged(int entry, DWORD word1, DWORD word2, WORD sensitivity, CTime time, bool withModel) const;
    bool IsUnchanged(bool withModel) const;
    // The save's steps after the questions: block, mirror, side files. False when the dialog
    // stays open or has ended.
    // image: the block to write, with the controls applied (and the card's areas kept where the
    // recordings stay).
    bool WriteFormatBlock(const CFormatBlock& image);
    bool WriteSideFiles(CTime time);
    // The words of the controls applied to an image.
    void ApplyTo(CFormatBlock& image, DWORD word1, DWORD word2, WORD sensitivity) const;
    // Wipe question; false when the save stops. areasMove: the saved block cannot keep the card's
    // areas where they are.
    bool DecideWipe(DWORD word1, bool areasMove);
    // The card's lists read by the list job, when the data set does not hold them yet; false when
    // the job did not complete.
    bool EnsureCardLists();
    // Reads the controls for a button that acts for the selected model, and on the card when
    // onCard (looked for before the model where cardFirst); false, after telling the user, when
    // there is no model to act for or no card.
    bool ReadyForButton(bool onCard, bool cardFirst);
    // After a format or data delete: the card's settings again, or the dialog of the family the
    // card now belongs to. reloaded: the card's settings could be read.
    void TakeCardAgain(bool reloaded, BYTE deleteOnSave);
    void ShowWriteProtected();
    void ShowUnsupportedModel();
    CComboBox* Combo(int id) const;

    CFormatBlock m_image;
    CfgControls m_controls;
    int m_nShownModel = -1;
    int m_nModelSel = 0;
    int m_nPrevModelSel = 0;
    int m_nCardModelEntry = 37;
    std::vector<int> m_modelEntries;
    CTime m_dateValue;
    CTime m_timeValue;
    BOOL m_bDateTimeCheck = FALSE;

    BYTE m_bDeleteOnSave = 0;
    CString m_strLoadedCardId;
    CString m_strLoadedPassword;
    CTime m_loadedTime;
    BOOL m_bLoadedDateTimeCheck = FALSE;
    BOOL m_bLoadedAngleDetection = FALSE;
    DWORD m_nLoadedWord1 = 0;
    WORD m_nLoadedSensitivity = 0;
    DWORD m_nLoadedWord2 = 0;
    WORD m_nIndividualSensitivity = 0;
    // The default word, the second loaded setting word and the easy-mode memory.
    CfgParking m_parking;
};
