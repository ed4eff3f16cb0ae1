/*
 * Builds the zeroed unit for one layout entry, which CRecordFields keeps in its array and then
 * reads, sums and writes through the common unit base.
 */
#include "records/record_fields.h"

namespace record_fields {

// The type returned must match KindOf for the same kind, since At() checks only the kind before
// its std::get.
FieldUnit MakeUnit(const FieldDef& field) {
    switch (field.kind) {
    case FieldKind::kByte:
        return CUnitTypeByte();
    case FieldKind::kShort:
        return CUnitTypeShort();
    case FieldKind::kUShort:
        return CUnitTypeUShort();
    case FieldKind::kUInt:
        return CUnitTypeUInt();
    case FieldKind::kULong:
        return CUnitTypeULong();
    case FieldKind::kDateTimeMN:
        return CDateTimeMN();
    case FieldKind::kDateTimeWF:
        return CDateTimeWF();
    case FieldKind::kGPSTime:
        return CGPSTime();
    case FieldKind::kGPSTimeWR:
        return CGPSTimeWR();
    case FieldKind::kText: {
        CUnitTypeString text;
        text.Allocate(field.width);
        return text;
    }
    case FieldKind::kBlock: {
        CUnitTypeVL block;
        block.Allocate(field.width);
        return block;
    }
    }
    // Reached only by a kind outside the enumeration, which IsOrdered rejects because its width is
    // 0.
    return CUnitTypeByte();
}

} // namespace record_fields
