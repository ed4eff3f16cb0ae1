// CQLSCCfgDLG: the class's frame: the message map, the members exchanged with the controls, the
// trackbars, the extra images taken from the card, and the words applied to the image and to
// every extra image.
#include "loading/raw_card_data.h"
#include "settings/families/ql_sc_cfg_dlg.h"

#include "platform/ui/edit.h"
#include "playback/loaded_source.h"
#include "settings/families/family_cfg_support.h"

using namespace family_cfg;

// Ties the SC dialog's controls to its members and carries the packed words onto the card's
// settings. TakeExtraImagesFromData fills m_extraImages and m_extraSubBlocks, where sub-block j of
// extra image k lies at k * n + j, n being the number of sub-blocks per image. ApplyWords gives
// the main image the recording word and ApplyExtraWords gives the extra images the surveillance
// word; both read m_words, so packing must come first. The notification range runs from 20790 to
// 20793 and covers the four surveillance trackbars only while their ids stay together.
BEGIN_MESSAGE_MAP(CQLSCCfgDLG, CFamilyCfgFrame)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcEasyMode, &CQLSCCfgDLG::OnBnClickedEasyMode)
ON_BN_CLICKED(CFamilyCfgFrame::kIdcDefaults, &CQLSCCfgDLG::OnBnClickedRestoreDefaults)
ON_CBN_SELCHANGE(CQLSCCfgDLG::kIdcRecMode, &CQLSCCfgDLG::OnCbnSelchangeRecordingMethod)
ON_CBN_SELCHANGE(CQLSCCfgDLG::kIdcFrameRate, &CQLSCCfgDLG::OnCbnSelchangeFrameRate)
ON_CBN_SELCHANGE(CFamilyCfgFrame::kIdcGSensorRec, &CQLSCCfgDLG::OnCbnSelchangeGSensorRecording)
ON_CBN_SELCHANGE(CQLSCCfgDLG::kIdcMicrowaveAuto, &CQLSCCfgDLG::OnCbnSelchangeMicrowaveAuto)
ON_NOTIFY_RANGE(NM_CUSTOMDRAW, CQLSCCfgDLG::kIdcTrackbarArea, CQLSCCfgDLG::kIdcTrackbarStrong,
                &CFamilyCfgFrame::OnSliderCustomDraw)
END_MESSAGE_MAP()

CQLSCCfgDLG::CQLSCCfgDLG(SystemRoots roots) : CFamilyCfgFrame(IDD, std::move(roots), {}) {
    // The scale's ends without the level numbers, which the SC trackbars do not share.
    m_strSensLow = J("敏感");
    m_strSensHigh = J("鈍感");
}

CQLSCCfgDLG::~CQLSCCfgDLG() = default;

// The frame's own initialisation runs first and its result is passed on; if the password control
// is not a CEdit, the limit is skipped.
BOOL CQLSCCfgDLG::OnInitDialog() {
    const BOOL result = CFamilyCfgFrame::OnInitDialog();
    // The recorder's password has four digits.
    if (auto* password = dynamic_cast<CEdit*>(GetDlgItem(kIdcPassword))) {
        password->LimitText(4);
    }
    return result;
}

// Needs at least one entry in m_subBlocks, because front() is used below; SubBlockCountAtOpen
// provides it by turning a count of 0 into 1. Without card data both counts are 0, which leads to
// the defaults at the end.
void CQLSCCfgDLG::TakeExtraImagesFromData() {
    const BYTE n = static_cast<BYTE>(m_subBlocks.size());
    const CRawCardData* raw = m_pData != nullptr ? &m_pData->GetRawCard() : nullptr;
    const BYTE cardSubBlocks = raw != nullptr ? raw->GetSubBlockCount() : 0;
    if (cardSubBlocks == 0) {
        m_subBlocks.front().SetFactoryDefaults(kModel, 1);
    }
    const BYTE cardImages = raw != nullptr ? raw->GetCopyCount() : 0;
    // The card's count is used only if the list really holds that many images; this keeps the
    // iterator range below within bounds. Otherwise the defaults at the end apply.
    if (cardImages != 0 && raw->GetCopyBlocks().size() >= cardImages) {
        // Sized by the card as it is now; a sub-block the card does not hold takes HW-48's defaults.
        m_extraImages.assign(raw->GetCopyBlocks().begin(), raw->GetCopyBlocks().begin() + cardImages);
        const std::vector<CFormatSubBlock>& cardSubs = raw->GetCopySubBlocks();
        m_extraSubBlocks.assign(std::size_t(cardImages) * n, CFormatSubBlock());
        for (BYTE k = 0; k < cardImages; ++k) {
            for (BYTE j = 0; j < n; ++j) {
                // The card's list has cardSubBlocks entries per image, the dialog's has n.
                // Example: with 2 on the card and n = 3, image k = 1 reads from index 2 on and
                // writes from index 3 on.
                const std::size_t from = std::size_t(k) * cardSubBlocks + j;
                CFormatSubBlock& sub = m_extraSubBlocks[std::size_t(k) * n + j];
                // The first test stops j from running into the next image's sub-blocks, the second
                // guards against a list shorter than the counts promise.
                if (j < cardSubBlocks && from < cardSubs.size()) {
                    sub = cardSubs[from];
                } else {
                    // The numbers passed on count from 1, while j and k count from 0.
                    sub.SetSCDefaults(kModel, static_cast<BYTE>(j + 1), static_cast<BYTE>(k + 1));
                }
            }
        }
        return;
    }
    // A card without extra images gets one with HW-48's defaults over the image's areas.
    if (m_image.GetModelNumber() != kModel) {
        // This changes the working image itself, not just the extra one, and comes before its
        // stamp time and areas are read below.
        m_image.SetSCFixedValues();
    }
    CFormatBlock extra;
    extra.SetModel(kModel);
    extra.SetStampTime(m_image.GetStampTime());
    extra.ResetHeaderFields(1);
    // The bounds come from the main image, together with its period class and model number, so
    // that the extra image describes the same card areas.
    extra.SetAreaBoundsForModel(m_image.GetUInt445(), m_image.GetUInt465(),
                                m_image.GetRecordablePeriodClass(), m_image.GetModelNumber());
    m_extraImages.assign(1, extra);
    m_extraSubBlocks.assign(n, CFormatSubBlock());
    for (BYTE j = 0; j < n; ++j) {
        m_extraSubBlocks[j].SetSCDefaults(kModel, static_cast<BYTE>(j + 1), 1);
    }
}

// Without extra images the caller gets a shared default block instead of a dangling reference.
// Otherwise the reference points into m_extraImages and ends when that list is reassigned.
const CFormatBlock& CQLSCCfgDLG::FirstExtraImage() const {
    static const CFormatBlock kNone;
    return m_extraImages.empty() ? kNone : m_extraImages.front();
}

// With save set the controls go into the members, otherwise the members go to the controls.
void CQLSCCfgDLG::ExchangeFamilyMembers(bool save) {
    struct ComboMember {
        int id;
        int CQLSCCfgDLG::*member;
    };
    // Each row pairs a control id with a pointer to its member, so one loop serves both
    // directions. A new combo needs a row here, or its member is not exchanged.
    static constexpr ComboMember kCombos[] = {
        {kIdcRecMode, &CQLSCCfgDLG::m_nRecMode},
        {kIdcResolution, &CQLSCCfgDLG::m_nResolution},
        {kIdcFrameRate, &CQLSCCfgDLG::m_nFrameRate},
        {kIdcEventRecTime, &CQLSCCfgDLG::m_nEventRecTime},
        {kIdcAudioRec, &CQLSCCfgDLG::m_nAudioRec},
        {kIdcHistoryRecTime, &CQLSCCfgDLG::m_nHistoryRecTime},
        {kIdcHistoryFrameRate, &CQLSCCfgDLG::m_nHistoryFrameRate},
        {kIdcOverwriteNormal, &CQLSCCfgDLG::m_nOverwriteNormal},
        {kIdcOverwriteEvent, &CQLSCCfgDLG::m_nOverwriteEvent},
        {kIdcOverwriteHistory, &CQLSCCfgDLG::m_nOverwriteHistory},
        {kIdcGSensorRec, &CQLSCCfgDLG::m_nGSensorRec},
        {kIdcBeep, &CQLSCCfgDLG::m_nBeep},
        {kIdcSurvRecMode, &CQLSCCfgDLG::m_nSurvRecMode},
        {kIdcSurvResolution, &CQLSCCfgDLG::m_nSurvResolution},
        {kIdcSurvFrameRate, &CQLSCCfgDLG::m_nSurvFrameRate},
        {kIdcSurvEventRecTime, &CQLSCCfgDLG::m_nSurvEventRecTime},
        {kIdcTrigger, &CQLSCCfgDLG::m_nTrigger},
        {kIdcProximityRec, &CQLSCCfgDLG::m_nProximityRec},
        {kIdcTransition, &CQLSCCfgDLG::m_nTransition},
        {kIdcStandby, &CQLSCCfgDLG::m_nStandby},
        {kIdcDoorDelay, &CQLSCCfgDLG::m_nDoorDelay},
        {kIdcBatteryOff, &CQLSCCfgDLG::m_nBatteryOff},
        {kIdcBatteryOn, &CQLSCCfgDLG::m_nBatteryOn},
        {kIdcVoltage, &CQLSCCfgDLG::m_nVoltage},
        {kIdcAlarm, &CQLSCCfgDLG::m_nAlarm},
        {kIdcTilt, &CQLSCCfgDLG::m_nTilt},
        {kIdcDoor, &CQLSCCfgDLG::m_nDoor},
        {kIdcMicrowaveAuto, &CQLSCCfgDLG::m_nMicrowaveAuto},
    };
    // A list that shows "---" or no item for its member keeps the member: a stored value the list
    // cannot show is written back as it was, never as the -1 of an empty selection.
    for (const ComboMember& combo : kCombos) {
        ExchangeKept(m_panel, save, combo.id, this->*combo.member);
    }
    ExchangeTrackbars(save);
    m_panel.ExchangeText(save, kIdcEventFrames, m_strEventFrames);
}

// The G-sensor trackbars are answered by SensitivityLimits first. For an id neither part knows the
// answer is false, and the switch leaves low and high alone.
bool CQLSCCfgDLG::TrackbarLimits(int id, int& low, int& high) const {
    if (SensitivityLimits(id, false, 15, low, high)) {
        return true;
    }
    switch (id) {
    // Proximity starts at 1 because it has no off position; the other three start at 0, which
    // TrackbarValueText shows as OFF.
    case kIdcTrackbarProximity:
        low = 1;
        high = 10;
        return true;
    case kIdcTrackbarArea:
    case kIdcTrackbarWeak:
    case kIdcTrackbarStrong:
        low = 0;
        high = 10;
        return true;
    default:
        return false;
    }
}

// The bindings hold pointers to this dialog's members, so writing through them changes the dialog
// directly, and they must not outlive it.
std::vector<CFamilyCfgFrame::TrackbarBinding> CQLSCCfgDLG::Trackbars() {
    std::vector<TrackbarBinding> bindings = SensitivityTrackbars(false);
    bindings.insert(bindings.end(), {
                                        {kIdcTrackbarArea, 20636, &m_nArea, &m_strAreaValue},
                                        {kIdcTrackbarProximity, 20637, &m_nProximity, &m_strProximityValue},
                                        {kIdcTrackbarWeak, 20639, &m_nWeak, &m_strWeakValue},
                                        {kIdcTrackbarStrong, 20638, &m_nStrong, &m_strStrongValue},
                                    });
    return bindings;
}

CString CQLSCCfgDLG::TrackbarValueText(int id, int value) const {
    // The area and the two shock sensors are switched off at position 0.
    if (value == 0 && (id == kIdcTrackbarArea || id == kIdcTrackbarWeak || id == kIdcTrackbarStrong)) {
        return CString("OFF");
    }
    return CFamilyCfgFrame::TrackbarValueText(id, value);
}

// Reads the controls rather than the members, so the ticks follow what is on screen before any
// exchange. With G-sensor recording on and easy mode checked, only the common trackbar of the five
// has ticks; with recording off none of the five has.
bool CQLSCCfgDLG::TrackbarTicksShown(int id) const {
    const bool gSensorOn = m_panel.Selection(kIdcGSensorRec) != 1;
    switch (id) {
    case kIdcTrackbarAll:
        return gSensorOn && m_panel.IsChecked(kIdcEasyMode);
    case kIdcTrackbarShock:
    case kIdcTrackbarStart:
    case kIdcTrackbarHandle:
    case kIdcTrackbarBrake:
        return gSensorOn && !m_panel.IsChecked(kIdcEasyMode);
    case kIdcTrackbarArea:
    case kIdcTrackbarProximity:
        // Item 0 of the automatic microwave setting hides the ticks of both microwave trackbars;
        // the two shock trackbars fall to the default and keep theirs.
        return m_panel.Selection(kIdcMicrowaveAuto) != 0;
    default:
        return true;
    }
}

// Refreshes the text members behind the bindings from the current positions; it sends nothing to
// the controls itself.
void CQLSCCfgDLG::UpdateTrackbarTexts() {
    for (const TrackbarBinding& trackbar : Trackbars()) {
        *trackbar.text = TrackbarValueText(trackbar.id, *trackbar.position);
    }
}

void CQLSCCfgDLG::ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks, bool,
                             bool newImage) {
    const BYTE n = static_cast<BYTE>(subBlocks.size());
    const BYTE m = static_cast<BYTE>(m_extraImages.size());
    // The 0 before m is the image number: the main image is 0, and the extra images count from 1
    // in ApplyExtraWords. This call has to precede the model query below, which reads the image
    // after the change.
    image.ApplySCDialogValues(m_words.recording, m_words.operation, m_words.gSensor, m_words.survSensor,
                              m_strSdCardId, m_strPassword, SelectedEntry(), n, 0, m, 3);
    // A format names the launch model; a save the image's own, as just applied.
    const int model = newImage ? ControlModelNumber() : image.GetModelNumber();
    for (BYTE j = 0; j < n; ++j) {
        subBlocks[j].ApplySCDialogValues(model, m_words.recording, static_cast<BYTE>(j + 1), n, 0, m);
    }
}

// A save changes the blocks it is given in place, while a format replaces both lists first. The
// surveillance word stands where ApplyWords passes the recording word; the other words are the
// same.
void CQLSCCfgDLG::ApplyExtraWords(const CFormatBlock& image, bool newImage, std::vector<CFormatBlock>& blocks,
                                  std::vector<CFormatSubBlock>& subBlocks) {
    const BYTE n = static_cast<BYTE>(m_subBlocks.size());
    const BYTE m = static_cast<BYTE>(m_extraImages.size());
    if (newImage) {
        // New extra images over the same card areas as the new image, so that a format writes
        // what a save would.
        blocks.assign(m, CFormatBlock());
        subBlocks.assign(std::size_t(m) * n, CFormatSubBlock());
        // Without card data the new blocks keep their default model and layout, but still receive
        // the dialog's values below.
        if (m_pData != nullptr) {
            const CRawCardData& raw = m_pData->GetRawCard();
            const CFormatBlock& card = raw.GetPrimaryBlock();
            for (CFormatBlock& block : blocks) {
                block.SetModel(m_pData->GetModel());
                block.SetAreaLayout(card.GetUInt445(), card.GetUInt453(), card.GetUInt465(),
                                    raw.GetSubBlockCount(), raw.GetCopyCount());
            }
        }
    }
    const int model = newImage ? ControlModelNumber() : image.GetModelNumber();
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const auto number = static_cast<BYTE>(k + 1);
        CFormatBlock& block = blocks[k];
        block.ApplySCDialogValues(m_words.surveillance, m_words.operation, m_words.gSensor,
                                  m_words.survSensor, m_strSdCardId, m_strPassword, SelectedEntry(), n,
                                  number, m, 3);
        // The format id and counters are copied from the main image, so it must already hold its
        // final ones when this method is called.
        block.SetFormatId(image.GetFormatId());
        block.SetRecordCounters(image.GetNormalCounter(), image.GetEventCounter(), image.GetLogCounter());
        // The second test ends the loop if the list is shorter than blocks times n. Example: k =
        // 1, n = 2, j = 1 addresses entry 3, so four entries are needed.
        for (BYTE j = 0; j < n && k * n + j < subBlocks.size(); ++j) {
            subBlocks[k * n + j].ApplySCDialogValues(model, m_words.surveillance, static_cast<BYTE>(j + 1), n,
                                                     number, m);
        }
    }
}
