// CQLJXCfgDLG: the controls folded into the recording, camera and G-sensor words and the battery
// byte, the words the save compares with the load snapshot, and the words applied to a settings
// image.
#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "settings/families/family_cfg_support.h"
#include "settings/families/jx_cfg_items.h"
#include "settings/families/ql_jx_cfg_dlg.h"

using jx_items::PutBits;

namespace {

// Recording-word bits that decide the card's area layout: the method, the history time and the
// history frame rate.
constexpr DWORD kJxLayoutBits = 0x3u | (0x7u << 19);

} // namespace

int CQLJXCfgDLG::EventCode(int index) {
    // Codes 5 and 11 are event times the list does not offer.
    return index <= 4 ? index : index <= 9 ? index + 1 : 12;
}

int CQLJXCfgDLG::EventIndexOfCode(int code) {
    return code <= 4 ? code : code <= 10 ? code - 1 : 10;
}

int CQLJXCfgDLG::ResolutionCode(int entry) const {
    switch (entry) {
    case kEntryJX35:
        return 4;
    case kEntryJX45:
        return 13 + (m_nResolution >= 0 && m_nResolution <= 2 ? m_nResolution : 0);
    default:
        // The two sizes of the wide models; a stored JX-45 size the list cannot show (the third
        // item) is written back as stored.
        return m_nResolution == 0 ? 16 : m_nResolution == 1 ? 4 : 15;
    }
}

bool CQLJXCfgDLG::PackRecordWords(DWORD& recording, DWORD& camera) const {
    const int entry = SelectedEntry();
    if (!IsFamilyEntry(entry)) {
        return false;
    }
    const int resolution = ResolutionCode(entry);
    DWORD r = 0;
    PutBits(r, 0, 2, m_nRecMode);
    PutBits(r, 2, 5, resolution);
    PutBits(r, 7, 7, m_nFrameRate);
    PutBits(r, 14, 4, EventCode(m_nEventRecTime));
    PutBits(r, 18, 1, m_nAudioRec);
    PutBits(r, 19, 2, m_nHistoryRecTime);
    PutBits(r, 21, 1, m_nHistoryFrameRate);
    PutBits(r, 22, 1, 1);
    PutBits(r, 23, 1, m_nRecMode == 1 ? 1 : m_nOverwriteNormal);
    PutBits(r, 24, 1, m_nRecMode == 0 ? 1 : m_nOverwriteEvent);
    PutBits(r, 25, 1, m_nOverwriteHistory);
    PutBits(r, 26, 1, entry == kEntryGNT60 ? 1 : m_nGSensorRec);
    PutBits(r, 27, 1, 1);
    PutBits(r, 28, 1, m_bAngleDetect != 0 ? 1 : 0);
    PutBits(r, 29, 1, m_nBeep);

    DWORD c = 0;
    PutBits(c, 0, 1, 1);
    PutBits(c, 1, 5, resolution);
    PutBits(c, 6, 4, m_nFrameRate);
    PutBits(c, 22, 1, m_nMultiBattery);
    recording = r;
    camera = c;
    return true;
}

bool CQLJXCfgDLG::PackSensorWord(DWORD& gSensor) const {
    if (m_nGSensorRec == 1) {
        gSensor = 0;
        return true;
    }
    const int entry = SelectedEntry();
    if (m_nGSensorRec != 0 || !IsFamilyEntry(entry)) {
        return true;
    }
    gSensor = SensorLevels(entry);
    return true;
}

DWORD CQLJXCfgDLG::SensorLevels(int entry) const {
    const bool easy = m_bEasyMode != 0;
    DWORD w = 0;
    if (entry == kEntryJX35) {
        PutBits(w, 0, 4, easy ? 2 : 1);
        PutBits(w, 4, 4, easy ? m_nSensAll : m_nSensShock);
        PutBits(w, 8, 4, easy ? m_nSensAll : m_nSensStart);
        PutBits(w, 12, 4, easy ? m_nSensAll : m_nSensHandle);
    } else {
        PutBits(w, 0, 4, 3);
        PutBits(w, 4, 4, easy ? m_nSensAll : m_nSensShock);
        PutBits(w, 8, 4, easy ? m_nSensAll : m_nSensStart);
        PutBits(w, 12, 4, easy ? m_nSensAll : m_nSensHandle);
        PutBits(w, 16, 4, easy ? m_nSensAll : m_nSensBrake);
    }
    return w;
}

BYTE CQLJXCfgDLG::PackBatteryByte() const {
    return static_cast<BYTE>(((m_nSettingInUse & 1) << 4) | (m_nOffTimer & 7));
}

bool CQLJXCfgDLG::PackAll(Words& words) const {
    Words packed;
    if (!PackRecordWords(packed.recording, packed.camera)) {
        return false;
    }
    packed.gSensor = m_saved.gSensor;
    PackSensorWord(packed.gSensor);
    packed.battery = PackBatteryByte();
    words = packed;
    return true;
}

bool CQLJXCfgDLG::PackCurrentWords() {
    if (!PackAll(m_words)) {
        m_words = m_saved;
        return false;
    }
    return true;
}

void CQLJXCfgDLG::TakeWordsSnapshot() {
    m_saved = m_words;
    m_bLampSettingSaved = m_bLampSetting;
    m_nLampDisplaySaved = m_nLampDisplay;
}

bool CQLJXCfgDLG::WordsAsLoaded() const {
    return m_words == m_saved && m_bLampSetting == m_bLampSettingSaved &&
           m_nLampDisplay == m_nLampDisplaySaved;
}

bool CQLJXCfgDLG::CardPartAsLoaded() const {
    // The angle detection rides in the recording word and the lamp in its own file: neither
    // writes a sector.
    Words loaded = m_saved;
    Words now = m_words;
    loaded.recording &= ~family_cfg::kAngleDetectBit;
    now.recording &= ~family_cfg::kAngleDetectBit;
    return now == loaded;
}

bool CQLJXCfgDLG::LayoutChanged() const {
    return ((m_words.recording ^ m_saved.recording) & kJxLayoutBits) != 0;
}

bool CQLJXCfgDLG::IsFamilyEntry(int entry) const {
    return entry == kEntryJX35 || entry == kEntryJX45 || entry == kEntryJX49 || entry == kEntryGNT60 ||
           entry == kEntryJX64;
}

void CQLJXCfgDLG::ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>& subBlocks, bool /*discard*/,
                             bool newImage) {
    // No gyro word, discard flag or pulse count: the JX recorders have none of them.
    image.ApplyMCJXDialogValues(m_words.recording, m_words.camera, m_words.gSensor, 0, 0, 0, m_strSdCardId,
                                m_strPassword, SelectedEntry(), static_cast<DWORD>(subBlocks.size()));
    image.ApplyDurationCodeJX(m_words.camera, m_words.battery);
    for (CFormatSubBlock& sub : subBlocks) {
        sub.ApplyDialogValues(m_words.recording, m_words.camera);
    }
    if (newImage) {
        // A format writes the lamp file as the screen has it.
        image.SetLed(m_bLampSetting != 0, m_nLampDisplay != 1 ? 1 : 0);
    }
}
