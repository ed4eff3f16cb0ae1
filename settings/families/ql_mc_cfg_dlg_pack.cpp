// CQLMCCfgDLG: the controls folded into the packed settings words, the words the save compares
// with the load snapshot, and the words applied to a settings image.
#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "settings/families/family_cfg_support.h"
#include "settings/families/mc_cfg_items.h"
#include "settings/families/mc_event_times.h"
#include "settings/families/ql_mc_cfg_dlg.h"

#include <array>

using namespace mc_models;

using family_cfg::kVoltageHundredths;

namespace {

// Recording-word bits that decide the card's area layout: the method, the history time and frame
// rate, and AUX.
constexpr DWORD kMcLayoutBits = 0x3u | (0x7u << 19) | (1u << 30);

// A flag member may hold any non-zero value, so a 2 has to become 1 before it goes into a one-bit
// field.
int Flag(int member) {
    return member != 0 ? 1 : 0;
}

} // namespace

// Both words are built in locals and handed over together at the end, so an entry that IsMcEntry
// refuses leaves the caller's words as they were. Controls that do not apply to the entry get
// fixed values here, whatever their members still hold.
bool CQLMCCfgDLG::PackRecordWords(DWORD& recording, DWORD& camera) const {
    const int entry = Entry();
    if (!IsMcEntry(entry)) {
        return false;
    }
    const bool laterRates =
        IsSecondGeneration(entry) || IsThirdGeneration(entry) || IsFourthGeneration(entry);
    DWORD r = 0;
    Park(r, 0, 2, m_nRecMode);
    Park(r, 2, 2, m_nMainResolution);
    Park(r, 7, 4, m_nMainFrameRate);
    if (entry == 19) {
        Park(r, 12, 1, Flag(m_nMainColorMode));
    }
    Park(r, 14, 4, m_nEventRecTime);
    Park(r, 18, 1, m_nAudioRec);
    Park(r, 19, 2, IsWithoutHistory(entry) ? 3 : m_nHistoryRecTime);
    Park(r, 21, 1, HasHistoryRate(entry) ? m_nHistoryFrameRate : 0);
    // 1 means no parking recording. It is forced from main rate index 5 on, as
    // OnCbnSelchangeMainFrameRate does on screen: index 5 on a second-generation entry packs 1
    // even if m_nParkingRec is 0.
    Park(r, 22, 1, IsWlm(entry) || (laterRates && m_nMainFrameRate >= 5) ? 1 : m_nParkingRec);
    // Method 1 makes no normal recordings and method 0 no event recordings; the overwrite bit
    // concerned is then 1, not what the dashed combo left in the member.
    Park(r, 23, 1, m_nRecMode == 1 ? 1 : m_nOverwriteNormal);
    Park(r, 24, 1, m_nRecMode == 0 ? 1 : m_nOverwriteEvent);
    Park(r, 25, 1,
         IsWithoutHistory(entry) || (IsWlm(entry) && m_nHistoryRecTime == 3) ? 1 : m_nOverwriteHistory);
    Park(r, 26, 1, m_nGSensorRec);
    Park(r, 27, 1, IsWlm(entry) ? m_nGyroRec : 1);
    Park(r, 28, 1, Flag(m_bAngleDetect));
    Park(r, 29, 1, IsFourthGeneration(entry) ? 0 : m_nBeep);
    Park(r, 30, 1, Flag(m_bUseAux));
    Park(r, 31, 1, Flag(m_bCardFormatFunc));

    DWORD c = 0;
    Park(c, 0, 1, m_nSubCamera);
    Park(c, 1, 2, m_nSubResolution);
    // The sub camera's list starts at the main camera's rate, so its item is an offset: main 2
    // with sub item 1 packs 3.
    Park(c, 6, 4, m_nMainFrameRate + m_nSubFrameRate);
    if (IsSecondGeneration(entry) || IsThirdGeneration(entry)) {
        Park(c, 10, 3, m_nSubColorMode);
    } else if (entry == 19) {
        Park(c, 10, 3, m_nSubColorMode != 0 ? 2 : 0);
    } else if (IsFourthGeneration(entry)) {
        Park(c, 10, 3, m_nSubColorMode == 1 ? 2 : m_nSubColorMode == 2 ? 4 : 0);
    }
    if (HasSpeedPulse(entry)) {
        Park(c, 13, 3, m_nSpeedPulse + 1);
    }
    Park(c, 22, 1, 1);
    if (IsFourthGeneration(entry)) {
        Park(c, 23, 3, m_nRecSplit == 1 ? 3 : 0);
        Park(c, 26, 2, m_nBeep);
        Park(c, 28, 2, m_nRecExtension);
        Park(c, 30, 1, Flag(m_bAsciiOnly));
    }
    recording = r;
    camera = c;
    return true;
}

// A recording state other than 0 or 1 leaves gSensor untouched, so the caller has to fill it
// beforehand. Recording off gives 0. In easy mode the one level goes into each axis: level 5 gives
// 0x5552, or 0x55553 with four axes.
bool CQLMCCfgDLG::PackSensorWord(DWORD& gSensor) const {
    if (m_nGSensorRec == 1) {
        gSensor = 0;
        return true;
    }
    if (m_nGSensorRec != 0) {
        return true;
    }
    const bool fourAxis = IsFourAxis(Entry());
    const bool easy = m_bEasyMode != 0;
    DWORD w = 0;
    Park(w, 0, 4, fourAxis ? 3 : easy ? 2 : 1);
    Park(w, 4, 4, easy ? m_nSensAll : m_nSensShock);
    Park(w, 8, 4, easy ? m_nSensAll : m_nSensStart);
    Park(w, 12, 4, easy ? m_nSensAll : m_nSensHandle);
    if (fourAxis) {
        Park(w, 16, 4, easy ? m_nSensAll : m_nSensBrake);
    }
    gSensor = w;
    return true;
}

// Leaves gyro as the caller set it for entries outside IsWlm and for a state other than 0 or 1.
// Level 4 switched on gives 0x4441; switched off, the word is 0.
bool CQLMCCfgDLG::PackTurnWord(WORD& gyro) const {
    if (!IsWlm(Entry()) || (m_nGyroRec != 0 && m_nGyroRec != 1)) {
        return true;
    }
    DWORD w = 0;
    if (m_nGyroRec == 0) {
        Park(w, 0, 4, 1);
        Park(w, 4, 4, m_nSensTurn);
        Park(w, 8, 4, m_nSensTurn);
        Park(w, 12, 4, m_nSensTurn);
    }
    gyro = static_cast<WORD>(w);
    return true;
}

// Unlike the sensor and turn words, this one is written for each entry: 0 unless the entry is 27,
// whose fields fill the 16 bits exactly.
bool CQLMCCfgDLG::PackDriverMonitorWord(WORD& monitor) const {
    DWORD w = 0;
    if (Entry() == 27) {
        Park(w, 0, 1, m_nDistractEvent);
        Park(w, 1, 1, m_nDistractWarn);
        Park(w, 2, 4, m_nDistractSpeed);
        Park(w, 6, 1, m_nDrowsyEvent);
        Park(w, 7, 1, m_nDrowsyWarn);
        Park(w, 8, 4, m_nDrowsySpeed);
        Park(w, 12, 2, m_nDrowsyEventLevel);
        Park(w, 14, 2, m_nDrowsyWarnLevel);
    }
    monitor = static_cast<WORD>(w);
    return true;
}

// The upper half stays 0 when the monitor is 1 or no voltage is selected; the range check keeps an
// index of -1 out of the table.
DWORD CQLMCCfgDLG::PackVoltageWord() const {
    DWORD w = static_cast<DWORD>(m_nVoltageMonitor) & 1u;
    if (m_nVoltageMonitor != 1 && m_nDetectVoltage >= 0 && m_nDetectVoltage < 8) {
        w |= kVoltageHundredths[static_cast<std::size_t>(m_nDetectVoltage)] << 16;
    }
    return w;
}

int CQLMCCfgDLG::EventListIndexAsCode(int index) const {
    const int kind =
        mc_event_time::KindFor(m_nRecMode, m_nMainResolution, m_nMainFrameRate, m_nSubCamera != 1);
    return mc_event_time::CodeAtIndex(kind, index);
}

// Has to run after PackRecordWords, because it overwrites the list index which that method put
// into bits 14 to 17.
void CQLMCCfgDLG::EventTimeAsCode(DWORD& recording) const {
    // The list of the later generations shows a part of the codes; the card takes the code. The
    // first generation lists codes 0 to 4 in order.
    if (IsLaterGeneration(Entry()) && m_nSubCamera != 1 && m_nRecMode != 0) {
        Park(recording, 14, 4, EventListIndexAsCode(m_nEventRecTime));
    }
}

// The comparisons and ApplyWords read m_words, so this has to run after a control changes and
// before them. For an entry outside the family the snapshot becomes the current words, which then
// compare as unchanged.
bool CQLMCCfgDLG::PackCurrentWords() {
    Words words;
    if (!PackRecordWords(words.recording, words.camera)) {
        m_words = Words{m_dwPacked1Saved, m_dwPacked2Saved, m_dwPacked3Saved,
                        m_wPacked4Saved,  m_wPacked5Saved,  m_dwVoltageWordSaved};
        return false;
    }
    EventTimeAsCode(words.recording);
    // The saved word goes in first since PackSensorWord may leave it alone; the turn word below
    // needs the same.
    words.gSensor = m_dwPacked3Saved;
    PackSensorWord(words.gSensor);
    words.gyro = m_wPacked4Saved;
    PackTurnWord(words.gyro);
    words.monitor = m_wPacked5Saved;
    PackDriverMonitorWord(words.monitor);
    words.voltage = PackVoltageWord();
    m_words = words;
    return true;
}

// Takes m_words as the new base for comparison, so PackCurrentWords has to have filled it. A set
// m_bScheduleChanged is not reset here and still makes WordsAsLoaded false.
void CQLMCCfgDLG::TakeWordsSnapshot() {
    m_dwPacked1Saved = m_words.recording;
    m_dwPacked2Saved = m_words.camera;
    m_dwPacked3Saved = m_words.gSensor;
    m_wPacked4Saved = m_words.gyro;
    m_wPacked5Saved = m_words.monitor;
    m_dwVoltageWordSaved = m_words.voltage;
    m_bCustomPulseShownSaved = m_nSpeedPulse == 7;
}

// The custom pulse, item 7, is compared on its own: packed as 7 + 1 it would need a fourth bit,
// and its field has three.
bool CQLMCCfgDLG::WordsAsLoaded() const {
    const Words saved{m_dwPacked1Saved, m_dwPacked2Saved, m_dwPacked3Saved,
                      m_wPacked4Saved,  m_wPacked5Saved,  m_dwVoltageWordSaved};
    return m_words == saved && (m_nSpeedPulse == 7) == m_bCustomPulseShownSaved && m_bScheduleChanged == 0;
}

bool CQLMCCfgDLG::CardPartAsLoaded() const {
    // The angle detection rides in the recording word but goes to selfadj.ini, not to the card's
    // sectors: it alone writes no sector.
    Words loaded{m_dwPacked1Saved, m_dwPacked2Saved, m_dwPacked3Saved,
                 m_wPacked4Saved,  m_wPacked5Saved,  m_dwVoltageWordSaved};
    Words now = m_words;
    loaded.recording &= ~family_cfg::kAngleDetectBit;
    now.recording &= ~family_cfg::kAngleDetectBit;
    return now == loaded && m_bScheduleChanged == 0 && m_nSpeedPulse == 0;
}

// XOR leaves the bits that differ from the snapshot. A method change from 0 to 2 leaves 0x2,
// inside the mask; a changed beep, bit 29, falls outside it and does not count.
bool CQLMCCfgDLG::LayoutChanged() const {
    return ((m_words.recording ^ m_dwPacked1Saved) & kMcLayoutBits) != 0;
}

bool CQLMCCfgDLG::IsFamilyEntry(int entry) const {
    return IsMcEntry(entry);
}

void CQLMCCfgDLG::ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks, bool discard,
                             bool newImage) {
    const int entry = Entry();
    image.ApplyMCJXDialogValues(m_words.recording, m_words.camera, m_words.gSensor, m_words.gyro,
                                discard ? 1 : 0, m_byPulseRaw, m_strSdCardId, m_strPassword, entry,
                                static_cast<DWORD>(subBlocks.size()));
    if (entry == 27) {
        image.ApplyMCOptionFlags(m_words.monitor);
    } else {
        image.ClearDriverMonitorSettings();
        if (entry == 32) {
            image.ApplyFlagAndValueWord(m_words.voltage);
            // A new image for a format has no schedule of its own: it takes the screen's.
            if (m_bScheduleChanged != 0 || newImage) {
                image.SetBytes(FormatField::optionBlock370, m_schedule);
            }
        }
    }
    for (CFormatSubBlock& sub : subBlocks) {
        // The fourth-generation values below are set after this call, so that they stand whatever
        // it writes.
        sub.ApplyDialogValues(m_words.recording, m_words.camera);
        // The fourth generation's third size is 1536 x 1080, at its own bit rate.
        if (IsFourthGeneration(entry) && sub.GetByte33() == 9) {
            for (SubBlockField size : {SubBlockField::continuousSizeCode, SubBlockField::preEventSizeCode,
                                       SubBlockField::postEventSizeCode}) {
                sub.SetByte(size, 12);
            }
            for (SubBlockField quality : {SubBlockField::continuousQuality, SubBlockField::preEventQuality,
                                          SubBlockField::postEventQuality}) {
                sub.SetWord(quality, 5200);
            }
        }
    }
}
