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
#include <cstdint>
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
    // The FN and MC families' settings (the meaning their dialogs give each value).
    BYTE GetByte74() const { return m_recSettings.GetByte(CRecSettings::kSecondGSensorMode); } // gyro mode
    // Sharp-turn sensitivity level.
    signed char GetByte77() const {
        return static_cast<signed char>(m_recSettings.GetByte(CRecSettings::kSensitivity6));
    }
    // History records per second minus one, while the log rate is counted per second.
    WORD GetWord143() const { return static_cast<WORD>(GetValue(FormatField::logRateCount)); }
    // The pictures of the main camera sent out of the recorder: 0 none, else bits 1-2 the mode.
    BYTE GetByte338() const { return static_cast<BYTE>(GetValue(FormatField::option339)); }
    // Sudden-start and sudden-braking sensitivity levels.
    signed char GetByte188() const { return static_cast<signed char>(GetValue(FormatField::option189)); }
    signed char GetByte189() const { return static_cast<signed char>(GetValue(FormatField::option190)); }
    // The second transmission route's continuous and event recordings: bit 2 sent, bit 5 sent with
    // response; bit 1 of the byte after them: the route sends no sound.
    BYTE GetByte164() const { return static_cast<BYTE>(GetValue(FormatField::option165)); }
    BYTE GetByte165() const { return static_cast<BYTE>(GetValue(FormatField::option166)); }
    bool HasBit2At164Or165() const { return ((GetByte164() | GetByte165()) & 0x04) != 0; }
    BYTE GetByte183() const { return static_cast<BYTE>(GetValue(FormatField::option184)); }
    // The first route: the main camera's continuous or event recordings are sent.
    bool HasBit2At57Or58() const { return ((GetByte57() | GetByte58()) & 0x04) != 0; }
    // Sending after ACC-OFF: 0, 1 and 3 none, 2 for the minutes of the word, 7 without a limit.
    BYTE GetByte284() const { return static_cast<BYTE>(GetValue(FormatField::option285)); }
    WORD GetWord285() const { return static_cast<WORD>(GetValue(FormatField::option286)); }
    // The kind of communication unit while bit 3 of option byte 139 says one is fitted: 1 Wivo-2,
    // 2 Telvo-1, any other value Wivo-1.
    WORD GetWord411() const { return static_cast<WORD>(GetValue(FormatField::option412)); }
    // Supply-voltage monitoring is on, and the voltage it watches for in units of 10 mV.
    BYTE GetBit1At83() const { return (m_recSettings.GetByte(CRecSettings::kByte52) >> 1) & 1; }
    WORD GetWord390() const { return static_cast<WORD>(GetValue(FormatField::option391)); }
    // The 21 bytes of the recording-standby schedule (one bit per hour of the week, bit
    // 24 x day + hour, lowest bit first) into schedule; false, with nothing copied, when the stored
    // block does not fit into it.
    bool GetStandbySchedule(std::span<BYTE> schedule) const;
    // The person-detection settings packed as the FN dialog keeps them (the inverse of
    // ApplyFNPackedOptions): flags keeps its bits 7-23 and takes the action bits of bytes 99 and
    // 100 (bits 7-9, 13-15; 10-12 cleared while byte 83 is 0) with the post-event seconds in bits
    // 24-31 while an event action is set (0 for a post-event rate of 0); a and r6 the four words of
    // the 16-byte and of the 30-byte sub-record (the first lowest), b and c the 16-byte
    // sub-record's last two words, r1 to r5 the 30-byte sub-record's packed values, d byte 293.
    // True.
    bool GetFNPackedOptions(DWORD& flags, std::uint64_t& a, WORD& b, WORD& c, DWORD& r1, DWORD& r2, DWORD& r3,
                            DWORD& r4, DWORD& r5, BYTE& d, std::uint64_t& r6) const;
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

    // Card-area layout. Sector numbers are unsigned 32-bit; start and end of an area are inclusive and
    // an area left out has both 0. Each lays out the log area at the end of first..last and the
    // recording areas below it by the recording mode (byte 30 of the recording settings). True.
    bool LayoutAreas(DWORD first, DWORD last);
    // As LayoutAreas with the recording mode taken as the stored mode OR modeBits.
    bool LayoutAreasModeOverride(DWORD first, DWORD last, BYTE modeBits);
    // As LayoutAreas, first reserving the extra areas C to F below the log area when option 139
    // switches them on and option 165, 166 or 167 (bit 2) or extraRequest asks for them.
    bool LayoutAreasWithExtraAreas(DWORD first, DWORD last, BYTE extraRequest);
    // Stores first as the normal area's start, last as the log area's end and the log period class,
    // moves both inwards past the model's block sets and lays out with both recording areas. A
    // model without a rule stops after storing. True.
    bool SetAreaBoundsForModel(DWORD first, DWORD last, BYTE periodClass, int modelNumber);
    // The recording mode byte of the recording settings (1 area A, 2 area B, 3 both).
    BYTE GetRecordingMode() const;

    // Record counters and format generation. Every recording carries the format id it was
    // recorded under and the loader accepts only those matching the block, so advancing or
    // resetting the id retires every earlier recording without erasing it; sequence numbers go
    // on from the counters. Each field is written only when it is wide enough. True.
    bool SetRecordCounters(DWORD normal, DWORD event, DWORD log);
    bool ResetGeneration();
    // Format id (head and tail) + 1 modulo 256, each counter + 1 modulo 2^32.
    bool AdvanceGeneration();
    DWORD GetNormalCounter() const { return GetValue(FormatField::normalPassCounter); }
    DWORD GetEventCounter() const { return GetValue(FormatField::eventPassCounter); }
    DWORD GetLogCounter() const { return GetValue(FormatField::logPassCounter); }
    BYTE GetFormatId() const { return static_cast<BYTE>(GetValue(FormatField::formatId)); }
    // Format id at the head and at the tail of the block.
    void SetFormatId(BYTE id);
    // Sub-block count, further-set count, the normal area's first sector (fallback when first is
    // 0) and the log area's last sector. True.
    bool SetAreaLayout(DWORD first, DWORD fallbackFirst, DWORD last, BYTE subBlockCount, BYTE extraSetCount);

    // The area table (every area's first and last sector) and the log period class taken from
    // another image of the same card: a save that gives up no recordings must leave them where the
    // card has them, whatever layout the new settings would compute. False, with nothing taken,
    // when the two name block sets of another size (sub-block or further-set count), whose sectors
    // the areas must make room for.
    bool KeepAreasOf(const CFormatBlock& card);
    // As KeepAreasOf where this block's options select the extra areas C to F that the card's
    // select. Where they select others, the block keeps the card's recording and log areas and lays the
    // extra areas its options select (with extraRequest, as LayoutAreasWithExtraAreas takes it)
    // out again below the card's log area, above the recording areas. False, with nothing taken,
    // when the block sets differ in size or an extra area would overlap a kept recording area:
    // the recording areas must then move to make room.
    bool KeepRecordingAreasOf(const CFormatBlock& card, BYTE extraRequest);

    // False while the log area and the recording mode are those of the stored model's factory
    // layout (and for every stored identifier without a model); true otherwise.
    bool HasNonDefaultLayout() const;

    // The settings dialogs' packed words applied to the image, one operation per recorder family:
    // header, recording settings, the family's option fields, card ID, password, log period class,
    // area layout and last the stored model of the dialog's model-table entry. Each returns true.
    bool ApplyCfgDialogValues(DWORD f, DWORD f2, DWORD sensitivityWord, DWORD customPulseCount,
                              const CString& cardId, const CString& password, int modelEntry,
                              DWORD retentionFlag);
    bool ApplyMCJXDialogValues(DWORD f, DWORD f2, DWORD sensitivityWord, DWORD secondSensitivityWord,
                               DWORD retention, DWORD customPulseCount, const CString& cardId,
                               const CString& password, int modelEntry, DWORD layoutWord);
    bool ApplyNSRKDDialogValues(DWORD f, DWORD secondSetWord, DWORD f2, DWORD sensitivityWord,
                                DWORD secondSensitivityWord, DWORD customPulseCount, const CString& cardId,
                                const CString& password, int modelEntry, BYTE subBlockCount);
    bool ApplySCDialogValues(DWORD f, DWORD f2, DWORD sensitivityWord, DWORD valueWord, const CString& cardId,
                             const CString& password, int modelEntry, BYTE subBlockCount, BYTE headerByte24,
                             BYTE extraSetCount, BYTE layoutMode);
    bool ApplyFNDialogValues(DWORD f, DWORD optionWord, DWORD secondSetWord, DWORD f2, DWORD f3,
                             DWORD sensitivityWord, DWORD secondSensitivityWord, DWORD customPulseCount,
                             const CString& cardId, const CString& password, int modelEntry,
                             BYTE subBlockCount);

    // Option words of single dialogs. Each returns true.
    bool ApplyDurationCodeJX(DWORD word, DWORD codeWord);
    bool ApplyFlagAndValueWord(DWORD word);
    // The first argument (the NS dialog's model entry) does not change the result.
    bool ApplyDurationCodeNS(DWORD unused, DWORD codeWord);
    bool ApplyMCOptionFlags(DWORD word);
    // The driver-monitor settings of the MC family: the distraction and drowsiness switches (bits 1
    // and 2 of the recording settings' bytes 67 and 68) and the speeds and levels of bytes 393 to
    // 396, all cleared. True.
    bool ClearDriverMonitorSettings();
    // Drowsiness detection speed (10 km/h steps), event level and warning level (1..4, 0 off).
    BYTE GetByte393() const { return static_cast<BYTE>(GetValue(FormatField::option394)); }
    BYTE GetByte394() const { return static_cast<BYTE>(GetValue(FormatField::option395)); }
    BYTE GetByte395() const { return static_cast<BYTE>(GetValue(FormatField::option396)); }
    // The FN dialog's packed option values; value14 is the one 64-bit value.
    bool ApplyFNPackedOptions(DWORD value1, DWORD value2, DWORD value3, DWORD value4, DWORD value5,
                              DWORD value6, DWORD value7, DWORD value8, DWORD value9, DWORD value10,
                              DWORD value11, DWORD value12, DWORD value13, std::uint64_t value14);
    // The second settings set of the block (options 158 to 184) with its option groups (221 to
    // 237). The top byte of selector is the size code of size fields 5 and above, its bits 0-3
    // the event time code. False, with the set cleared and the option groups kept, when the word
    // switches the set off.
    bool ApplyNSRKDSecondSet(DWORD word, DWORD secondWord, DWORD selector);
    // The same for FN; the event word carries the event time code and the option groups. False,
    // with the set and its option groups cleared, when the word switches the set off.
    bool ApplyFNSecondSet(DWORD word, DWORD eventWord);

    // Resets the image to the factory settings of its stored model; false, after the common
    // resets, for a stored identifier without factory settings.
    bool SetFactoryDefaults();
    // Clears the password and header settings; for the HW-48 model also writes its fixed header
    // values with groupByte in option 24 (true), false for every other model.
    bool ResetHeaderFields(BYTE groupByte);
    // The fixed option values of the HW-48 model. True.
    bool SetSCFixedValues();

    // The card password: the decimal text of the stored word, decoded; meaningful only while the
    // password flag is set.
    CString GetPasswordText() const;
    // An empty text clears the password flag and word; any other sets the flag and stores the
    // encoded number that the text's leading digits give.
    void SetPasswordText(const CString& text);

    // The 16-bit byte sum of the last Parse or checksum update.
    WORD GetByteSum() const { return m_byteSum; }
    // Retention class of the log area (none in class 3), from which the layout sizes the log area.
    static constexpr BYTE kNoLogAreaClass = 3;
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
    // The recording areas from first up to below end by the recording mode; other modes keep them.
    void LayoutRecordingAreas(DWORD first, DWORD end, BYTE mode);
    // Log area ending at last and the extra areas cleared; returns the log area's start.
    DWORD LayoutLogArea(DWORD last);
    // The extra areas C to F that the options (and extraRequest) select, below the log area's
    // start, with first as the recording areas' start; returns where the recording areas end
    // (the first sector above them).
    DWORD LayoutExtraAreas(DWORD first, DWORD logStart, BYTE extraRequest);
    // The areas' first sector (normal area, else event area) and the log area's end.
    DWORD GetLayoutFirst() const;
    // Sets the stored identifier, model number and model code of a model-table entry when the
    // stored identifier differs from the entry's.
    void ApplyModelEntry(int modelEntry);
    void SetByteAndWord(FormatField byteField, BYTE byteValue, FormatField wordField, WORD wordValue);
    // The duration option of offsets 151 to 157: off clears 151, 152 and 154; on sets 151 to 2,
    // 152 to the duration of the code word's low four bits (a code beyond the table keeps it) and
    // 154 from its bit 4. 155 to 157 are cleared either way.
    void SetDurationOption(bool on, DWORD codeWord, std::span<const WORD> durations);
    void SetBit(FormatField field, BYTE mask, bool set);
    void SetRecSettingsBit(int offset, BYTE mask, bool set);
    void ClearOptionGroups352To368();
    // The second settings set: cleared, its option groups from four 2-bit fields, its frame
    // counts from the event rates and an event time code.
    void ClearSecondSet();
    void SetSecondSetOptionGroups(DWORD first, DWORD second, DWORD third, DWORD fourth);
    void SetSecondSetFrameCounts(DWORD eventTimeCode);
    // Factory defaults: the resets every model shares, and the option fields of the FN families.
    void ResetCommonFields();
    void SetFNOptionDefaults();

    // visit(record) for the embedded sub-record a field of that kind is; false, with no call, for
    // a field of the block's own bytes.
    template <class Self, class Visit>
    static bool VisitSubRecord(Self& self, FormatUnitKind kind, Visit visit);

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
