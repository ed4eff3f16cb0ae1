// CFamilyCfgFrame: what the recording-settings dialogs of the families whose settings live in the
// card's format block share (MC, NS, JX, SC, RK): the working copy of the card's settings image,
// read-only mode, the model list and the card's model, the date and time group, the sensitivity
// trackbars, Cancel with its change question, the model change with the hand-over to another
// family's dialog, the card's format, data deletion and backup with the dialog taken in line with
// the card afterwards, and the save sequence that writes the image to the card's management
// sectors and the side files to its config folder. Each family gives its controls, their loading
// and packing, the comparison with the load snapshot, its layout test, how its words are applied
// and its own side files.
//
// The controls are kept as values in a CCfgPanel: every handler reads the controls into the
// members, acts on members and values, and writes them back, so the dialog also works without
// its window (Open, then the handlers), which the tests use.
#pragma once

#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/cfg_dlg_frame.h"
#include "settings/families/cfg_panel.h"

#include <optional>
#include <set>
#include <vector>

class CCfgSideFiles;
struct NMHDR;

class CFamilyCfgFrame : public CCfgDlgFrame {
public:
    // The controls the family templates share.
    static constexpr int kIdcModelChange = 20005;
    static constexpr int kIdcFormat = 20006;
    static constexpr int kIdcDeleteData = 20007;
    static constexpr int kIdcBackup = 20008;
    static constexpr int kIdcDefaults = 20011;
    static constexpr int kIdcCardId = 20100;
    static constexpr int kIdcPassword = 20101;
    static constexpr int kIdcCardInfo = 20102;
    static constexpr int kIdcEasyMode = 20200;
    static constexpr int kIdcAngleDetect = 20201;
    static constexpr int kIdcSetDateTime = 20202;
    static constexpr int kIdcSensLow = 20402;
    static constexpr int kIdcSensHigh = 20403;
    // The G-sensor's sensitivity trackbars, the same controls in every family; a family binds
    // those its models have (SensitivityTrackbars).
    static constexpr int kIdcTrackbarAll = 20780;
    static constexpr int kIdcTrackbarShock = 20781;
    static constexpr int kIdcTrackbarStart = 20782;
    static constexpr int kIdcTrackbarHandle = 20783;
    static constexpr int kIdcTrackbarTurn = 20784;
    static constexpr int kIdcTrackbarBrake = 20785;
    static constexpr int kIdcFirstTrackbar = kIdcTrackbarAll;
    static constexpr int kIdcLastTrackbar = kIdcTrackbarBrake;
    static constexpr int kIdcModelList = 20817;
    static constexpr int kIdcGSensorRec = 20818;
    static constexpr int kIdcDate = 21000;
    static constexpr int kIdcTime = 21001;
    // The model-table entry of a model outside the table.
    static constexpr int kEntryNone = 37;

    CFamilyCfgFrame(UINT templateId, SystemRoots roots, std::set<int> hiddenInTemplate);
    ~CFamilyCfgFrame() override;

    // Opening without the window's own part: the working copy of the card's settings, the
    // controls loaded (with the load snapshot) and read-only mode. OnInitDialog runs it.
    void Open();
    // Fills every control from the working copy for the dialog's model and ends with the load
    // snapshot (FinishLoad). True.
    virtual BOOL LoadControls() = 0;

    // The handlers the five classes share.
    void OnBnClickedSaveToCard();
    void OnBnClickedCancel();
    void OnBnClickedChangeModel();
    void OnBnClickedFormatCard();
    void OnBnClickedDeleteData();
    void OnBnClickedBackup();
    void OnBnClickedSetDateTime();
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    // A trackbar's scroll: its member and value text from its own position, held inside the
    // family's limits (TB_TOP and TB_BOTTOM: the limits themselves).
    void UpdateSliderTexts(UINT code, int trackbarId);
    void OnSliderCustomDraw(UINT id, NMHDR* header, LRESULT* result);

    // The controls into the members, and the members into the controls.
    void ReadControls();
    void WriteControls();
    // While the members are drawn into the window: an edit's change notice then is the dialog's
    // own and no user's.
    bool IsWritingControls() const { return m_bWritingControls; }

    // What the dialog stands at, for the caller and the tests.
    const CCfgPanel& Panel() const { return m_panel; }
    CCfgPanel& Panel() { return m_panel; }
    // The model-table entry of the model list's selection; kEntryNone when the list offers none.
    int SelectedEntry() const;
    const std::vector<int>& ListedEntries() const { return m_entries; }
    int GetEntrySaved() const { return m_nEntrySaved; }
    // The name of the model the card's settings are for (20102).
    const CString& GetCardInfoText() const { return m_strCardInfo; }
    const CFormatBlock& GetImage() const { return m_image; }
    const std::vector<CFormatSubBlock>& GetSubBlocks() const { return m_subBlocks; }
    // The further block sets that go with the image (the SC family's extra images; none for the
    // other families): extra image k's sub-block j at k x N + j.
    const std::vector<CFormatBlock>& GetExtraImages() const { return m_extraImages; }
    const std::vector<CFormatSubBlock>& GetExtraSubBlocks() const { return m_extraSubBlocks; }
    bool IsCardRewritten() const { return m_bCardRewritten != 0; }
    // The model the controls are loaded for: the launch model, or the image's when none was given.
    int ControlModelNumber() const;

protected:
    BOOL OnInitDialog() override;

    // ---- What each family gives ----
    virtual CfgFamily Family() const = 0;
    // The sub-blocks the dialog works with for a card that holds count of them.
    virtual BYTE SubBlockCountAtOpen(BYTE count) const = 0;
    // The members of the family's controls exchanged with the panel (the frame's own are done).
    virtual void ExchangeFamilyMembers(bool save) = 0;
    // Whether the template has the password edit (MC, JX, SC).
    virtual bool HasPasswordField() const { return true; }
    // Whether read-only mode also disables the model change (MC, NS, RK).
    virtual bool ReadOnlyLocksModelChange() const { return true; }
    // Whether handlers that read the controls keep the model in effect (MC, NS, RK).
    virtual bool KeepsModelInEffect() const { return true; }
    // The family's packed words of the controls, for the selected entry, as the save compares and
    // applies them; false, with nothing usable packed, when the entry is none of the family's.
    virtual bool PackCurrentWords() = 0;
    // The words just packed, with the family's own conditions, equal the load snapshot; the card
    // part of the settings (what goes into the format block) is as loaded.
    virtual bool WordsAsLoaded() const = 0;
    virtual bool CardPartAsLoaded() const = 0;
    // Takes the family's load snapshot of the words just packed.
    virtual void TakeWordsSnapshot() = 0;
    // The words just packed change what decides the card's area layout.
    virtual bool LayoutChanged() const = 0;
    virtual bool IsFamilyEntry(int entry) const = 0;
    // Whether the recordings of a card whose settings were loaded for entry no longer match this
    // family's settings, whatever was edited: by default those of any model of the table outside
    // the family. Each family knows which other models' cards share its areas.
    virtual bool SavedModelGivesRecordingsUp(int entry) const {
        return !IsFamilyEntry(entry) && entry != kEntryNone;
    }
    // Applies the words just packed to an image and its sub-blocks; discard: the recorded data is
    // given up (the save's discard flag; always set for a format); newImage: the image is a new one
    // for a format, which takes every setting of the screen.
    virtual void ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks, bool discard,
                            bool newImage) = 0;
    // The family's own side files after the frame's time.ini and selfadj.ini; false when the save
    // stopped (the user was told).
    virtual bool WriteFamilySideFiles(CCfgSideFiles& files) = 0;
    // The model change within the family, the controls read and the old entry's event settings
    // prepared (BeforeModelDispatch).
    virtual void ConvertWithinFamily(int oldEntry, int newEntry) = 0;
    // Called by the model change before the controls are read, and before the dispatch.
    virtual void BeforeModelRead() {}
    virtual void BeforeModelDispatch(int /*oldEntry*/, int /*newEntry*/) {}
    // A trackbar of the family and the members behind it: its position and the text of the label
    // that shows its value.
    struct TrackbarBinding {
        int id;
        int valueText;
        int* position;
        CString* text;
    };
    // The family's trackbars, bound to this dialog's members.
    virtual std::vector<TrackbarBinding> Trackbars() = 0;
    // The limits the scroll handler keeps a trackbar in; false for one the family does not have.
    virtual bool TrackbarLimits(int id, int& low, int& high) const = 0;
    virtual bool TrackbarTicksShown(int id) const = 0;
    // A trackbar's member and value text; null for a trackbar the family does not have.
    int* TrackbarMember(int id);
    CString* TrackbarText(int id);
    // Every trackbar's position and value text against the panel.
    void ExchangeTrackbars(bool save);
    // The sensitivity trackbars bound to the members below, the turn's only where the family has it.
    std::vector<TrackbarBinding> SensitivityTrackbars(bool withTurn);
    // The ticks of the easy-setting mode: the common trackbar's in the easy mode, the single
    // ones' otherwise, each only while the G-sensor records; true for any other trackbar.
    bool EasyModeTicksShown(int id, bool gSensorOn) const;
    // Fixed limits of the sensitivity trackbars: 1 up to shockHigh for the shock, 1 to 9 for the
    // others (the turn's only withTurn); false for any other trackbar.
    static bool SensitivityLimits(int id, bool withTurn, int shockHigh, int& low, int& high);
    // The working copy's further block sets, taken after the image and its sub-blocks (SC: the
    // card's extra images, or one built when the card has none). None by default.
    virtual void TakeExtraImagesFromData() {}
    // The further block sets applied from the words just packed, after the image was applied (and,
    // for a save that gives the recordings up, renumbered): for a save blocks and subBlocks come
    // as copies of the working copy's, for a format (newImage) empty, for the family to build.
    virtual void ApplyExtraWords(const CFormatBlock& /*image*/, bool /*newImage*/,
                                 std::vector<CFormatBlock>& /*blocks*/,
                                 std::vector<CFormatSubBlock>& /*subBlocks*/) {}
    // A trackbar's value text for a position; "%d" unless the family writes some positions otherwise.
    virtual CString TrackbarValueText(int /*id*/, int value) const {
        CString text;
        text.Format("%d", value);
        return text;
    }
    // Whether a save gives up the recordings of a card without a known model, whatever was edited
    // (all but NS, which takes such a card for one of its own model).
    virtual bool GivesUpUnknownModelCard() const { return true; }
    // The save's last step before a write that gives up the card's recordings, with the image as
    // it will be written; false stops the save with nothing written (the user was told why).
    virtual bool BeforeDiscardingWrite(const CFormatBlock& /*applied*/) { return true; }
    // Whether the launch model follows the card once its lists are read, and names the backup
    // dialog's model (MC, NS, RK); otherwise the backup takes the data set's model.
    virtual bool LaunchModelFollowsCard() const { return true; }

    // ---- What the frame gives the families ----
    // The model list of the entries the enabled-model bits admit, with the dialog's model
    // selected; withNsEntry: the list may hold entry 38.
    void FillModelList(bool withNsEntry = false);
    // 20102 and the entry of the image's model (kEntryNone for a model outside the table).
    void LoadCardModelText(bool knowsNsEntry = false);
    // The date and time group from the card's config\time.ini, and the angle-detection check
    // from config\selfadj.ini.
    void LoadDateTime();
    // The end of every LoadControls: the members written to the controls and read back (so that
    // the snapshot holds what the controls hold), the frame's snapshot and the family's.
    void FinishLoad();
    // The clock time the save writes: the pickers' date and time while 20202 is set, else the
    // time as loaded.
    CTime TimeToStore() const;
    // Handler frame: the model in effect kept while the controls are read, acted on and written.
    template <class Act> void InHandlerFrame(Act act) {
        const int kept = m_nModelSel;
        ReadControls();
        act();
        if (KeepsModelInEffect()) {
            m_nModelSel = kept;
        }
        WriteControls();
    }
    // Ends the dialog after telling the user that the card's settings could not be read again.
    void EndAfterFailedReload();
    void ShowUnsupportedModel();

    CFormatBlock m_image;
    std::vector<CFormatSubBlock> m_subBlocks;
    std::vector<CFormatBlock> m_extraImages;
    std::vector<CFormatSubBlock> m_extraSubBlocks;
    CCfgPanel m_panel;

    int m_nModelSel = 0;
    std::vector<int> m_entries;
    CString m_strCardInfo;
    int m_nEntrySaved = kEntryNone;
    CString m_strSdCardId;
    CString m_strPassword;
    int m_bSetDateTime = 0;
    CTime m_timeDate;
    CTime m_timeTime;
    int m_bEasyMode = 0;
    // The sensitivity trackbars' positions and the texts of their values.
    int m_nSensAll = 5;
    int m_nSensShock = 5;
    int m_nSensStart = 5;
    int m_nSensHandle = 5;
    int m_nSensTurn = 5;
    int m_nSensBrake = 5;
    CString m_strSensAllValue;
    CString m_strSensShockValue;
    CString m_strSensStartValue;
    CString m_strSensHandleValue;
    CString m_strSensTurnValue;
    CString m_strSensBrakeValue;
    int m_bAngleDetect = 0;
    CString m_strSensLow;
    CString m_strSensHigh;
    BYTE m_bCardRewritten = 0;
    bool m_bWritingControls = false;

    // The load snapshot the frame compares.
    CString m_strSdCardIdSaved;
    CString m_strPasswordSaved;
    CTime m_timeSaved;
    int m_bSetDateTimeSaved = 0;
    int m_bAngleDetectSaved = 0;

    DECLARE_MESSAGE_MAP()

private:
    // The working copy of the data set's format block and sub-blocks, sized anew.
    void TakeImageFromData();
    void ExchangeMembers(bool save);
    bool SettingsAsLoaded();
    // After a format or a data deletion read the card again: the dialog of the family the card
    // now belongs to, or this dialog on the card's settings.
    void TakeCardAgain(BYTE rewritten);
    bool StaysForModel(int modelNumber) const;
    // The save's steps after the questions. False when the dialog stays open or has ended.
    // Whether the card's recordings are given up (discards: the save moves their areas or the
    // card's model does not keep them), asking first; false when the save stops.
    bool DecideDiscard(bool discards);
    // The block sets a save writes: the block, its sub-blocks and the further sets.
    struct SavedImages {
        CFormatBlock image;
        std::vector<CFormatSubBlock> subBlocks;
        std::vector<CFormatBlock> extraImages;
        std::vector<CFormatSubBlock> extraSubBlocks;
    };
    // The words applied to copies of the working copy with the card's areas kept in the block and
    // in every further set, as a save that keeps the recordings writes them; none when an area
    // cannot stay where the card has it.
    std::optional<SavedImages> ImagesKeepingAreas();
    // kept: the images of a save that keeps the recordings (ImagesKeepingAreas); null for a save
    // that gives them up, which applies the words with its discard flag and a new generation.
    bool WriteImage(const SavedImages* kept);
    bool WriteSideFiles(CTime time);
    // The format's settings set from the controls; false after telling the user why there is none.
    bool BuildFormatSettings(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks,
                             std::vector<CFormatBlock>& extraImages,
                             std::vector<CFormatSubBlock>& extraSubBlocks, int modelInEffect);
};
