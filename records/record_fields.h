// The units of a fixed-layout record whose fields lie at given byte offsets with reserved gaps
// between them (chunk headers, sensor blocks, log records). The record class names its layout
// once, as a table of offsets and unit kinds in file order; this class owns one unit per entry and
// parses, sums, serialises and finds them. Gaps are skipped on reading and left untouched on
// writing; sub-records that the owner keeps itself also lie in gaps of the table.
#pragma once

#include "platform/core/index_error.h"
#include "records/date_time_units.h"
#include "records/field_cursor.h"
#include "records/unit_types.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <variant>

enum class FieldKind : BYTE {
    kByte,
    kShort,
    kUShort,
    kUInt,
    kULong,
    kDateTimeMN,
    kDateTimeWF,
    kGPSTime,
    kGPSTimeWR,
    kText,  // a CUnitTypeString of the entry's width
    kBlock, // a CUnitTypeVL of the entry's width (bytes carried whole)
};

struct FieldDef {
    std::size_t offset;
    FieldKind kind;
    std::size_t width = 0; // texts and blocks only
};

using FieldUnit = std::variant<CUnitTypeByte, CUnitTypeShort, CUnitTypeUShort, CUnitTypeUInt, CUnitTypeULong,
                               CDateTimeMN, CDateTimeWF, CGPSTime, CGPSTimeWR, CUnitTypeString, CUnitTypeVL>;

namespace record_fields {

template <class Unit> constexpr FieldKind KindOf() {
    if constexpr (std::is_same_v<Unit, CUnitTypeByte>) {
        return FieldKind::kByte;
    } else if constexpr (std::is_same_v<Unit, CUnitTypeShort>) {
        return FieldKind::kShort;
    } else if constexpr (std::is_same_v<Unit, CUnitTypeUShort>) {
        return FieldKind::kUShort;
    } else if constexpr (std::is_same_v<Unit, CUnitTypeUInt>) {
        return FieldKind::kUInt;
    } else if constexpr (std::is_same_v<Unit, CUnitTypeULong>) {
        return FieldKind::kULong;
    } else if constexpr (std::is_same_v<Unit, CDateTimeMN>) {
        return FieldKind::kDateTimeMN;
    } else if constexpr (std::is_same_v<Unit, CDateTimeWF>) {
        return FieldKind::kDateTimeWF;
    } else if constexpr (std::is_same_v<Unit, CGPSTime>) {
        return FieldKind::kGPSTime;
    } else if constexpr (std::is_same_v<Unit, CGPSTimeWR>) {
        return FieldKind::kGPSTimeWR;
    } else if constexpr (std::is_same_v<Unit, CUnitTypeString>) {
        return FieldKind::kText;
    } else {
        static_assert(std::is_same_v<Unit, CUnitTypeVL>);
        return FieldKind::kBlock;
    }
}

constexpr std::size_t WidthOf(const FieldDef& field) {
    switch (field.kind) {
    case FieldKind::kByte:
        return 1;
    case FieldKind::kShort:
    case FieldKind::kUShort:
        return 2;
    case FieldKind::kUInt:
        return 4;
    case FieldKind::kULong:
    case FieldKind::kGPSTimeWR:
        return 8;
    case FieldKind::kDateTimeMN:
        return 6;
    case FieldKind::kDateTimeWF:
    case FieldKind::kGPSTime:
        return 7;
    case FieldKind::kText:
    case FieldKind::kBlock:
        return field.width;
    }
    return 0;
}

// True when the entries follow one another without overlapping and end inside the record.
template <class Layout> constexpr bool IsOrdered(const Layout& layout, std::size_t recordSize) {
    std::size_t end = 0;
    for (const FieldDef& field : layout) {
        if (field.offset < end || WidthOf(field) == 0) {
            return false;
        }
        end = field.offset + WidthOf(field);
    }
    return end <= recordSize;
}

FieldUnit MakeUnit(const FieldDef& field);

} // namespace record_fields

template <const auto& kLayout, std::size_t kRecordSize> class CRecordFields {
public:
    static constexpr std::size_t kCount = std::size(kLayout);
    static_assert(record_fields::IsOrdered(kLayout, kRecordSize), "fields overlap or leave the record");

    // Every unit at its width, all bytes zero.
    CRecordFields() {
        for (std::size_t i = 0; i < kCount; ++i) {
            units_[i] = record_fields::MakeUnit(kLayout[i]);
        }
    }

    // Copies every unit from buffer[offset] (adding the bytes to *sum when given) and returns
    // offset + the record size; empty, nothing copied, when the record does not lie inside the
    // buffer.
    std::optional<std::size_t> Parse(std::span<const BYTE> buffer, std::size_t offset, WORD* sum) {
        if (!FitsInBuffer(buffer.size(), offset, kRecordSize)) {
            return std::nullopt;
        }
        CFieldReader reader =
            sum ? CFieldReader(buffer, offset, kRecordSize, *sum) : CFieldReader(buffer, offset, kRecordSize);
        for (std::size_t i = 0; i < kCount; ++i) {
            reader.Skip(offset + kLayout[i].offset - reader.offset());
            std::visit([&](CUnitType& unit) { reader.Read(unit); }, units_[i]);
        }
        return reader.ok() ? std::optional<std::size_t>(offset + kRecordSize) : std::nullopt;
    }

    // Writes every unit to buffer[offset] and returns offset + the record size; reserved bytes
    // keep what the buffer holds. Empty, nothing written, when the record does not fit.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t offset) const {
        if (!FitsInBuffer(buffer.size(), offset, kRecordSize)) {
            return std::nullopt;
        }
        CFieldWriter writer(buffer, offset, kRecordSize);
        for (std::size_t i = 0; i < kCount; ++i) {
            writer.Skip(offset + kLayout[i].offset - writer.offset());
            std::visit([&](const CUnitType& unit) { writer.Write(unit); }, units_[i]);
        }
        return writer.ok() ? std::optional<std::size_t>(offset + kRecordSize) : std::nullopt;
    }

    void AddToSum(WORD& sum) const {
        for (const FieldUnit& unit : units_) {
            std::visit([&](const CUnitType& u) { u.AddToSum(sum); }, unit);
        }
    }

    // Every unit's bytes set to zero.
    void Zero() {
        for (FieldUnit& unit : units_) {
            std::visit([](CUnitType& u) { u.Zero(); }, unit);
        }
    }

    // The unit at a fixed offset, checked when the record class is compiled.
    template <class Unit, std::size_t kOffset> Unit& At() {
        return std::get<Unit>(units_[IndexOf<Unit, kOffset>()]);
    }
    template <class Unit, std::size_t kOffset> const Unit& At() const {
        return std::get<Unit>(units_[IndexOf<Unit, kOffset>()]);
    }

    // The unit of type Unit at offset, or null when no such unit starts there.
    template <class Unit> Unit* Find(int offset) {
        for (std::size_t i = 0; i < kCount; ++i) {
            if (offset >= 0 && kLayout[i].offset == static_cast<std::size_t>(offset)) {
                return std::get_if<Unit>(&units_[i]);
            }
        }
        return nullptr;
    }
    template <class Unit> const Unit* Find(int offset) const {
        return const_cast<CRecordFields*>(this)->template Find<Unit>(offset);
    }
    // As Find, throwing CIndexError when there is no such unit.
    template <class Unit> Unit& Get(int offset) {
        if (Unit* unit = Find<Unit>(offset)) {
            return *unit;
        }
        throw CIndexError(offset, static_cast<long long>(kRecordSize));
    }
    template <class Unit> const Unit& Get(int offset) const {
        return const_cast<CRecordFields*>(this)->template Get<Unit>(offset);
    }

private:
    template <class Unit, std::size_t kOffset> static constexpr std::size_t IndexOf() {
        constexpr std::size_t index = [] {
            for (std::size_t i = 0; i < kCount; ++i) {
                if (kLayout[i].offset == kOffset) {
                    return i;
                }
            }
            return kCount;
        }();
        static_assert(index < kCount, "no field starts at this offset");
        static_assert(kLayout[index].kind == record_fields::KindOf<Unit>(), "the field has another type");
        return index;
    }

    std::array<FieldUnit, kCount> units_;
};
