/*
 * Holds one settings sector as a plain byte array and reaches each value through the offset and
 * width in the field table, so the stored byte order does not depend on the machine. Parse fills
 * the array and its sum, and Serialize writes the array out without looking at the sum. The
 * setters and the defaults methods change bytes only, so UpdateChecksum has to run after them
 * before GetByteSum matches the image again. The defaults methods are built from the setters and
 * share SetStreamDefaults for the three streams.
 */
#include "cardformat/format_sub_block.h"

#include "cardformat/packed_word_codes.h"
#include "cardformat/recorder_models.h"
#include "records/unit_types.h"

#include <algorithm>

namespace {

// An unknown model number ends up with the same kind None as a known model without defaults, so
// callers need no separate check.
SubBlockModelDefaults DefaultsOfModel(int modelNumber) {
    const RecorderModel* model = FindRecorderModel(modelNumber);
    return model != nullptr ? model->subBlockDefaults
                            : SubBlockModelDefaults{SubBlockDefaults::None, 0, 0, 0};
}

} // namespace

CFormatSubBlock::CFormatSubBlock() = default;

bool CFormatSubBlock::Parse(std::span<const BYTE> sector) {
    if (sector.size() < kFormatSubBlockSize) {
        return false;
    }
    WORD sum = 0;
    // The table covers the sector without gaps, so every byte is copied and summed once. Bytes of
    // a longer buffer past the first 512 are ignored.
    for (const SubBlockFieldInfo& info : kFormatSubBlockFields) {
        const auto field = sector.subspan(info.offset, info.width);
        std::copy(field.begin(), field.end(), m_bytes.begin() + info.offset);
        AddBytesToSum(field, sum);
    }
    m_byteSum = sum;
    return true;
}

std::optional<std::size_t> CFormatSubBlock::Serialize(std::span<BYTE> buffer, std::size_t offset) const {
    // The offset is tested first because the subtraction is unsigned: offset 600 in a 512-byte
    // buffer would wrap to a huge remainder and pass the size test.
    if (offset > buffer.size() || buffer.size() - offset < kFormatSubBlockSize) {
        return std::nullopt;
    }
    std::size_t at = offset;
    // Fields are written back to back in table order, which puts each at its own offset only
    // because the table is in sector order without gaps.
    for (const SubBlockFieldInfo& info : kFormatSubBlockFields) {
        std::copy_n(m_bytes.begin() + info.offset, info.width, buffer.begin() + at);
        at += info.width;
    }
    return at;
}

WORD CFormatSubBlock::UpdateChecksum() {
    WORD sum = 0;
    AddBytesToSum(m_bytes, sum);
    m_byteSum = sum;
    return m_byteSum;
}

DWORD CFormatSubBlock::GetValue(SubBlockField field) const {
    return FieldNumber(GetBytes(field));
}

// In a field wider than one byte only the first byte changes; the others keep their values.
bool CFormatSubBlock::SetByte(SubBlockField field, BYTE value) {
    const SubBlockFieldInfo& info = SubBlockFieldOf(field);
    if (info.width < 1) {
        return false;
    }
    m_bytes[info.offset] = value;
    return true;
}

bool CFormatSubBlock::SetWord(SubBlockField field, WORD value) {
    const SubBlockFieldInfo& info = SubBlockFieldOf(field);
    if (info.width < 2) {
        return false;
    }
    // Low byte first: 300 is 0x012C and is stored as 2C, 01.
    m_bytes[info.offset] = static_cast<BYTE>(value);
    m_bytes[info.offset + 1] = static_cast<BYTE>(value >> 8);
    return true;
}

// The span looks into the image itself, so it shows later changes and must not outlive the object.
std::span<const BYTE> CFormatSubBlock::GetBytes(SubBlockField field) const {
    const SubBlockFieldInfo& info = SubBlockFieldOf(field);
    return std::span<const BYTE>(m_bytes).subspan(info.offset, info.width);
}

bool CFormatSubBlock::SetFactoryDefaults(int modelNumber, BYTE subBlockNumber) {
    SetByte(SubBlockField::option339, 0);
    const SubBlockModelDefaults defaults = DefaultsOfModel(modelNumber);
    switch (defaults.kind) {
    case SubBlockDefaults::None:
        return false;
    case SubBlockDefaults::SizeCode:
        SetByte(SubBlockField::blockMarker, 1);
        SetByte(SubBlockField::subBlockNumber, subBlockNumber);
        SetByte(SubBlockField::channelInUse, 1);
        SetByte(SubBlockField::settingsVariant, 2);
        SetStreamDefaults(defaults.sizeCode, defaults.quality);
        // Ten seconds at the 30 frames per second that SetStreamDefaults has just set.
        SetWord(SubBlockField::preEventFrameCount, 300);
        SetWord(SubBlockField::postEventFrameCount, 300);
        SetByte(SubBlockField::byte79, 0);
        SetByte(SubBlockField::code82, 0);
        SetWord(SubBlockField::word90, 0);
        SetByte(SubBlockField::switch140, defaults.switchValue);
        SetWord(SubBlockField::switch141, defaults.switchValue);
        return true;
    case SubBlockDefaults::FN:
        SetByte(SubBlockField::blockMarker, 1);
        SetByte(SubBlockField::subBlockNumber, subBlockNumber);
        SetByte(SubBlockField::settingsVariant, 2);
        SetByte(SubBlockField::byte79, 0);
        SetByte(SubBlockField::switch140, 0);
        SetWord(SubBlockField::switch141, 0);
        // Passes event time code 0. This path also clears the second settings set, which the
        // size-code path leaves as it is.
        SetFNChannelDefaults(0);
        return true;
    }
    return false;
}

bool CFormatSubBlock::SetSCDefaults(int modelNumber, BYTE subBlockNumber, BYTE groupNumber) {
    if (!HasSurveillanceCamera(modelNumber)) {
        return false;
    }
    SetByte(SubBlockField::blockMarker, 1);
    SetByte(SubBlockField::subBlockNumber, subBlockNumber);
    SetByte(SubBlockField::channelInUse, 1);
    SetByte(SubBlockField::scValue23, 1);
    SetByte(SubBlockField::groupNumber, groupNumber);
    SetByte(SubBlockField::settingsVariant, 2);
    // Size and quality are fixed here, not taken from the model table as in SetFactoryDefaults.
    SetStreamDefaults(11, 10000);
    SetWord(SubBlockField::preEventFrameCount, 300);
    SetWord(SubBlockField::postEventFrameCount, 300);
    SetByte(SubBlockField::byte79, 0);
    SetByte(SubBlockField::code82, 0);
    SetWord(SubBlockField::word90, 0);
    SetByte(SubBlockField::switch140, 0);
    SetWord(SubBlockField::switch141, 0);
    return true;
}

// Writes the same values to all three streams. The unit 1 makes the rate of 30 count per second,
// and SetFNChannelDefaults reads the two event rates back to work out its frame counts.
void CFormatSubBlock::SetStreamDefaults(BYTE sizeCode, WORD quality) {
    for (SubBlockField f : {SubBlockField::continuousSizeCode, SubBlockField::preEventSizeCode,
                            SubBlockField::postEventSizeCode}) {
        SetByte(f, sizeCode);
    }
    for (SubBlockField f : {SubBlockField::continuousQuality, SubBlockField::preEventQuality,
                            SubBlockField::postEventQuality}) {
        SetWord(f, quality);
    }
    for (SubBlockField f : {SubBlockField::continuousRateUnit, SubBlockField::preEventRateUnit,
                            SubBlockField::postEventRateUnit}) {
        SetByte(f, 1);
    }
    for (SubBlockField f : {SubBlockField::continuousFrameRate, SubBlockField::eventFrameRate,
                            SubBlockField::postEventFrameRate}) {
        SetWord(f, 30);
    }
}

void CFormatSubBlock::SetFNChannelDefaults(DWORD eventWord) {
    SetByte(SubBlockField::channelInUse, 1);
    // Must come before the frame counts, which multiply the event rates set here; otherwise they
    // would use the rates of the earlier image.
    SetStreamDefaults(4, 2000);
    const EventSeconds seconds = DecodeEventTimeCode(PackedBits(eventWord, 0, 4));
    SetWord(SubBlockField::preEventFrameCount,
            static_cast<WORD>(GetValue(SubBlockField::eventFrameRate) * seconds.before));
    SetWord(SubBlockField::postEventFrameCount,
            static_cast<WORD>(GetValue(SubBlockField::postEventFrameRate) * seconds.after));
    SetByte(SubBlockField::code82, 0);
    // Takes away only bit 2, the sent flag of the first route; 0x24 becomes 0x20, so bit 5 stays.
    SetByte(SubBlockField::continuousFlags,
            static_cast<BYTE>(GetValue(SubBlockField::continuousFlags) & ~0x04u));
    SetByte(SubBlockField::eventFlags, static_cast<BYTE>(GetValue(SubBlockField::eventFlags) & ~0x04u));
    ClearSecondSet();
}
