// Field access by sector offset for the records that embed whole records in their sector (chunk
// headers, sensor blocks): the unit of the record's own field table that starts at the offset, or
// else the field of the embedded record that holds the offset.
#pragma once

#include "platform/core/index_error.h"
#include "records/unit_types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace embedded_fields {

// An embedded record and the sector offset it starts at.
template <class Record> struct Placed {
    int start;
    Record& record;
};

template <class Record> Placed<Record> Place(int start, Record& record) {
    return {start, record};
}

// The embedded records' accessors of one unit kind; each takes part in overload resolution only
// for a record that has the accessor.
template <class Unit> struct Accessor;
template <> struct Accessor<CUnitTypeByte> {
    template <class R> static auto Get(const R& r, int at) -> decltype(r.GetByte(at)) {
        return r.GetByte(at);
    }
    template <class R> static auto Set(R& r, int at, BYTE v) -> decltype(r.SetByte(at, v)) {
        return r.SetByte(at, v);
    }
};
template <> struct Accessor<CUnitTypeUShort> {
    template <class R> static auto Get(const R& r, int at) -> decltype(r.GetWord(at)) {
        return r.GetWord(at);
    }
    template <class R> static auto Set(R& r, int at, WORD v) -> decltype(r.SetWord(at, v)) {
        return r.SetWord(at, v);
    }
};
template <> struct Accessor<CUnitTypeShort> {
    template <class R> static auto Get(const R& r, int at) -> decltype(r.GetShort(at)) {
        return r.GetShort(at);
    }
    template <class R> static auto Set(R& r, int at, std::int16_t v) -> decltype(r.SetShort(at, v)) {
        return r.SetShort(at, v);
    }
};
template <> struct Accessor<CUnitTypeUInt> {
    template <class R> static auto Get(const R& r, int at) -> decltype(r.GetUInt(at)) {
        return r.GetUInt(at);
    }
    template <class R> static auto Set(R& r, int at, DWORD v) -> decltype(r.SetUInt(at, v)) {
        return r.SetUInt(at, v);
    }
};

// access(record, offset within it) for the first embedded record that holds offset; an offset in
// none of them, or in one without such a field, throws CIndexError.
template <class Result, class Access, class... Records>
Result Reach(int offset, std::size_t sectorSize, const Access& access,
             const std::tuple<Placed<Records>...>& placed) {
    std::optional<Result> result;
    const auto tryRecord = [&](const auto& p) {
        using Record = std::remove_reference_t<decltype(p.record)>;
        if (offset < p.start || offset >= p.start + static_cast<int>(Record::kSize)) {
            return false;
        }
        if constexpr (std::is_invocable_v<const Access&, Record&, int>) {
            result.emplace(access(p.record, offset - p.start));
        }
        return true;
    };
    std::apply([&](const auto&... p) { (tryRecord(p) || ...); }, placed);
    if (!result) {
        throw CIndexError(offset, static_cast<long long>(sectorSize));
    }
    return *result;
}

// The value of the Unit field at offset.
template <class Unit, class Fields, class Embedded>
auto Get(const Fields& fields, int offset, std::size_t sectorSize, const Embedded& embedded) {
    using Value = decltype(std::declval<const Unit&>().GetValue());
    if (const Unit* unit = fields.template Find<Unit>(offset)) {
        return unit->GetValue();
    }
    return Reach<Value>(
        offset, sectorSize,
        [](const auto& record, int at) -> decltype(Accessor<Unit>::Get(record, at)) {
            return Accessor<Unit>::Get(record, at);
        },
        embedded);
}

// Writes value into the Unit field at offset; false when the field is too narrow.
template <class Unit, class Fields, class Value, class Embedded>
bool Set(Fields& fields, int offset, Value value, std::size_t sectorSize, const Embedded& embedded) {
    if (Unit* unit = fields.template Find<Unit>(offset)) {
        return unit->SetValue(value);
    }
    return Reach<bool>(
        offset, sectorSize,
        [value](auto& record, int at) -> decltype(Accessor<Unit>::Set(record, at, value)) {
            return Accessor<Unit>::Set(record, at, value);
        },
        embedded);
}

} // namespace embedded_fields
