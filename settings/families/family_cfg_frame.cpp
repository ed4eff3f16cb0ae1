// CFamilyCfgFrame: opening, the controls and their exchange, the model list, the card's model,
// the date and time group, Cancel, the date check and the trackbars.
#include "settings/families/family_cfg_frame.h"

#include "cardformat/dialog_model_table.h"
#include "cardformat/recorder_models.h"
#include "loading/card_config_files.h"
#include "loading/management_area.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/slider_ctrl.h"
#include "playback/loaded_source.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

using namespace cfg_dlg_texts;

namespace {

// The order in which the model list offers the model table; entry 38 only where the NS dialog
// lists it.
constexpr std::array<int, 38> kListOrder = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                            13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 22, 23, 25,
                                            26, 27, 28, 38, 29, 30, 31, 32, 33, 34, 35, 36};

bool IsFirstCardEntry(int entry) {
    return CfgFamilyOfDialogEntry(entry) == CfgFamily::firstCard;
}

// VT-51 (entry 38) is offered by the NS dialog alone, under bit 23 of the enabled-model bits; the
// other dialogs know the model as none of theirs.
constexpr int kNsEntry = 38;
constexpr DWORD kNsMaskBit = 1u << 23;

// Built from the recorder table on the first call and kept as a function static, so the pointer
// RowOfEntry hands out stays valid. The lookup result is dereferenced at once: the recorder table
// must hold entry 38.
const DialogModelRow& NsRow() {
    static const DialogModelRow row = [] {
        const RecorderModel& model = *FindRecorderModelByDialogEntry(kNsEntry);
        return DialogModelRow{kNsEntry, model.number, model.name, kNsMaskBit, false};
    }();
    return row;
}

// Entries are matched by their number, not used as an index into the table. Null means that no row
// carries the entry, which callers have to check.
const DialogModelRow* RowOfEntry(int entry) {
    if (entry == kNsEntry) {
        return &NsRow();
    }
    for (const DialogModelRow& row : DialogModelRows()) {
        if (row.entry == entry) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

// The range entry sends the custom draw of the ids 20780 to 20785 to one handler, so a new
// trackbar needs an id inside that span or its ticks are drawn without asking the dialog.
BEGIN_MESSAGE_MAP(CFamilyCfgFrame, CCfgDlgFrame)
ON_BN_CLICKED(IDOK, &CFamilyCfgFrame::OnBnClickedSaveToCard)
ON_BN_CLICKED(IDCANCEL, &CFamilyCfgFrame::OnBnClickedCancel)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcModelChange, &CFamilyCfgFrame::OnBnClickedChangeModel)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcFormat, &CFamilyCfgFrame::OnBnClickedFormatCard)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcDeleteData, &CFamilyCfgFrame::OnBnClickedDeleteData)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcBackup, &CFamilyCfgFrame::OnBnClickedBackup)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcSetDateTime, &CFamilyCfgFrame::OnBnClickedSetDateTime)
ON_WM_HSCROLL()
ON_NOTIFY_RANGE(NM_CUSTOMDRAW, CFamilyCfgFrame::kIdcFirstTrackbar, CFamilyCfgFrame::kIdcLastTrackbar,
                &CFamilyCfgFrame::OnSliderCustomDraw)
END_MESSAGE_MAP()

CFamilyCfgFrame::CFamilyCfgFrame(UINT templateId, SystemRoots roots, std::set<int> hiddenInTemplate)
    : CCfgDlgFrame(templateId, std::move(roots)), m_panel(std::move(hiddenInTemplate)),
      m_strSensLow(J("敏感\n(1)")), m_strSensHigh(J("鈍感\n(9)")) {}

CFamilyCfgFrame::~CFamilyCfgFrame() = default;

BOOL CFamilyCfgFrame::OnInitDialog() {
    CCfgDlgFrame::OnInitDialog();
    const CTime first(2000, 1, 1, 0, 0, 0);
    const CTime last(2099, 12, 31, 23, 59, 59);
    // The range is set before Open draws the loaded date into the picker; a template without this
    // control is simply passed over.
    if (auto* date = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(kIdcDate))) {
        date->SetRange(&first, &last);
    }
    Open();
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) {
        GotoDlgCtrl(cancel);
    }
    // FALSE tells the dialog manager that the focus has been set here; with TRUE it would move the
    // focus from Cancel to its own default control.
    return FALSE;
}

// The working copy comes first because LoadControls reads it. The read-only changes are made in
// the panel after loading, so the closing WriteControls is needed to bring them into the window.
void CFamilyCfgFrame::Open() {
    TakeImageFromData();
    LoadControls();
    if (m_bReadOnly != 0) {
        for (int id : {kIdcFormat, kIdcDeleteData, kIdcBackup, static_cast<int>(IDOK)}) {
            m_panel.Enable(id, false);
        }
        if (ReadOnlyLocksModelChange()) {
            m_panel.Enable(kIdcModelChange, false);
        }
        m_panel.SetText(IDCANCEL, J("閉じる"));
    }
    WriteControls();
}

void CFamilyCfgFrame::TakeImageFromData() {
    m_image = CardSettingsImage();
    m_extraImages.clear();
    m_extraSubBlocks.clear();
    if (m_pData == nullptr) {
        // Without a data set the dialog still gets the sub-blocks its family wants for a card with
        // none, all default-built, and the further sets are taken as usual.
        m_subBlocks.assign(SubBlockCountAtOpen(0), CFormatSubBlock());
        TakeExtraImagesFromData();
        return;
    }
    // Sized for the card as it is now: a card that came back from a format with more sub-blocks
    // gets them all.
    const CRawCardData& raw = m_pData->GetRawCard();
    m_subBlocks.assign(SubBlockCountAtOpen(raw.GetSubBlockCount()), CFormatSubBlock());
    const std::vector<CFormatSubBlock>& card = raw.GetPrimarySubBlocks();
    // Both bounds count: if the family asks for 4 sub-blocks and the card holds 2, the first two
    // are copied and the last two stay default-built; if the card holds more than asked for, the
    // rest is left out.
    for (std::size_t i = 0; i < m_subBlocks.size() && i < card.size(); ++i) {
        m_subBlocks[i] = card[i];
    }
    TakeExtraImagesFromData();
}

int CFamilyCfgFrame::ControlModelNumber() const {
    return m_nModelNumber != -1 ? m_nModelNumber : m_image.GetModelNumber();
}

// The selection is an index into m_entries, not an entry number. When no model is admitted, the
// list shows one text line but m_entries is empty, so index 0 is out of range and the result is
// 37.
int CFamilyCfgFrame::SelectedEntry() const {
    if (m_nModelSel < 0 || m_nModelSel >= static_cast<int>(m_entries.size())) {
        return kEntryNone;
    }
    return m_entries[static_cast<std::size_t>(m_nModelSel)];
}

// Without a window the panel already holds the current values, so only the exchange into the
// members is done. With one, Capture has to run first or the members would get the values last
// drawn.
void CFamilyCfgFrame::ReadControls() {
    if (GetSafeHwnd() != 0) {
        m_panel.Capture(*this);
    }
    ExchangeMembers(true);
}

void CFamilyCfgFrame::WriteControls() {
    ExchangeMembers(false);
    if (GetSafeHwnd() != 0) {
        // Drawing a text can raise the same change notice as typing does; the flag is up just for
        // the time of Render so that handlers can tell the two apart.
        m_bWritingControls = true;
        m_panel.Render(*this);
        m_bWritingControls = false;
    }
}

// One routine serves both directions, so a control added here is both read and written. With save
// set it overwrites the members, including m_nModelSel, which is why handlers keep that value
// beforehand.
void CFamilyCfgFrame::ExchangeMembers(bool save) {
    m_panel.ExchangeCombo(save, kIdcModelList, m_nModelSel);
    m_panel.ExchangeText(save, kIdcCardInfo, m_strCardInfo);
    m_panel.ExchangeText(save, kIdcCardId, m_strSdCardId);
    if (HasPasswordField()) {
        m_panel.ExchangeText(save, kIdcPassword, m_strPassword);
    }
    m_panel.ExchangeCheck(save, kIdcSetDateTime, m_bSetDateTime);
    m_panel.ExchangeTime(save, kIdcDate, m_timeDate);
    m_panel.ExchangeTime(save, kIdcTime, m_timeTime);
    m_panel.ExchangeCheck(save, kIdcEasyMode, m_bEasyMode);
    m_panel.ExchangeCheck(save, kIdcAngleDetect, m_bAngleDetect);
    m_panel.ExchangeText(save, kIdcSensLow, m_strSensLow);
    m_panel.ExchangeText(save, kIdcSensHigh, m_strSensHigh);
    ExchangeFamilyMembers(save);
}

// The items, m_entries and models grow together, so one index means the same model in all three.
// If the bits admit only the entries 21, 24 and 22, they get the indexes 0, 1 and 2 in that order,
// and a dialog model belonging to entry 24 gives selection 1.
void CFamilyCfgFrame::FillModelList(bool withNsEntry) {
    m_entries.clear();
    std::vector<std::string> items;
    std::vector<int> models;
    for (int entry : kListOrder) {
        const DialogModelRow* row = RowOfEntry(entry);
        // An entry is listed when its row exists and shares a bit with the enabled-model mask;
        // entry 38 also needs the caller's consent.
        if (row == nullptr || (entry == kNsEntry && !withNsEntry) || (row->maskBit & m_nAllowedMask) == 0) {
            continue;
        }
        items.emplace_back(row->name);
        m_entries.push_back(entry);
        models.push_back(row->modelNumber);
    }
    if (items.empty()) {
        items.emplace_back(kNotSet);
    }
    m_panel.Fill(kIdcModelList, items);
    // The dialog's model; else the first model outside the first card family; else the first item.
    const int wanted = ControlModelNumber();
    const auto found = std::find(models.begin(), models.end(), wanted);
    if (found != models.end()) {
        m_nModelSel = static_cast<int>(found - models.begin());
        return;
    }
    const auto later =
        std::find_if(m_entries.begin(), m_entries.end(), [](int entry) { return !IsFirstCardEntry(entry); });
    m_nModelSel = later != m_entries.end() ? static_cast<int>(later - m_entries.begin()) : 0;
}

// m_nEntrySaved is the card's entry, while the list's selection follows the dialog's model. When
// the two differ, SettingsAsLoaded finds a change, and Cancel asks even though nothing was edited.
void CFamilyCfgFrame::LoadCardModelText(bool knowsNsEntry) {
    int entry = DialogEntryOfModel(m_image.GetModelNumber());
    if (entry == kNsEntry && !knowsNsEntry) {
        entry = kEntryNone;
    }
    const DialogModelRow* row = entry != kEntryNone ? RowOfEntry(entry) : nullptr;
    const char* name = row != nullptr ? row->name : nullptr;
    m_strCardInfo = J(name != nullptr ? name : kNotSet);
    m_nEntrySaved = name != nullptr ? entry : kEntryNone;
}

void CFamilyCfgFrame::LoadDateTime() {
    std::optional<CTime> stored;
    bool angle = false;
    CCardConfigFiles config(m_roots);
    if (m_pData != nullptr && config.Open(m_pData->GetSourcePath())) {
        if (const std::optional<std::string> text = config.ReadFile("time.ini")) {
            stored = LocalTimeOfTimeIni(*text);
        }
        angle = config.Exists("selfadj.ini");
    }
    m_timeSaved = stored.value_or(CTime::GetCurrentTime());
    m_bSetDateTime = stored ? 1 : 0;
    m_timeDate = m_timeSaved;
    m_timeTime = m_timeSaved;
    m_panel.Enable(kIdcDate, stored.has_value());
    m_panel.Enable(kIdcTime, stored.has_value());
    m_bAngleDetect = angle ? 1 : 0;
}

void CFamilyCfgFrame::FinishLoad() {
    // The snapshot holds what the controls show, as Cancel and the save read them back.
    WriteControls();
    // Reading back lets any adjustment made by a control, such as a position held inside its
    // range, enter the snapshot; otherwise it would later look like a user's edit.
    ReadControls();
    m_strSdCardIdSaved = m_strSdCardId;
    m_strPasswordSaved = m_strPassword;
    m_bSetDateTimeSaved = m_bSetDateTime;
    // This needs the check and pickers as just read back. With the check off, TimeToStore returns
    // m_timeSaved itself and the value stays as it was.
    m_timeSaved = TimeToStore();
    m_bAngleDetectSaved = m_bAngleDetect;
    // The snapshot is taken of the packed words, so they must be packed from the members read back
    // above before it is taken.
    PackCurrentWords();
    TakeWordsSnapshot();
}

CTime CFamilyCfgFrame::TimeToStore() const {
    if (m_bSetDateTime != 1) {
        return m_timeSaved;
    }
    // Each picker's value carries a full date and time, so only the relevant half of each is used:
    // a date of 3 May 2024 and a time of 10:20:30 give 3 May 2024, 10:20:30.
    return CTime(m_timeDate.GetYear(), m_timeDate.GetMonth(), m_timeDate.GetDay(), m_timeTime.GetHour(),
                 m_timeTime.GetMinute(), m_timeTime.GetSecond());
}

// Packs the words anew from the members, so the controls must have been read before. The password
// counts only where the template has one, and the time is compared as it would be stored, so
// picker values are ignored while the check is off.
bool CFamilyCfgFrame::SettingsAsLoaded() {
    PackCurrentWords();
    return WordsAsLoaded() && m_strSdCardId == m_strSdCardIdSaved &&
           (!HasPasswordField() || m_strPassword == m_strPasswordSaved) && SelectedEntry() == m_nEntrySaved &&
           m_bSetDateTime == m_bSetDateTimeSaved && TimeToStore() == m_timeSaved &&
           m_bAngleDetect == m_bAngleDetectSaved;
}

void CFamilyCfgFrame::OnBnClickedCancel() {
    if (m_bReadOnly != 0) {
        EndDialog(IDCANCEL);
        return;
    }
    // ReadControls replaces the model in effect with whatever the list shows. A model picked but
    // not yet changed to therefore counts as a change; if the user answers No, the old index goes
    // back and the list returns to the model in effect.
    const int kept = m_nModelSel;
    ReadControls();
    if (SettingsAsLoaded()) {
        EndDialog(IDCANCEL);
        return;
    }
    if (Ask(kUnsavedChanges, kTitle, MB_YESNO) == IDYES) {
        EndDialog(IDCANCEL);
        return;
    }
    m_nModelSel = kept;
    WriteControls();
}

// The check has just been read by the handler frame, so the pickers follow its new state, and the
// frame's final write draws them enabled or disabled.
void CFamilyCfgFrame::OnBnClickedSetDateTime() {
    InHandlerFrame([&] {
        m_panel.Enable(kIdcDate, m_bSetDateTime != 0);
        m_panel.Enable(kIdcTime, m_bSetDateTime != 0);
    });
}

void CFamilyCfgFrame::OnHScroll(UINT code, UINT, CWnd* scrollBar) {
    // A scroll without a control gives id 0, which matches no trackbar, so no value changes.
    UpdateSliderTexts(code, scrollBar != nullptr ? scrollBar->GetDlgCtrlID() : 0);
    Default();
}

// The bindings are built for this call and then dropped, but the pointer returned leads to a
// member of the dialog and stays good as long as the dialog lives.
int* CFamilyCfgFrame::TrackbarMember(int id) {
    for (const TrackbarBinding& trackbar : Trackbars()) {
        if (trackbar.id == id) {
            return trackbar.position;
        }
    }
    return nullptr;
}

CString* CFamilyCfgFrame::TrackbarText(int id) {
    for (const TrackbarBinding& trackbar : Trackbars()) {
        if (trackbar.id == id) {
            return trackbar.text;
        }
    }
    return nullptr;
}

// Uses the same bindings as the scroll handler, so a trackbar listed by the family needs no
// exchange lines of its own.
void CFamilyCfgFrame::ExchangeTrackbars(bool save) {
    for (const TrackbarBinding& trackbar : Trackbars()) {
        m_panel.ExchangeSlider(save, trackbar.id, *trackbar.position);
        m_panel.ExchangeText(save, trackbar.valueText, *trackbar.text);
    }
}

std::vector<CFamilyCfgFrame::TrackbarBinding> CFamilyCfgFrame::SensitivityTrackbars(bool withTurn) {
    // Each trackbar's value label has the trackbar's number less 370.
    std::vector<TrackbarBinding> bindings = {
        {kIdcTrackbarAll, 20410, &m_nSensAll, &m_strSensAllValue},
        {kIdcTrackbarShock, 20411, &m_nSensShock, &m_strSensShockValue},
        {kIdcTrackbarStart, 20412, &m_nSensStart, &m_strSensStartValue},
        {kIdcTrackbarHandle, 20413, &m_nSensHandle, &m_strSensHandleValue},
    };
    // The turn's binding goes in before the brake's, which keeps the list in the order of the ids
    // with or without it. Its label follows the same rule: 20784 less 370 is 20414.
    if (withTurn) {
        bindings.push_back({kIdcTrackbarTurn, 20414, &m_nSensTurn, &m_strSensTurnValue});
    }
    bindings.push_back({kIdcTrackbarBrake, 20415, &m_nSensBrake, &m_strSensBrakeValue});
    return bindings;
}

// The turn's trackbar has no case here, so its ticks are shown in both modes, even with the
// G-sensor off.
bool CFamilyCfgFrame::EasyModeTicksShown(int id, bool gSensorOn) const {
    switch (id) {
    case kIdcTrackbarAll:
        return m_bEasyMode != 0 && gSensorOn;
    case kIdcTrackbarShock:
    case kIdcTrackbarStart:
    case kIdcTrackbarHandle:
    case kIdcTrackbarBrake:
        return m_bEasyMode == 0 && gSensorOn;
    default:
        return true;
    }
}

// low and high are written only when the result is true; on false they keep the caller's values
// and must not be used as limits.
bool CFamilyCfgFrame::SensitivityLimits(int id, bool withTurn, int shockHigh, int& low, int& high) {
    switch (id) {
    case kIdcTrackbarShock:
        low = 1;
        high = shockHigh;
        return true;
    case kIdcTrackbarTurn:
        if (!withTurn) {
            return false;
        }
        [[fallthrough]];
    case kIdcTrackbarAll:
    case kIdcTrackbarStart:
    case kIdcTrackbarHandle:
    case kIdcTrackbarBrake:
        low = 1;
        high = 9;
        return true;
    default:
        return false;
    }
}

// The handler frame reads the trackbar's position into its member first, so the code below
// corrects a position already reached instead of computing a move. With limits 1 to 9, a thumb at
// 12 is brought back to 9, and the frame then writes 9 and its text to the controls.
void CFamilyCfgFrame::UpdateSliderTexts(UINT code, int trackbarId) {
    InHandlerFrame([&] {
        int low = 0;
        int high = 0;
        int* value = TrackbarMember(trackbarId);
        CString* text = TrackbarText(trackbarId);
        // This leaves only the lambda: the handler frame still restores the model in effect and
        // writes the controls back.
        if (value == nullptr || text == nullptr || !TrackbarLimits(trackbarId, low, high)) {
            return;
        }
        switch (code) {
        case TB_TOP:
            *value = low;
            break;
        case TB_BOTTOM:
            *value = high;
            break;
        case TB_LINEUP:
        case TB_LINEDOWN:
        case TB_PAGEUP:
        case TB_PAGEDOWN:
        case TB_THUMBPOSITION:
        case TB_THUMBTRACK:
            // The trackbar has made its own move already; a second step here would move it twice.
            *value = std::clamp(*value, low, high);
            break;
        // Other codes, such as the end of a drag, keep the position as read and just renew its
        // text.
        default:
            break;
        }
        *text = TrackbarValueText(trackbarId, *value);
    });
}

void CFamilyCfgFrame::OnSliderCustomDraw(UINT id, NMHDR* header, LRESULT* result) {
    const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(header);
    // Item notices are sent only if they are requested at this first stage; without that the tick
    // stage below would never arrive. Skipping the default drawing there hides the ticks alone,
    // while the channel and thumb are drawn as usual.
    if (draw->dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->dwDrawStage == CDDS_ITEMPREPAINT && draw->dwItemSpec == TBCD_TICS) {
        *result = TrackbarTicksShown(static_cast<int>(id)) ? CDRF_DODEFAULT : CDRF_SKIPDEFAULT;
    } else {
        *result = CDRF_DODEFAULT;
    }
}

void CFamilyCfgFrame::ShowUnsupportedModel() {
    Ask(kUnsupportedModel, kTitle, MB_OK);
}

void CFamilyCfgFrame::EndAfterFailedReload() {
    // The card's settings are unknown now; editing the old copy could undo what was done.
    Ask("SDカードの設定を読み込めませんでした。\n記録設定を終了します。", kTitle, MB_OK);
    EndDialog(IDCANCEL);
}
