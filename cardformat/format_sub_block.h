// CFormatSubBlock: the in-memory image of one settings sub-block, the 512-byte sector with the
// recording settings of one further camera channel, kept with the 16-bit byte sum that the format
// block's checksum adds up.
#pragma once

#include "cardformat/sector_field_table.h"
#include "platform/core/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// X(name, offset, width, kind): the sub-block's fields in sector order. Raw blocks are carried as
// read; offsets 32 to 55 repeat, for this channel, the stream fields of the recording settings.
#define CORVANE_FORMAT_SUB_BLOCK_FIELDS(X)                                                                   \
    X(rawBlock0, 0, 20, Bytes)                                                                               \
    X(blockMarker, 20, 1, Byte)                                                                              \
    X(subBlockNumber, 21, 1, Byte)                                                                           \
    X(channelInUse, 22, 1, Byte)                                                                             \
    X(scValue23, 23, 1, Byte)                                                                                \
    X(groupNumber, 24, 1, Byte)                                                                              \
    X(rawBlock25, 25, 7, Bytes)                                                                              \
    X(settingsVariant, 32, 1, Byte)                                                                          \
    X(continuousSizeCode, 33, 1, Byte)                                                                       \
    X(continuousQuality, 34, 2, UShort)                                                                      \
    X(continuousRateUnit, 36, 1, Byte)                                                                       \
    X(continuousFrameRate, 37, 2, UShort)                                                                    \
    X(rawBlock39, 39, 2, Bytes)                                                                              \
    X(preEventSizeCode, 41, 1, Byte)                                                                         \
    X(preEventQuality, 42, 2, UShort)                                                                        \
    X(preEventRateUnit, 44, 1, Byte)                                                                         \
    X(eventFrameRate, 45, 2, UShort)                                                                         \
    X(preEventFrameCount, 47, 2, UShort)                                                                     \
    X(postEventSizeCode, 49, 1, Byte)                                                                        \
    X(postEventQuality, 50, 2, UShort)                                                                       \
    X(postEventRateUnit, 52, 1, Byte)                                                                        \
    X(postEventFrameRate, 53, 2, UShort)                                                                     \
    X(postEventFrameCount, 55, 2, UShort)                                                                    \
    X(rawBlock57, 57, 1, Bytes)                                                                              \
    X(continuousFlags, 58, 1, Byte)                                                                          \
    X(eventFlags, 59, 1, Byte)                                                                               \
    X(rawBlock60, 60, 19, Bytes)                                                                             \
    X(byte79, 79, 1, Byte)                                                                                   \
    X(rawBlock80, 80, 2, Bytes)                                                                              \
    X(code82, 82, 1, Byte)                                                                                   \
    X(rawBlock83, 83, 7, Bytes)                                                                              \
    X(word90, 90, 2, UShort)                                                                                 \
    X(rawBlock92, 92, 47, Bytes)                                                                             \
    X(byte139, 139, 1, Byte)                                                                                 \
    X(switch140, 140, 1, Byte)                                                                               \
    X(switch141, 141, 2, UShort)                                                                             \
    X(rawBlock143, 143, 15, Bytes)                                                                           \
    X(option158, 158, 1, Byte)                                                                               \
    X(option159, 159, 2, UShort)                                                                             \
    X(option161, 161, 1, Byte)                                                                               \
    X(option162, 162, 2, UShort)                                                                             \
    X(rawBlock164, 164, 1, Bytes)                                                                            \
    X(option165, 165, 1, Byte)                                                                               \
    X(option166, 166, 1, Byte)                                                                               \
    X(rawBlock167, 167, 1, Bytes)                                                                            \
    X(option168, 168, 1, Byte)                                                                               \
    X(option169, 169, 2, UShort)                                                                             \
    X(option171, 171, 1, Byte)                                                                               \
    X(option172, 172, 2, UShort)                                                                             \
    X(option174, 174, 2, UShort)                                                                             \
    X(option176, 176, 1, Byte)                                                                               \
    X(option177, 177, 2, UShort)                                                                             \
    X(option179, 179, 1, Byte)                                                                               \
    X(option180, 180, 2, UShort)                                                                             \
    X(option182, 182, 2, UShort)                                                                             \
    X(option184, 184, 1, Byte)                                                                               \
    X(rawBlock185, 185, 154, Bytes)                                                                          \
    X(option339, 339, 1, Byte)                                                                               \
    X(rawBlock340, 340, 172, Bytes)

enum class SubBlockField : std::uint8_t {
#define CORVANE_SUB_BLOCK_FIELD_NAME(name, offset, width, kind) name,
    CORVANE_FORMAT_SUB_BLOCK_FIELDS(CORVANE_SUB_BLOCK_FIELD_NAME)
#undef CORVANE_SUB_BLOCK_FIELD_NAME
};

enum class SubBlockUnitKind : std::uint8_t { Byte, UShort, Bytes };

struct SubBlockFieldInfo {
    SubBlockField field;
    std::uint16_t offset;
    std::uint16_t width;
    SubBlockUnitKind kind;
};

inline constexpr std::array kFormatSubBlockFields = {
#define CORVANE_SUB_BLOCK_FIELD_INFO(name, offset, width, kind)                                              \
    SubBlockFieldInfo{SubBlockField::name, offset, width, SubBlockUnitKind::kind},
    CORVANE_FORMAT_SUB_BLOCK_FIELDS(CORVANE_SUB_BLOCK_FIELD_INFO)
#undef CORVANE_SUB_BLOCK_FIELD_INFO
};

inline constexpr std::size_t kFormatSubBlockSize = 512;

constexpr const SubBlockFieldInfo& SubBlockFieldOf(SubBlockField field) {
    return kFormatSubBlockFields[static_cast<std::size_t>(field)];
}

static_assert(kFormatSubBlockFields.size() == 59);
static_assert(FieldsTileTheSector(kFormatSubBlockFields, kFormatSubBlockSize));

class CFormatSubBlock {
public:
    // Every field zero, sum 0.
    CFormatSubBlock();

    // Copies take every byte of the sector and the sum, so a copied sub-block that is saved never
    // carries a byte of an earlier image.
    CFormatSubBlock(const CFormatSubBlock&) = default;
    CFormatSubBlock& operator=(const CFormatSubBlock&) = default;

    // Fills the image from a 512-byte sector and sums its bytes. False, with the image unchanged,
    // when the buffer is shorter than a sector.
    bool Parse(std::span<const BYTE> sector);
    // Writes the 512 bytes at offset and returns the offset after them; writes nothing and returns
    // an empty result when they do not fit into the buffer.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t offset) const;
    // Recomputes the sum of the 512 bytes, keeps it and returns it.
    WORD UpdateChecksum();
    // The sum of the last Parse or UpdateChecksum.
    WORD GetByteSum() const { return m_byteSum; }

    // Factory defaults of a model's sub-block n (1-based). Offset 339 is cleared for every model;
    // false, with nothing else changed, for a model without sub-block defaults.
    bool SetFactoryDefaults(int modelNumber, BYTE subBlockNumber);
    // Defaults of the HW-48 channels (model 48 only; false and no change for any other model).
    bool SetSCDefaults(int modelNumber, BYTE subBlockNumber, BYTE groupNumber);
    // Channel defaults of the FN families; the event time code is bits 0-3 of eventWord.
    void SetFNChannelDefaults(DWORD eventWord);

    // The settings dialogs' packed words for this channel. Each returns true; fields a word does not
    // name keep their values.
    // MC, JX, NS and RKD: f is the dialog word the format block also gets, w the channel's word.
    bool ApplyDialogValues(DWORD f, DWORD w);
    // SC: the channel is in use for model 48 only; the other values go to the header bytes.
    bool ApplySCDialogValues(int modelNumber, DWORD w, BYTE subBlockNumber, BYTE blockMarker,
                             BYTE groupNumber, BYTE scValue);
    // FN: the channel's word, an option word, the second settings set's word and the event word.
    bool ApplyFNDialogValues(DWORD w, DWORD optionWord, DWORD secondSetWord, DWORD eventWord);

    // Numbers of the fields, little-endian (a byte block: its first bytes, at most four).
    DWORD GetValue(SubBlockField field) const;
    // Write a value low byte first into the field when it is at least as wide as the value;
    // false and no change otherwise.
    bool SetByte(SubBlockField field, BYTE value);
    bool SetWord(SubBlockField field, WORD value);
    std::span<const BYTE> GetBytes(SubBlockField field) const;

    BYTE GetByte33() const { return static_cast<BYTE>(GetValue(SubBlockField::continuousSizeCode)); }
    WORD GetWord37() const { return static_cast<WORD>(GetValue(SubBlockField::continuousFrameRate)); }

    // The channel's camera as the FN and MC dialogs read it. Non-zero: the camera is switched off.
    BYTE GetByte22() const { return Byte(SubBlockField::channelInUse); }
    // Unit of the continuous frame rate: 2 per minute, 3 per hour, any other per second.
    BYTE GetByte36() const { return Byte(SubBlockField::continuousRateUnit); }
    // The camera type in the low nibble.
    BYTE GetByte82() const { return Byte(SubBlockField::code82); }
    // The first transmission route: continuous and event recordings, bit 2 sent, bit 5 sent with
    // response.
    BYTE GetByte58() const { return Byte(SubBlockField::continuousFlags); }
    BYTE GetByte59() const { return Byte(SubBlockField::eventFlags); }
    bool HasBit2At58Or59() const { return ((GetByte58() | GetByte59()) & 0x04) != 0; }
    // The second route: its frame rate (unit and rate) and its continuous and event recordings.
    BYTE GetByte161() const { return Byte(SubBlockField::option161); }
    WORD GetWord162() const { return static_cast<WORD>(GetValue(SubBlockField::option162)); }
    BYTE GetByte165() const { return Byte(SubBlockField::option165); }
    BYTE GetByte166() const { return Byte(SubBlockField::option166); }
    bool HasBit2At165Or166() const { return ((GetByte165() | GetByte166()) & 0x04) != 0; }
    // The channel's pictures sent out of the recorder, coded as the format block's byte 339.
    BYTE GetByte339() const { return Byte(SubBlockField::option339); }

private:
    BYTE Byte(SubBlockField field) const { return static_cast<BYTE>(GetValue(field)); }
    // Size code and quality of the three streams, one frame per second unit, 30 frames per second.
    void SetStreamDefaults(BYTE sizeCode, WORD quality);
    void SetSizeCodes(BYTE sizeCode);
    void SetQualities(WORD quality);
    // Continuous rate and unit of a frame-rate code, and with withEventRates the event and
    // post-event rates; false, with nothing changed, for the codes 9 to 15 that have no rate.
    bool SetFrameRates(DWORD rateCode, bool withEventRates);
    // Frame counts before and after an event from the event rates and an event time code.
    void SetEventFrameCounts(DWORD eventTimeCode);
    void SetBit(SubBlockField field, BYTE mask, bool set);
    // The channel's second settings set (offsets 158 to 182) cleared.
    void ClearSecondSet();

    std::array<BYTE, kFormatSubBlockSize> m_bytes{};
    WORD m_byteSum = 0;
};
