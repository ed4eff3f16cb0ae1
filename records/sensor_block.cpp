/*
 * Splits a 512-byte sector between a table of plain fields and embedded records, then answers
 * questions about it from those parts. Parsing fills the parts and a cached time; summing and
 * writing go through the same parts, except that the 49-byte settings travel as raw bytes in the
 * table. The validity checks, sector arithmetic and time queries read fields by offset. The time
 * queries share one rule: a correction applies only for a non-zero key equal to the stored one.
 */
#include "records/sensor_block.h"

#include "records/embedded_fields.h"
#include "records/stored_model_id.h"

#include <tuple>

namespace {

// Sectors taken by size bytes of data, rounded up.
DWORD SectorsFor(DWORD size) {
    // The remainder is tested separately because size + 511 could overflow 32 bits. Sizes 0, 512
    // and 513 give 0, 1 and 2.
    return size / 512 + (size % 512 != 0 ? 1 : 0);
}

} // namespace

bool CSensorBlock::ParseSector(std::span<const BYTE> buffer, WORD* sum) {
    if (buffer.size() < kSize) {
        return false;
    }
    // The 49-byte settings record is carried whole by the field table (which sums it) and read
    // into its typed form as well.
    fields_.Parse(buffer, 0, sum);
    // Read without the sum even when one is given, or these 49 bytes would be counted twice.
    settings49_.Parse(buffer, kSettingsRec49);
    if (sum) {
        frameInfo_.ParseWithSum(buffer, kFrameInfo, *sum);
        settings16_.ParseWithSum(buffer, kSettingsRec16, *sum);
        settings30_.ParseWithSum(buffer, kSettingsRec30, *sum);
    } else {
        frameInfo_.Parse(buffer, kFrameInfo);
        settings16_.Parse(buffer, kSettingsRec16);
        settings30_.Parse(buffer, kSettingsRec30);
    }
    // Must follow the frame information's parse. It also replaces a time that ApplyTimeKey cached
    // for the previous sector.
    cachedTime_ = GetFrameInfo().GetTimeStamp().GetTime();
    return true;
}

bool CSensorBlock::Parse(std::span<const BYTE> buffer) {
    return ParseSector(buffer, nullptr);
}

bool CSensorBlock::ParseWithSum(std::span<const BYTE> buffer, WORD& sum) {
    return ParseSector(buffer, &sum);
}

// Leaves out settings49_ because the table's block entry already adds those bytes.
void CSensorBlock::AddToSum(WORD& sum) const {
    fields_.AddToSum(sum);
    frameInfo_.AddToSum(sum);
    settings16_.AddToSum(sum);
    settings30_.AddToSum(sum);
}

std::optional<std::size_t> CSensorBlock::Serialize(std::span<BYTE> buffer) const {
    if (buffer.size() < kSize) {
        return std::nullopt;
    }
    // This also writes the 49-byte settings from the table's raw copy, so settings49_ has no write
    // of its own.
    fields_.Serialize(buffer, 0);
    frameInfo_.Serialize(buffer, kFrameInfo);
    settings16_.Serialize(buffer, kSettingsRec16);
    settings30_.Serialize(buffer, kSettingsRec30);
    return kSize;
}

bool CSensorBlock::IsIntact(DWORD tag) const {
    return GetTag() == tag && GetBlockId() == GetTailBlockId();
}

bool CSensorBlock::IsValid() const {
    return IsIntact(kTagHead);
}

bool CSensorBlock::IsValidD101(DWORD minSequence, BYTE formatId) const {
    return IsIntact(kTagHead) && GetFormatId() == formatId && GetSequence() >= minSequence;
}

bool CSensorBlock::IsIntactD102() const {
    return IsIntact(kTagTail);
}

bool CSensorBlock::IsValidD102(DWORD minSequence, BYTE formatId) const {
    return IsIntact(kTagTail) && GetFormatId() == formatId && GetSequence() >= minSequence;
}

// With UIntB 100 and 1025 data bytes, 3 sectors are taken and the result is 100 - 3 - 1 = 96. A
// UIntB too small for the data wraps to a huge value instead of going negative.
DWORD CSensorBlock::GetDataStartSectorA() const {
    return GetUIntB() - SectorsFor(GetDataSize()) - 1;
}

// A count of 10 with 1024 data bytes gives 10 - 2 - 3 = 5; small counts wrap here too.
DWORD CSensorBlock::GetDataStartSectorB() const {
    return GetBlockCount() - SectorsFor(GetDataSize()) - 3;
}

CTime CSensorBlock::GetFrameTime() const {
    return GetDateTime().GetTime();
}

CTime CSensorBlock::GetTimeAt(DWORD key, std::int64_t correction) const {
    // Key 0 means no correction, even when the block's stored key is also 0. The seconds added
    // come from the caller, not from the block.
    if (key != 0 && key == GetTimeCorrectionKey()) {
        return CTime(frameInfo_.GetSecondDateTime().GetTime().GetTime() + correction);
    }
    return cachedTime_;
}

CTime CSensorBlock::GetDateWithKey(DWORD key) const {
    const CTime clock = frameInfo_.GetSecondDateTime().GetTime();
    if (key != 0 && key == GetTimeCorrectionKey()) {
        // The correction is signed, so a stored 0xFFFFFFFF moves the clock back one second.
        return CTime(clock.GetTime() + static_cast<std::int64_t>(GetTimeCorrection()));
    }
    return clock;
}

CTime CSensorBlock::GetTimeWithKey(DWORD key) const {
    if (key != 0 && key == GetTimeCorrectionKey()) {
        return GetDateWithKey(key);
    }
    // Without a match this falls back to the sample time stamp, whereas GetDateWithKey falls back
    // to the uncorrected clock.
    return GetFrameTime();
}

// Starts from the clock time, not from cachedTime_, so repeated calls do not add the correction
// twice. The sector's fields stay unchanged, and the result is 1 whether or not the key matched.
int CSensorBlock::ApplyTimeKey(DWORD key) {
    if ((frameInfo_.GetStatusWord() & 0x01) == 0 && key != 0 && key == GetTimeCorrectionKey()) {
        cachedTime_ = GetDateWithKey(key);
    }
    return 1;
}

CTime CSensorBlock::GetBlockTime(DWORD key) const {
    const CTime t = GetBlockDateTime().GetTime();
    if (key != 0 && key == GetTimeCorrectionKey()) {
        return CTime(t.GetTime() + static_cast<std::int64_t>(GetTimeCorrection()));
    }
    return t;
}

int CSensorBlock::GetModelIndex() const {
    return ModelNumberFromStoredId(GetModelId());
}

// Division drops the fraction: 1800 per minute gives 30, 90 gives 1, and anything below 60 gives
// 0, so a caller dividing by the result must allow for zero.
WORD CSensorBlock::GetFramesPerSecond() const {
    const WORD rate = frameInfo_.GetFrameRate();
    switch (frameInfo_.GetRateUnit()) {
    case 2:
        return static_cast<WORD>(rate / 60);
    case 3:
        return static_cast<WORD>(rate / 3600);
    default:
        return rate;
    }
}

// Self lets const getters and non-const setters share one list. The return type is deduced, so
// this definition has to stay above the accessors that call it.
template <class Self> auto CSensorBlock::Embedded(Self& self) {
    using embedded_fields::Place;
    return std::tuple(Place(kFrameInfo, self.frameInfo_), Place(kSettingsRec49, self.settings49_),
                      Place(kSettingsRec16, self.settings16_), Place(kSettingsRec30, self.settings30_));
}

BYTE CSensorBlock::GetByte(int offset) const {
    return embedded_fields::Get<CUnitTypeByte>(fields_, offset, kSize, Embedded(*this));
}

bool CSensorBlock::SetByte(int offset, BYTE value) {
    return embedded_fields::Set<CUnitTypeByte>(fields_, offset, value, kSize, Embedded(*this));
}

WORD CSensorBlock::GetWord(int offset) const {
    return embedded_fields::Get<CUnitTypeUShort>(fields_, offset, kSize, Embedded(*this));
}

bool CSensorBlock::SetWord(int offset, WORD value) {
    return embedded_fields::Set<CUnitTypeUShort>(fields_, offset, value, kSize, Embedded(*this));
}

std::int16_t CSensorBlock::GetShort(int offset) const {
    return embedded_fields::Get<CUnitTypeShort>(fields_, offset, kSize, Embedded(*this));
}

bool CSensorBlock::SetShort(int offset, std::int16_t value) {
    return embedded_fields::Set<CUnitTypeShort>(fields_, offset, value, kSize, Embedded(*this));
}

// The header's 32-bit getters, such as GetTag and GetDataSize, come through here, so the checks
// and sector arithmetic above rely on this lookup.
DWORD CSensorBlock::GetUInt(int offset) const {
    return embedded_fields::Get<CUnitTypeUInt>(fields_, offset, kSize, Embedded(*this));
}

// Setting a field does not refresh cachedTime_, which changes only on parsing or in ApplyTimeKey.
bool CSensorBlock::SetUInt(int offset, DWORD value) {
    return embedded_fields::Set<CUnitTypeUInt>(fields_, offset, value, kSize, Embedded(*this));
}
