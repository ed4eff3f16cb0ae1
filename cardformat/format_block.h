// CFormatBlock: the in-memory image of the card's format block, the 512-byte sector in which a
// raw-layout recorder keeps its settings, the sector map of the card and its pass counters, with
// the values the program derives from it and keeps beside it (never written to the card).
#pragma once

#include "cardformat/format_block_fields.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "records/rec_settings.h"
#include "records/settings_records.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

class CFormatBlock {
public:
    // The text both magic fields hold, followed by one NUL byte.
    static constexpr const char* kMagicText = "QL_FORMAT_1.01__";

    // Every field zero but the two magic texts; model number -1, model code 0.
    CFormatBlock();

    // Copies take every field, the sub-records and every value kept beside the fields; a settings
    // dialog works on such a copy.
    CFormatBlock(const CFormatBlock&) = default;
    CFormatBlock& operator=(const CFormatBlock&) = default;

    // Fills the image from a 512-byte sector, sums every byte but the checksum word, derives the
    // model number, model code and log period class. Neither magic nor checksum is checked here:
    // that is the caller's decision. False, with the image unchanged, when the buffer is shorter
    // than a sector.
    bool Parse(std::span<const BYTE> sector);
    // Stores checksum = 2 x (byte sum) and keeps the sum; for blocks without sub-blocks. True.
    bool UpdateChecksum();
    // The same with the sum started at the 16-bit total of the block's sub-block sums, so that the
    // checksum covers the block, its mirror, its sub-blocks and their mirrors. True.
    bool UpdateChecksumWithSubBlocks(WORD subBlockSum);
    // Adds every byte of the image but the checksum word to a 16-bit running sum.
    void AddToSum(WORD& sum) const;
    // Writes the 512 bytes at offset (the checksum word as it stands) and returns the offset after
    // them; writes nothing and returns an empty result when they do not fit into the buffer.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t offset) const;

    // Number fields, little-endian (a byte block: its first bytes, at most four). The embedded
    // sub-records read as 0 here; they have accessors of their own.
    DWORD GetValue(FormatField field) const;
    // Write a value low byte first into a number field or byte block when the field is at least
    // as wide as the value; false and no change otherwise (and for the embedded sub-records).
    bool SetByte(FormatField field, BYTE value);
    bool SetWord(FormatField field, WORD value);
    bool SetUInt(FormatField field, DWORD value);
    // The bytes of a field that the image holds itself; empty for the embedded sub-records.
    std::span<const BYTE> GetBytes(FormatField field) const;
    // Zero-fills the field and copies bytes into it; false and no change when they do not fit or
    // the field is an embedded sub-record.
    bool SetBytes(FormatField field, std::span<const BYTE> bytes);
    // A text field's bytes up to its first NUL.
    CString GetText(FormatField field) const;
    // Writes the magic text into both magic fields.
    void SetMagicTexts();
    // The stamp time (0 when its bytes are no valid local time) and its setter.
    CTime GetStampTime() const;
    bool SetStampTime(CTime time);

    CRecSettings& GetRecSettings() { return m_recSettings; }
    const CRecSettings& GetRecSettings() const { return m_recSettings; }
    CSettingsRec16& GetSettingsRec16() { return m_settingsRec16; }
    const CSettingsRec16& GetSettingsRec16() const { return m_settingsRec16; }
    CSettingsRec30& GetSettingsRec30() { return m_settingsRec30; }
    const CSettingsRec30& GetSettingsRec30() const { return m_settingsRec30; }

    // Readers of single settings. The number in each name is one less than the first byte of the
    // block it reads.
    BYTE GetByte31() const { return m_recSettings.GetByte(CRecSettings::kVariant); }
    WORD GetWord38() const;
    WORD GetWord44() const { return m_recSettings.GetWord(CRecSettings::kEventFrameRate); }
    WORD GetWord46() const { return m_recSettings.GetWord(CRecSettings::kPreEventFrameCount); }
    WORD GetWord52() const { return m_recSettings.GetWord(CRecSettings::kPostEventFrameRate); }
    WORD GetWord54() const { return m_recSettings.GetWord(CRecSettings::kPostEventFrameCount); }
    BYTE GetByte57() const { return m_recSettings.GetByte(CRecSettings::kContinuousOverwrite); }
    BYTE GetByte58() const { return m_recSettings.GetByte(CRecSettings::kEventOverwrite); }
    BYTE GetByte59() const { return m_recSettings.GetByte(CRecSettings::kHistoryOverwrite); }
    WORD GetWord63() const { return m_recSettings.GetWord(CRecSettings::kExtensionSeconds); }
    BYTE GetByte70() const { return m_recSettings.GetByte(CRecSettings::kGSensorMode); }
    BYTE GetByte71() const { return m_recSettings.GetByte(CRecSettings::kSensitivity1); }
    BYTE GetByte72() const { return m_recSettings.GetByte(CRecSettings::kSensitivity2); }
    BYTE GetByte73() const { return m_recSettings.GetByte(CRecSettings::kSensitivity3); }
    BYTE GetByte79() const { return m_recSettings.GetByte(CRecSettings::kBeep); }
    CString GetText101() const { return m_recSettings.GetFirstText(); }
    DWORD GetUInt445() const { return GetValue(FormatField::normalAreaStart); }
    DWORD GetUInt453() const { return GetValue(FormatField::eventAreaStart); }
    DWORD GetUInt461() const { return GetValue(FormatField::logAreaStart); }
    DWORD GetUInt465() const { return GetValue(FormatField::logAreaEnd); }
    // Log records per second: 0 when the log rate is not counted per second, else the count + 1.
    WORD GetIntervalCount() const;

    // The log period class (0..9) that the size of the log area and the log rate correspond to.
    BYTE GetRecordablePeriodClass() const;

    // Sets the model number and model code and stores the model's identifier; -2 stores
    // 0xFFFFFFFF (no model). False, with nothing changed, for a model without an identifier.
    bool SetModel(int modelNumber);
    int GetModelNumber() const { return m_modelNumber; }
    UINT GetModelCode() const { return m_modelCode; }

    // The card password: the decimal text of the stored word, decoded; meaningful only while the
    // password flag is set.
    CString GetPasswordText() const;
    // An empty text clears the password flag and word; any other sets the flag and stores the
    // encoded number that the text's leading digits give.
    void SetPasswordText(const CString& text);

    // The 16-bit byte sum of the last Parse or checksum update.
    WORD GetByteSum() const { return m_byteSum; }
    // Retention class of the log area, from which the area layout sizes the log area.
    BYTE GetLogPeriodClass() const { return m_logPeriodClass; }
    void SetLogPeriodClass(BYTE periodClass) { m_logPeriodClass = periodClass; }

    // The card's config\selfadj.ini exists (read), or is to be created (format).
    bool IsSelfAdjustPresent() const { return m_selfAdjustPresent; }
    void SetSelfAdjustPresent(bool present) { m_selfAdjustPresent = present; }
    // The card's config\time.ini was read (or is to be written) with this local time.
    bool IsLocalTimeRead() const { return m_localTimeRead; }
    CTime GetLocalTime() const { return m_localTime; }
    void SetLocalTime(bool read, CTime time) {
        m_localTimeRead = read;
        m_localTime = time;
    }
    // The LED display setting that the JX family's dialog carries to its save path.
    bool GetLedFileFlag() const { return m_ledFileFlag; }
    BYTE GetLedValue() const { return m_ledValue; }
    void SetLed(bool fileFlag, BYTE value) {
        m_ledFileFlag = fileFlag;
        m_ledValue = value;
    }

private:
    std::array<BYTE, kFormatBlockSize> m_bytes{};
    CRecSettings m_recSettings;
    CSettingsRec16 m_settingsRec16;
    CSettingsRec30 m_settingsRec30;

    bool m_selfAdjustPresent = false;
    bool m_localTimeRead = false;
    CTime m_localTime;
    bool m_ledFileFlag = false;
    BYTE m_ledValue = 0;
    WORD m_byteSum = 0;
    BYTE m_logPeriodClass = 0;
    int m_modelNumber = -1;
    UINT m_modelCode = 0;
};
