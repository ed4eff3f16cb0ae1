// Helpers for the records whose units follow one another without gaps (the settings
// sub-records): parse, sum, serialise and find a unit by its offset, given the record's units in
// file order.
#pragma once

#include "platform/core/index_error.h"
#include "records/field_cursor.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>

namespace packed_fields {

template <std::size_t N>
std::optional<std::size_t> Parse(const std::array<CUnitType*, N>& units, std::size_t size,
                                 std::span<const BYTE> buffer, std::size_t offset, WORD* sum) {
    CFieldReader reader = sum ? CFieldReader(buffer, offset, size, *sum) : CFieldReader(buffer, offset, size);
    for (CUnitType* unit : units) {
        reader.Read(*unit);
    }
    return reader.Result();
}

template <std::size_t N>
std::optional<std::size_t> Serialize(const std::array<const CUnitType*, N>& units, std::size_t size,
                                     std::span<BYTE> buffer, std::size_t offset) {
    CFieldWriter writer(buffer, offset, size);
    for (const CUnitType* unit : units) {
        writer.Write(*unit);
    }
    return writer.Result();
}

template <std::size_t N> void AddToSum(const std::array<const CUnitType*, N>& units, WORD& sum) {
    for (const CUnitType* unit : units) {
        unit->AddToSum(sum);
    }
}

// The unit of type Unit that starts at offset; throws CIndexError when there is none.
template <class Unit, class Base, std::size_t N> auto& Find(const std::array<Base*, N>& units, int offset) {
    std::size_t at = 0;
    for (Base* unit : units) {
        if (offset >= 0 && at == static_cast<std::size_t>(offset)) {
            using Target = std::conditional_t<std::is_const_v<Base>, const Unit, Unit>;
            if (auto* typed = dynamic_cast<Target*>(unit)) {
                return *typed;
            }
            break;
        }
        at += unit->GetWidth();
    }
    throw CIndexError(offset, static_cast<long long>(at));
}

} // namespace packed_fields
