/*
 * Holds a 512-byte format block in memory and converts it to and from its sector form. One field
 * table drives reading, summing and writing: three embedded records handle their own bytes, and
 * the other fields lie in a shared byte array that the typed getters and setters reach by field.
 * Parsing also derives the model and the log period class, which are kept beside the bytes.
 * Setters leave the checksum as it was, so a checksum update has to come after the last change and
 * before Serialize.
 */
#include "cardformat/format_block.h"

#include "cardformat/card_model_table.h"
#include "cardformat/card_password.h"
#include "records/date_time_units.h"
#include "records/unit_types.h"

#include <algorithm>
#include <cstring>

namespace {

// Must name the same kinds as the switch in VisitSubRecord. A kind listed only here would have
// GetBytes return nothing, so AddToSum would miss it while Serialize still copied its place from
// m_bytes.
bool IsSubRecord(const FormatFieldInfo& info) {
    return info.kind == FormatUnitKind::RecSettings || info.kind == FormatUnitKind::SettingsRec16 ||
           info.kind == FormatUnitKind::SettingsRec30;
}

// The value's type sets how many bytes are written: a WORD 0x1234 becomes 34 12. In a wider field
// the bytes above the value keep their old content, so a WORD written to a four-byte field changes
// its low half only.
template <class Value>
bool WriteLittleEndian(std::array<BYTE, kFormatBlockSize>& bytes, const FormatFieldInfo& info, Value value) {
    if (IsSubRecord(info) || info.width < sizeof(Value)) {
        return false;
    }
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        bytes[info.offset + i] = static_cast<BYTE>(value >> (8 * i));
    }
    return true;
}

// Log period classes by the least doubled log-area size (sectors x 2, per record of the log rate)
// they need; the first the size reaches wins. Each is 2 x H x 3600 for the H hours the area
// layout gives the class.
struct PeriodThreshold {
    DWORD atLeast;
    BYTE periodClass;
};
// The thresholds must stay in descending order because the search stops at the first match; the
// class numbers follow no order of their own. The last entry starts at 3 because an absent area,
// with start and end both 0, still computes to 2.
constexpr std::array<PeriodThreshold, 9> kPeriodThresholds = {{
    {5184000, 9},
    {3456000, 6},
    {1814400, 8},
    {1728000, 2},
    {1209600, 5},
    {604800, 1},
    {259200, 7},
    {172800, 4},
    {3, 0},
}};

} // namespace

// Self is deduced as const or non-const, so one switch serves both reading and writing. The false
// result tells callers to handle the field through m_bytes instead.
template <class Self, class Visit>
bool CFormatBlock::VisitSubRecord(Self& self, FormatUnitKind kind, Visit visit) {
    switch (kind) {
    case FormatUnitKind::RecSettings:
        visit(self.m_recSettings);
        return true;
    case FormatUnitKind::SettingsRec16:
        visit(self.m_settingsRec16);
        return true;
    case FormatUnitKind::SettingsRec30:
        visit(self.m_settingsRec30);
        return true;
    default:
        return false;
    }
}

CFormatBlock::CFormatBlock() {
    SetMagicTexts();
}

bool CFormatBlock::Parse(std::span<const BYTE> sector) {
    if (sector.size() < kFormatBlockSize) {
        return false;
    }
    // The sum wraps at 16 bits, and the embedded records add their own bytes to it while they
    // parse.
    WORD sum = 0;
    for (const FormatFieldInfo& info : kFormatBlockFields) {
        if (VisitSubRecord(*this, info.kind,
                           [&](auto& record) { record.ParseWithSum(sector, info.offset, sum); })) {
            continue;
        }
        const auto field = sector.subspan(info.offset, info.width);
        std::copy(field.begin(), field.end(), m_bytes.begin() + info.offset);
        // The stored checksum is copied into the image but left out of the sum, as in AddToSum, so
        // that both methods sum the same bytes.
        if (info.field != FormatField::checksum) {
            AddBytesToSum(field, sum);
        }
    }
    m_byteSum = sum;
    // These values are read back through GetValue, so they can be derived only once the loop has
    // filled m_bytes. The self-adjust, local time and LED values are not touched by parsing.
    const ParsedCardModel model = ParseCardModelId(GetValue(FormatField::cardModelId));
    m_modelNumber = model.modelNumber;
    m_modelCode = model.modelCode;
    m_logPeriodClass = GetRecordablePeriodClass();
    return true;
}

void CFormatBlock::AddToSum(WORD& sum) const {
    for (const FormatFieldInfo& info : kFormatBlockFields) {
        if (!VisitSubRecord(*this, info.kind, [&](const auto& record) { record.AddToSum(sum); }) &&
            info.field != FormatField::checksum) {
            AddBytesToSum(GetBytes(info.field), sum);
        }
    }
}

bool CFormatBlock::UpdateChecksum() {
    return UpdateChecksumWithSubBlocks(0);
}

bool CFormatBlock::UpdateChecksumWithSubBlocks(WORD subBlockSum) {
    WORD sum = subBlockSum;
    AddToSum(sum);
    // The kept sum includes the sub-block total passed in, whereas Parse keeps the sum of this
    // block alone.
    m_byteSum = sum;
    // Twice the sum: the mirror copy of the block (and of each sub-block) is identical.
    SetWord(FormatField::checksum, static_cast<WORD>(2 * sum));
    return true;
}

std::optional<std::size_t> CFormatBlock::Serialize(std::span<BYTE> buffer, std::size_t offset) const {
    // The offset is tested first because the unsigned subtraction would wrap for an offset beyond
    // the buffer's end.
    if (offset > buffer.size() || buffer.size() - offset < kFormatBlockSize) {
        return std::nullopt;
    }
    for (const FormatFieldInfo& info : kFormatBlockFields) {
        const std::size_t at = offset + info.offset;
        if (!VisitSubRecord(*this, info.kind, [&](const auto& record) { record.Serialize(buffer, at); })) {
            std::copy_n(m_bytes.begin() + info.offset, info.width, buffer.begin() + at);
        }
    }
    return offset + kFormatBlockSize;
}

DWORD CFormatBlock::GetValue(FormatField field) const {
    // A sub-record has no bytes here and reads 0.
    return FieldNumber(GetBytes(field));
}

bool CFormatBlock::SetByte(FormatField field, BYTE value) {
    return WriteLittleEndian(m_bytes, FormatFieldOf(field), value);
}

bool CFormatBlock::SetWord(FormatField field, WORD value) {
    return WriteLittleEndian(m_bytes, FormatFieldOf(field), value);
}

bool CFormatBlock::SetUInt(FormatField field, DWORD value) {
    return WriteLittleEndian(m_bytes, FormatFieldOf(field), value);
}

std::span<const BYTE> CFormatBlock::GetBytes(FormatField field) const {
    const FormatFieldInfo& info = FormatFieldOf(field);
    if (IsSubRecord(info)) {
        return {};
    }
    return std::span<const BYTE>(m_bytes).subspan(info.offset, info.width);
}

bool CFormatBlock::SetBytes(FormatField field, std::span<const BYTE> bytes) {
    const FormatFieldInfo& info = FormatFieldOf(field);
    if (IsSubRecord(info) || bytes.size() > info.width) {
        return false;
    }
    // Clearing first keeps the tail of a longer old value from surviving behind a shorter one. The
    // source must therefore not be a view of this same field, which would be zeroed before it is
    // copied.
    std::fill_n(m_bytes.begin() + info.offset, info.width, BYTE{0});
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + info.offset);
    return true;
}

CString CFormatBlock::GetText(FormatField field) const {
    const std::span<const BYTE> bytes = GetBytes(field);
    // A field without a NUL yields its full width.
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    return CString(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(end - bytes.begin()));
}

void CFormatBlock::SetMagicTexts() {
    const auto magic = std::span(reinterpret_cast<const BYTE*>(kMagicText), std::strlen(kMagicText));
    SetBytes(FormatField::headMagic, magic);
    SetBytes(FormatField::tailMagic, magic);
}

CTime CFormatBlock::GetStampTime() const {
    CDateTimeMN unit;
    unit.Parse(GetBytes(FormatField::stampTime), 0);
    return unit.GetTime();
}

bool CFormatBlock::SetStampTime(CTime time) {
    CDateTimeMN unit;
    unit.SetTime(time);
    return SetBytes(FormatField::stampTime, unit.GetBytes());
}

WORD CFormatBlock::GetWord38() const {
    return static_cast<WORD>(m_recSettings.GetRawField(CRecSettings::kRaw7).GetValue());
}

WORD CFormatBlock::GetIntervalCount() const {
    if (GetValue(FormatField::logRateUnit) != 0) {
        return 0;
    }
    // The count is stored less one, so 0 means one record per second and the result 0 stays free
    // for the other rate units.
    return static_cast<WORD>(GetValue(FormatField::logRateCount) + 1);
}

BYTE CFormatBlock::GetRecordablePeriodClass() const {
    // Twice the log area's sector count (two records per sector), in wrapping 32-bit arithmetic
    // as the recorder computes it: an end below the start gives a huge area.
    DWORD v = (GetValue(FormatField::logAreaEnd) - GetValue(FormatField::logAreaStart)) * 2u + 2u;
    if (GetValue(FormatField::logRateUnit) == 0) {
        // An area of 604800 sectors gives v = 1209600. At one record per second (count 0) that is
        // class 5; at two (count 1) it halves to 604800, class 1.
        v /= GetValue(FormatField::logRateCount) + 1u;
    }
    for (const PeriodThreshold& threshold : kPeriodThresholds) {
        if (v >= threshold.atLeast) {
            return threshold.periodClass;
        }
    }
    return kNoLogAreaClass;
}

bool CFormatBlock::SetModel(int modelNumber) {
    if (modelNumber == kModelNumberNoModel) {
        m_modelNumber = kModelNumberNoModel;
        m_modelCode = 0;
        return SetUInt(FormatField::cardModelId, kStoredIdNoModel);
    }
    // The lookup comes before any assignment, so an unknown number leaves the stored identifier,
    // model number and model code consistent with each other.
    const CardModelEntry* entry = FindCardModelByNumber(modelNumber);
    if (entry == nullptr) {
        return false;
    }
    m_modelNumber = entry->modelNumber;
    m_modelCode = entry->modelCode;
    return SetUInt(FormatField::cardModelId, entry->storedId);
}

CString CFormatBlock::GetPasswordText() const {
    return CStringFormat("%d", DecodeCardPassword(static_cast<WORD>(GetValue(FormatField::passwordCode))));
}

// Text that does not start with a digit still sets the flag, with the number 0. Reading stops at
// the first other character, so "12a4" gives 12, and leading zeros are lost.
void CFormatBlock::SetPasswordText(const CString& text) {
    if (text.IsEmpty()) {
        SetByte(FormatField::passwordFlag, 0);
        SetWord(FormatField::passwordCode, 0);
        return;
    }
    // The number the text's leading digits give; a number beyond 16 bits keeps its low 16 bits.
    DWORD password = 0;
    for (int i = 0; i < text.GetLength() && text.GetAt(i) >= '0' && text.GetAt(i) <= '9'; ++i) {
        // Wrapping at 32 bits does not disturb the low 16 bits that are kept: "70000" is encoded
        // as 4464.
        password = password * 10 + static_cast<DWORD>(text.GetAt(i) - '0');
    }
    SetByte(FormatField::passwordFlag, 1);
    SetWord(FormatField::passwordCode, EncodeCardPassword(static_cast<WORD>(password)));
}
