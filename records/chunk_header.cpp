/*
 * Maps a chunk header sector to plain fields plus four embedded records at fixed offsets, and
 * back. Parsing, summing and serialising go through the same five parts, so a part added to one
 * has to be added to the others. On top of that sit the start and end checks, the corrected times
 * and the setters that keep paired fields in step. The typed accessors at the end take offsets
 * counted from the start of the header.
 */
#include "records/chunk_header.h"

#include "records/embedded_fields.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <tuple>

// Serves both public parses: a null sum means a plain parse, otherwise the one sum is passed
// through all five parts. A short buffer is refused before anything changes.
bool CChunkHeader::ParseSector(std::span<const BYTE> buffer, WORD* sum) {
    if (buffer.size() < kSize) {
        return false;
    }
    fields_.Parse(buffer, 0, sum);
    if (sum) {
        recSettings_.ParseWithSum(buffer, kRecSettings, *sum);
        frameInfo_.ParseWithSum(buffer, kFrameInfo, *sum);
        settings16_.ParseWithSum(buffer, kSettingsRec16, *sum);
        settings30_.ParseWithSum(buffer, kSettingsRec30, *sum);
    } else {
        recSettings_.ParseUnsummed(buffer, kRecSettings);
        frameInfo_.Parse(buffer, kFrameInfo);
        settings16_.Parse(buffer, kSettingsRec16);
        settings30_.Parse(buffer, kSettingsRec30);
    }
    // A header filled from real bytes no longer counts as synthesised.
    synthesised_ = false;
    return true;
}

bool CChunkHeader::Parse(std::span<const BYTE> buffer) {
    return ParseSector(buffer, nullptr);
}

bool CChunkHeader::ParseWithSum(std::span<const BYTE> buffer, WORD& sum) {
    return ParseSector(buffer, &sum);
}

void CChunkHeader::AddToSum(WORD& sum) const {
    fields_.AddToSum(sum);
    recSettings_.AddToSum(sum);
    frameInfo_.AddToSum(sum);
    settings16_.AddToSum(sum);
    settings30_.AddToSum(sum);
}

std::optional<std::size_t> CChunkHeader::Serialize(std::span<BYTE> buffer) const {
    if (buffer.size() < kSize) {
        return std::nullopt;
    }
    fields_.Serialize(buffer, 0);
    recSettings_.Serialize(buffer, kRecSettings);
    frameInfo_.Serialize(buffer, kFrameInfo);
    settings16_.Serialize(buffer, kSettingsRec16);
    settings30_.Serialize(buffer, kSettingsRec30);
    return kSize;
}

// The sequence is a lower bound, the format id an exact match: with a minimum of 100, sequence 120
// passes and 99 fails.
bool CChunkHeader::IsValidStart(DWORD minSequence, BYTE formatId) const {
    return IsStartTag() && GetSequence() >= minSequence && GetFormatId() == formatId;
}

bool CChunkHeader::IsValidEnd(DWORD minSequence, BYTE formatId) const {
    return IsEndTag() && GetSequence() >= minSequence && GetFormatId() == formatId;
}

bool CChunkHeader::PositionMarkFitsArea() const {
    // The distance in 32-bit arithmetic also bounds an area that runs over the ring's end.
    const std::uint64_t sectors = std::uint64_t{static_cast<DWORD>(GetLastSector() - GetFirstSector())} + 1;
    // A mark equal to the sector count still fits: sectors 1000 to 1099 make 100, so 100 passes
    // and 101 fails. The 1 is added in 64 bits because a distance of 0xFFFFFFFF would otherwise
    // wrap to 0.
    return GetPositionMark() <= sectors;
}

// The correction applies only when the caller's key is not 0 and equals the header's own. With key
// 7 on both sides and a correction of 3600 the time moves one hour later; with key 0 or another
// key the stamp comes back as stored.
CTime CChunkHeader::TimeWithCorrection(const CDateTimeWF& stamp, DWORD key) const {
    const CTime t = stamp.GetTime();
    if (key != 0 && key == GetTimeCorrectionKey()) {
        return CTime(t.GetTime() + static_cast<std::int64_t>(GetTimeCorrection()));
    }
    return t;
}

CTime CChunkHeader::GetStartTime(DWORD key) const {
    return TimeWithCorrection(GetStartDateTime(), key);
}

CTime CChunkHeader::GetEndTime(DWORD key) const {
    return TimeWithCorrection(GetEndDateTime(), key);
}

// Stores the time as given, without taking a correction off. A corrected time from GetStartTime
// written back here would be corrected again at the next read with the same key.
bool CChunkHeader::SetStartTime(CTime t) {
    return GetStartDateTime().SetTime(t);
}

bool CChunkHeader::SetEndTime(CTime t) {
    return GetEndDateTime().SetTime(t);
}

// The id is held twice, near the head and at the tail, and both copies are written together. The
// result reports only the head copy.
bool CChunkHeader::SetId(DWORD id) {
    fields_.At<CUnitTypeUInt, kTailId>().SetValue(id);
    return fields_.At<CUnitTypeUInt, kHeaderId>().SetValue(id);
}

// The pair belongs together: a key of 0 switches the correction off in TimeWithCorrection,
// whatever its value.
bool CChunkHeader::SetTwoUInts(DWORD key, DWORD correction) {
    fields_.At<CUnitTypeUInt, kTimeCorrectionKey>().SetValue(key);
    return fields_.At<CUnitTypeUInt, kTimeCorrection>().SetValue(correction);
}

bool CChunkHeader::SetPositionMark(DWORD value) {
    CUnitTypeByte& flag = fields_.At<CUnitTypeByte, kPositionMarkFlag>();
    // The first mark other than 0 raises the flag to 1. A flag already set keeps its value, and
    // writing a mark of 0 does not clear it.
    if (flag.GetValue() == 0 && value != 0) {
        flag.SetValue(1);
    }
    return fields_.At<CUnitTypeUInt, kPositionMark>().SetValue(value);
}

bool CChunkHeader::SetTexts(const CString& text10, const CString& text24) {
    // The first ten bytes of text10 as they are, a cut double-byte character included.
    const CUnitTypeString& unit = recSettings_.GetSecondTextUnit();
    const std::string& bytes = text10.str();
    // Cuts to the unit's length; a shorter text passes whole. Note the order: text10 goes into the
    // second text and text24 into the first.
    recSettings_.SetSecondText(
        CString(std::string_view(bytes).substr(0, std::min(bytes.size(), unit.GetLength()))));
    return recSettings_.SetFirstText(text24);
}

// Takes over the block's identity and format values. SetId is used for the id so that both copies
// follow; the setters' results are not passed on.
bool CChunkHeader::CopySensorFields(const CSensorBlock& block) {
    SetId(block.GetHeaderId());
    SetByte(kKind, block.GetTypeByte());
    const CFrameInfoRec& info = block.GetFrameInfo();
    SetByte(kResolution, info.GetResolution());
    SetWord(kWord14, info.GetWord(CFrameInfoRec::kWord17));
    SetByte(kRateUnit, info.GetRateUnit());
    SetWord(kFrameRate, info.GetFrameRate());
    SetWord(kWord19, info.GetWord(CFrameInfoRec::kWord22));
    SetByte(kChannel, info.GetChunkType());
    SetUInt(kRecordingId, block.GetRecordingId());
    SetByte(kFormatId, info.GetFormatId());
    SetUInt(kSequence, block.GetSequence());
    return true;
}

// Pairs each embedded record with its offset for the accessors below. Being a template on Self,
// one list serves both const getters and setters. Its return type is deduced, so this definition
// has to stay above its first use.
template <class Self> auto CChunkHeader::Embedded(Self& self) {
    using embedded_fields::Place;
    return std::tuple(Place(kRecSettings, self.recSettings_), Place(kFrameInfo, self.frameInfo_),
                      Place(kSettingsRec16, self.settings16_), Place(kSettingsRec30, self.settings30_));
}

// The lookup gets the plain fields, the header size and the embedded list, so one header offset
// can name a field in either.
BYTE CChunkHeader::GetByte(int offset) const {
    return embedded_fields::Get<CUnitTypeByte>(fields_, offset, kSize, Embedded(*this));
}

bool CChunkHeader::SetByte(int offset, BYTE value) {
    return embedded_fields::Set<CUnitTypeByte>(fields_, offset, value, kSize, Embedded(*this));
}

WORD CChunkHeader::GetWord(int offset) const {
    return embedded_fields::Get<CUnitTypeUShort>(fields_, offset, kSize, Embedded(*this));
}

bool CChunkHeader::SetWord(int offset, WORD value) {
    return embedded_fields::Set<CUnitTypeUShort>(fields_, offset, value, kSize, Embedded(*this));
}

// Asks for the signed unit type where GetWord asks for the unsigned one; choose the accessor that
// matches the field's type.
std::int16_t CChunkHeader::GetShort(int offset) const {
    return embedded_fields::Get<CUnitTypeShort>(fields_, offset, kSize, Embedded(*this));
}

bool CChunkHeader::SetShort(int offset, std::int16_t value) {
    return embedded_fields::Set<CUnitTypeShort>(fields_, offset, value, kSize, Embedded(*this));
}

DWORD CChunkHeader::GetUInt(int offset) const {
    return embedded_fields::Get<CUnitTypeUInt>(fields_, offset, kSize, Embedded(*this));
}

// Writes just the one field. For the id and the position mark use SetId and SetPositionMark, which
// also update the tail copy and the flag.
bool CChunkHeader::SetUInt(int offset, DWORD value) {
    return embedded_fields::Set<CUnitTypeUInt>(fields_, offset, value, kSize, Embedded(*this));
}
