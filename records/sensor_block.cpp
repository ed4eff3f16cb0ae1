#include "records/sensor_block.h"

#include "records/stored_model_id.h"

namespace {

template <class Rec49, class Rec16, class Rec30, class FrameInfo, class Access>
auto InEmbedded(int offset, FrameInfo& frameInfo, Rec49& rec49, Rec16& rec16, Rec30& rec30, Access access) {
    auto within = [offset](int start, std::size_t size) {
        return offset >= start && offset < start + static_cast<int>(size);
    };
    if (within(CSensorBlock::kFrameInfo, CFrameInfoRec::kSize)) {
        return access(frameInfo, offset - CSensorBlock::kFrameInfo);
    }
    if (within(CSensorBlock::kSettingsRec49, CSettingsRec49::kSize)) {
        return access(rec49, offset - CSensorBlock::kSettingsRec49);
    }
    if (within(CSensorBlock::kSettingsRec16, CSettingsRec16::kSize)) {
        return access(rec16, offset - CSensorBlock::kSettingsRec16);
    }
    if (within(CSensorBlock::kSettingsRec30, CSettingsRec30::kSize)) {
        return access(rec30, offset - CSensorBlock::kSettingsRec30);
    }
    throw CIndexError(offset, static_cast<long long>(CSensorBlock::kSize));
}

[[noreturn]] void NoField(int offset) {
    throw CIndexError(offset, static_cast<long long>(CSensorBlock::kSize));
}

// Sectors taken by size bytes of data, rounded up.
DWORD SectorsFor(DWORD size) {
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
    cachedTime_ = GetFrameInfo().GetTimeStamp().GetTime();
    return true;
}

bool CSensorBlock::Parse(std::span<const BYTE> buffer) {
    return ParseSector(buffer, nullptr);
}

bool CSensorBlock::ParseWithSum(std::span<const BYTE> buffer, WORD& sum) {
    return ParseSector(buffer, &sum);
}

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

DWORD CSensorBlock::GetDataStartSectorA() const {
    return GetUIntB() - SectorsFor(GetDataSize()) - 1;
}

DWORD CSensorBlock::GetDataStartSectorB() const {
    return GetBlockCount() - SectorsFor(GetDataSize()) - 3;
}

CTime CSensorBlock::GetFrameTime() const {
    return GetDateTime().GetTime();
}

CTime CSensorBlock::GetTimeAt(DWORD key, std::int64_t correction) const {
    if (key != 0 && key == GetTimeCorrectionKey()) {
        return CTime(frameInfo_.GetSecondDateTime().GetTime().GetTime() + correction);
    }
    return cachedTime_;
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

BYTE CSensorBlock::GetByte(int offset) const {
    if (const CUnitTypeByte* unit = fields_.Find<CUnitTypeByte>(offset)) {
        return unit->GetValue();
    }
    return InEmbedded(offset, frameInfo_, settings49_, settings16_, settings30_,
                      [](const auto& record, int at) -> BYTE { return record.GetByte(at); });
}

bool CSensorBlock::SetByte(int offset, BYTE value) {
    if (CUnitTypeByte* unit = fields_.Find<CUnitTypeByte>(offset)) {
        return unit->SetValue(value);
    }
    return InEmbedded(offset, frameInfo_, settings49_, settings16_, settings30_,
                      [offset, value](auto& record, int at) -> bool {
                          if constexpr (requires { record.SetByte(at, value); }) {
                              return record.SetByte(at, value);
                          } else {
                              NoField(offset);
                          }
                      });
}

WORD CSensorBlock::GetWord(int offset) const {
    if (const CUnitTypeUShort* unit = fields_.Find<CUnitTypeUShort>(offset)) {
        return unit->GetValue();
    }
    return InEmbedded(offset, frameInfo_, settings49_, settings16_, settings30_,
                      [](const auto& record, int at) -> WORD { return record.GetWord(at); });
}

bool CSensorBlock::SetWord(int offset, WORD value) {
    if (CUnitTypeUShort* unit = fields_.Find<CUnitTypeUShort>(offset)) {
        return unit->SetValue(value);
    }
    return InEmbedded(offset, frameInfo_, settings49_, settings16_, settings30_,
                      [offset, value](auto& record, int at) -> bool {
                          if constexpr (requires { record.SetWord(at, value); }) {
                              return record.SetWord(at, value);
                          } else {
                              NoField(offset);
                          }
                      });
}

std::int16_t CSensorBlock::GetShort(int offset) const {
    if (const CUnitTypeShort* unit = fields_.Find<CUnitTypeShort>(offset)) {
        return unit->GetValue();
    }
    return InEmbedded(offset, frameInfo_, settings49_, settings16_, settings30_,
                      [offset](const auto& record, int at) -> std::int16_t {
                          if constexpr (requires { record.GetShort(at); }) {
                              return record.GetShort(at);
                          } else {
                              NoField(offset);
                          }
                      });
}

bool CSensorBlock::SetShort(int offset, std::int16_t value) {
    if (CUnitTypeShort* unit = fields_.Find<CUnitTypeShort>(offset)) {
        return unit->SetValue(value);
    }
    return InEmbedded(offset, frameInfo_, settings49_, settings16_, settings30_,
                      [offset, value](auto& record, int at) -> bool {
                          if constexpr (requires { record.SetShort(at, value); }) {
                              return record.SetShort(at, value);
                          } else {
                              NoField(offset);
                          }
                      });
}

DWORD CSensorBlock::GetUInt(int offset) const {
    if (const CUnitTypeUInt* unit = fields_.Find<CUnitTypeUInt>(offset)) {
        return unit->GetValue();
    }
    return InEmbedded(offset, frameInfo_, settings49_, settings16_, settings30_,
                      [offset](const auto& record, int at) -> DWORD {
                          if constexpr (requires { record.GetUInt(at); }) {
                              return record.GetUInt(at);
                          } else {
                              NoField(offset);
                          }
                      });
}

bool CSensorBlock::SetUInt(int offset, DWORD value) {
    if (CUnitTypeUInt* unit = fields_.Find<CUnitTypeUInt>(offset)) {
        return unit->SetValue(value);
    }
    return InEmbedded(offset, frameInfo_, settings49_, settings16_, settings30_,
                      [offset, value](auto& record, int at) -> bool {
                          if constexpr (requires { record.SetUInt(at, value); }) {
                              return record.SetUInt(at, value);
                          } else {
                              NoField(offset);
                          }
                      });
}
